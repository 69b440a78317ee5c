/*
 * Assembles the settings window's services and pages and hands them to the window's controller,
 * which opens pages from them later. The dock's model and layout history come in as functions, not
 * pointers, because installation may run before the dock exists; the dock adapter below calls them
 * at each use and accepts null. The remaining functions supply what the window needs around its
 * pages: the visible frame, the modal questions, and the context shared by the window's transfer
 * and the full export.
 */
#include "App/Dock/AppSettingsWindow.h"

#include "Dock/Launchpad/AppUsage.h"
#include "Dock/Launchpad/RunningIndicatorPreferences.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Profiles/ProfileSwitching.h"
#include "Feedback/FeedbackConversations.h"
#include "Feedback/Views/FeedbackWindows.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Platform/AppAccessibility.h"
#include "Platform/Permissions.h"
#include "Search/FileIndex.h"
#include "Settings/Dock/Views/DockSettingsPages.h"
#include "Settings/Pages/LayoutUndoManager.h"
#include "Settings/Pages/Views/FileIndexStatusRow.h"
#include "Settings/Pages/Views/SettingsPageServices.h"
#include "Settings/Pages/Views/SettingsPages.h"
#include "Settings/Profiles/Views/ProfilesSettingsPages.h"
#include "Settings/Window/SettingsTab.h"
#include "Settings/Window/SettingsTransfer.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "Shell/AppVersion.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"
#include "Usage/Engine/AIUsagePaths.h"
#include "Widgets/Framework/FormSection.h"
#include "Widgets/Framework/KindOptions.h"

#include <QGuiApplication>
#include <QScreen>

namespace harbex::AppSettingsWindow {

namespace {

// Builds a new context for each caller. `now` is fixed at the moment of this call, while `clock`
// reads the time whenever it is called, so a context kept for long has a current time only through
// `clock`.
SettingsTransfer::Context transferContext() {
    SettingsTransfer::Context context;
    // The database is opened when the transfer calls this, not while the context is built, so
    // installing the window touches no usage file.
    context.openUsage = [] {
        const std::string path = AIUsagePaths(FileSystem::homeDirectory()).database();
        // A folder that can't be made fails the open, which says why.
        (void)FileSystem::createDirectories(FileSystem::deletingLastPathComponent(path));
        return ClaudeUsageDatabase::open(path);
    };
    // Number and build are joined into one text: number 2.1 with build 45 gives "2.1 (Build 45)".
    context.appVersion = AppVersion::number() + " (Build " + std::to_string(AppVersion::build()) + ")";
    context.now = MainQueue::shared().now();
    context.clock = [] { return MainQueue::shared().now(); };
    return context;
}

// The dock as the pages change it: its model and layout history as they stand
// when asked (none before the dock is made), and the Dock page's entry list.
class PagesDock final : public SettingsPageServices::Dock {
public:
    PagesDock(std::function<DockModel*()> model, std::function<LayoutHistory*()> history)
        : model(std::move(model)), history(std::move(history)) {}
    void addWidget(DockWidgetKind kind, WidgetSize size) override {
        // The model is asked for anew on each call and not kept. Without a getter, or before the
        // dock exists, the request is dropped.
        if (DockModel* dock = model ? model() : nullptr)
            dock->addWidget(kind, size);
    }
    void removeWidget(const UUID& id) override {
        if (DockModel* dock = model ? model() : nullptr)
            dock->removeWidget(id);
    }
    LayoutHistory* layoutHistory() override { return history ? history() : nullptr; }
    ui::View orderSection() override { return entries(); }

private:
    std::function<DockModel*()> model;
    std::function<LayoutHistory*()> history;
    // The entry list's builder is made once with this object; orderSection() runs it for a new
    // view at each call.
    std::function<ui::View()> entries = DockSettingsPages::entryList({&RunningIndicatorPreferences::shared(), {}});
};

} // namespace

void install(std::function<DockModel*()> model, std::function<LayoutHistory*()> history) {
    // The explicit Links{} selects the three-argument overload. The services it returns are
    // dropped here, as this form has no use for them.
    install(std::move(model), std::move(history), Links{});
}

// Builds in a fixed order: first the services, then the window's setup, then the pages that share
// the services, and last the controller's installation, which takes the finished setup. `model`
// and `history` are copied along the way because later steps use them again.
SettingsPageServicesRef install(std::function<DockModel*()> model, std::function<LayoutHistory*()> history,
                                Links links) {
    SettingsPages::prepareLive();
    // Starts from the caller's services and then sets the dock, the search options and three of
    // the About callbacks, replacing whatever the caller put in those fields.
    SettingsPageServices services = std::move(links.pages);
    services.dock = std::make_shared<PagesDock>(model, history);
    // The search widget's own options, as the widget's settings show them.
    services.searchOptions = [] {
        KindOptions::Context context{DockWidgetKind::search, false, std::nullopt, KindOptions::Part::specific, nullptr};
        return groupedForm(KindOptions::shared().sections(context));
    };
    services.about.showFeedback = [] { FeedbackWindow::show(); };
    services.about.showTickets = [] { FeedbackConversationsWindow::show(); };
    services.about.unreadReplies = [] { return FeedbackConversations::shared().unreadCount(); };

    SettingsWindowController::Setup setup;
    setup.transfer = transferContext();
    setup.visibleFrame = links.visibleFrame ? links.visibleFrame : std::function<Rect()>(screenVisibleFrame);
    setup.dockHasOpenPopup = std::move(links.dockHasOpenPopup);
    setup.closeDockPopups = std::move(links.closeDockPopups);
    // Without a history getter the setup's undo factory stays unset. With one, each call makes a
    // new manager that the caller owns, and the manager gets the getter itself, so it can be made
    // before the dock is.
    if (history)
        setup.layoutUndoManager = [history] {
            return std::make_unique<LayoutUndoManager>(history, UserDefaults::standard());
        };
    // From here on the services are shared and const, so every field has to be filled in before
    // this line.
    auto pages = std::make_shared<const SettingsPageServices>(std::move(services));
    setup.pages = SettingsPages::all(pages);
    // This and the next three assignments replace the entries for their tabs, so they must follow
    // the line that fills `setup.pages` as a whole; before it, they would be overwritten.
    setup.pages[SettingsTab::dock] = DockSettingsPages::dock(
        {[] { return AppAccessibility::shared().isTrusted(); },
         [] { Permissions::shared().request(Permission::accessibility, nullptr); }, links.restoreMacDockBackup, ask});
    setup.pages[SettingsTab::tilegrove] = DockSettingsPages::tilegrove(
        {&AppUsage::shared(), links.launcherGrid,
         [] { return FileIndexStatusRow(FileIndex::shared().status(), [] { FileIndex::shared().rebuild(); }); }});
    setup.pages[SettingsTab::profiles] = ProfilesSettingsPages::profiles({&ProfileSwitching::shared(), model});
    setup.pages[SettingsTab::widgets] = ProfilesSettingsPages::widgets(model);
    SettingsWindowController::install(std::move(setup));
    return pages;
}

Rect screenVisibleFrame() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return Rect(0, 0, 1440, 875);
    const QRect full = screen->geometry();
    // Qt counts y downwards, so the result's y is the gap between the bottom edges of the screen
    // and of its available area. On a 1440 by 900 screen with 25 points taken at the top and 70 at
    // the bottom, bottom() gives 899 and 829, so y is 70 and the height 805. QRect's bottom() is
    // one less than top plus height, but that cancels out in the difference.
    const QRect visible = screen->availableGeometry();
    return Rect(visible.x(), full.bottom() - visible.bottom(), visible.width(), visible.height());
}

void ask(const DockOverlapGuard::Question& question, std::function<void(std::optional<int>)> answer) {
    ui::Alert alert;
    alert.style = ui::AlertStyle::warning;
    alert.messageText = question.messageText;
    alert.informativeText = question.informativeText;
    alert.buttons = question.buttons;
    alert.sheetWindow = SettingsWindowController::isOpen() ? SettingsWindowController::window() : nullptr;
    // The alert runs modally, so `answer` is called before ask() returns; whatever it captures by
    // reference only has to live that long.
    answer(ui::Services::shared().alerts().runModal(alert).button);
}

Expected<std::string> exportEverything() {
    const std::set<SettingsCategory> every(SettingsCategories::allCases.begin(), SettingsCategories::allCases.end());
    auto bytes = SettingsTransfer::exportSettings(every, transferContext());
    // A failed export passes its error on unchanged; otherwise the bytes are copied one for one
    // into the string, which serves as a byte container here.
    if (!bytes)
        return bytes.error();
    return std::string(bytes->begin(), bytes->end());
}

void open(const std::string& page) {
    SettingsWindowController::open(settingsTabNamed(page).value_or(SettingsTab::general));
}

} // namespace harbex::AppSettingsWindow
