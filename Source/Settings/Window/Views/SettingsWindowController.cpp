#include "Settings/Window/Views/SettingsWindowController.h"

#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/ObservationTracking.h"
#include "Foundation/Published.h"
#include "Foundation/SettingObservers.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Window/SettingsDeepLink.h"
#include "Settings/Window/SettingsScrollMemory.h"
#include "Settings/Window/SettingsSections.h"
#include "Settings/Window/SettingsWindowFrame.h"
#include "Settings/Window/Views/SettingsWindowView.h"
#include "Shell/SettingsWindow.h"
#include "Shell/ShellSettings.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPointer>
#include <QScreen>
#include <QShortcut>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace harbex::SettingsWindowController {

namespace {

struct Controller {
    Setup setup;
    std::unique_ptr<SettingsTransferFlow> transfer;
    Published<std::string> query;
    // Whether the search field is being typed in (its focus, both ways).
    Published<bool> searchFocused{false};
    std::unique_ptr<ui::Window> window;
    SettingsUndo undo;
    // Draws the window again (refresh()); a change of a setting it read does too (followSettingsRead).
    Published<std::uint64_t> defaultsChanges{0};
    Subscription defaultsObserver; // "settingsOnTop"
    std::vector<QPointer<ui::LeveledWindow>> followers;
    std::optional<bool> appliedOnTop; // the "settingsOnTop" the levels were last set for
    bool popupOpen = false;
    std::optional<QRect> frameBeforePopup; // Qt coordinates
    std::optional<QRect> frameForPopup;
    // The frame the application itself gave the window last (Qt coordinates).
    // A move or resize that lands on it is ours, even when the window system
    // reports it late, and is not remembered as the user's.
    std::optional<QRect> placedFrame;
};

constexpr int popupMargin = 12; // points from the visible frame's top-left corner

Controller& controller() {
    static Controller* shared = new Controller();
    return *shared;
}

// A follower becoming key closes the dock's popups: unlike the settings window,
// it is not something the user works in beside a popup.
class KeepActive : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowActivate && watched == parent())
            if (const auto& close = controller().setup.closeDockPopups)
                close();
        return QObject::eventFilter(watched, event);
    }
};

// Qt counts y downwards from the top of the screen; the settings keep y upwards.
Rect visibleOrDefault() { return visibleFrame().value_or(Rect(0, 0, 1440, 875)); }

// The visible frame in Qt's coordinates: what the window and its title bar stay inside.
QRect visibleArea() {
    const Rect visible = visibleOrDefault();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double screenHeight = screen ? screen->geometry().height() : visible.maxY();
    return QRect(static_cast<int>(visible.minX()), static_cast<int>(std::max(0.0, screenHeight - visible.maxY())),
                 static_cast<int>(visible.width()), static_cast<int>(visible.height()));
}

void setFrame(const QRect& frame) {
    auto& c = controller();
    c.window->placeInside(frame, visibleArea());
    c.placedFrame = c.window->placedFrame().value_or(frame);
}

// Where the user puts the window and how large they make it, stored as it
// happens: a quit with the window open must not forget either.
void rememberFrame(QEvent::Type change) {
    auto& c = controller();
    if (!c.window || c.window->isMinimized() || c.window->isFullScreen())
        return;
    const QRect frame = c.window->geometry();
    if ((c.placedFrame && frame == *c.placedFrame) || frame == c.window->placedFrame())
        return;
    if (change == QEvent::Resize) {
        SettingsWindowFrame::setCurrentSize(Size{double(frame.width()), double(frame.height())});
        return;
    }
    const Rect visible = visibleOrDefault();
    const double y = visible.maxY() - frame.y() - frame.height();
    ShellSettings::settingsWindowOrigin.set(*UserDefaults::standard(),
                                            SettingsWindowFrame::sizeText(Size{double(frame.x()), y}));
}

class FrameMemory : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            rememberFrame(event->type());
        return QObject::eventFilter(watched, event);
    }
};

SettingsTab currentTab() { return SettingsTabs::shownTab(*UserDefaults::standard()); }

void runImportPanel() {
    auto paths = ui::Services::shared().filePanels().runOpenPanel(
        {.title = "Choose a Harbex settings file", .prompt = "Choose", .allowedExtensions = {"plist"}});
    if (!paths.empty())
        controller().transfer->chooseFile(paths.front());
}

void runSavePanel(std::set<SettingsCategory> chosen) {
    // After the sheet has closed.
    MainQueue::shared().post([chosen] {
        const auto path = ui::Services::shared().filePanels().runSavePanel(
            {.suggestedName = SettingsTransfer::defaultFileName(MainQueue::shared().now()),
             .allowedExtensions = {"plist"}});
        if (path)
            controller().transfer->save(*path, chosen);
    });
}

ui::View messageOverlay(const TransferMessage& message) {
    using namespace ui;
    return VStack(
               Alignment::leading, 10,
               {Text(message.title).font(Font::headline()), Text(message.text).font(Font::callout()),
                HStack({Spacer(),
                        message.offersUndo && controller().transfer->canUndoImport()
                            ? Button("Undo Import", [] { controller().transfer->undoImport(); })
                            : EmptyView(),
                        Button(
                            "OK", [] { controller().transfer->message = std::nullopt; }, ButtonStyle::borderedProminent)
                            .keyboardShortcut(KeyboardShortcut{"return", KeyModifier::none})})})
        .padding(20)
        .frameWidth(360);
}

ui::View modal(ui::View content) {
    using namespace ui;
    return ZStack(
        {Rectangle().fill(Color::black.opacity(0.18)),
         content.background(RoundedRectangle(12, CornerStyle::continuous).fill(Paint(Style::windowBackground)))
             .shadow()});
}

} // namespace

void install(Setup setup) {
    auto& c = controller();
    c.transfer = std::make_unique<SettingsTransferFlow>(setup.transfer);
    c.setup = std::move(setup);
    c.undo.setLayoutManager(c.setup.layoutUndoManager ? c.setup.layoutUndoManager() : nullptr);
    c.defaultsObserver = observeSettingsOnMainQueue(*UserDefaults::standard(), {&ShellSettings::settingsOnTop}, [] {
        if (controller().appliedOnTop != ShellSettings::settingsOnTop.get(*UserDefaults::standard()))
            applyLevel();
    });
    SettingsWindow::setPresenter([] {
        auto& c = controller();
        if (!c.window) {
            c.searchFocused = false; // a new window opens with no field focused
            c.window = std::make_unique<ui::Window>("Settings", [] { return body(); });
            c.window->setObjectName("settings");
            c.window->setMinimumSize(static_cast<int>(SettingsWindowFrame::minimumSize.width),
                                     static_cast<int>(SettingsWindowFrame::minimumSize.height));
            c.window->onClose = [] { close(); };
            c.window->installEventFilter(new FrameMemory(c.window.get()));
            // Undo and Redo act on the dock layout; a focused text field takes them first for its text.
            auto* undo = new QShortcut(QKeySequence::Undo, c.window.get());
            QObject::connect(undo, &QShortcut::activated, [] {
                auto& manager = undoManager(false);
                if (manager.canUndo())
                    manager.undo();
            });
            auto* redo = new QShortcut(QKeySequence::Redo, c.window.get());
            QObject::connect(redo, &QShortcut::activated, [] {
                auto& manager = undoManager(false);
                if (manager.canRedo())
                    manager.redo();
            });
            // Command-F types into the search field; other windows, followers included, keep the keys.
            auto* find = new QShortcut(QKeySequence::Find, c.window.get());
            QObject::connect(find, &QShortcut::activated, [] { controller().searchFocused = true; });
            placeWindow();
            c.frameBeforePopup.reset();
            c.window->show();
            // A new window starts above an open dock popup and out of its way.
            if (c.setup.dockHasOpenPopup && c.setup.dockHasOpenPopup())
                popupsChanged(true, true);
        }
        applyLevel();
        c.window->show();
        c.window->orderFront();
    });
}

void open(SettingsTab tab) {
    ShellSettings::settingsTab.setValue(*UserDefaults::standard(), std::string(rawValue(tab)));
    SettingsWindow::show();
}

void close() {
    auto& c = controller();
    if (c.window) {
        const auto size = c.window->size();
        SettingsWindowFrame::setCurrentSize(
            Size{static_cast<double>(size.width()), static_cast<double>(size.height())});
        c.window.release()->deleteLater();
    }
    SettingsScrollMemory::forget();
    SettingsSections::shared().forget();
}

bool isOpen() { return controller().window != nullptr; }

std::optional<Rect> visibleFrame() {
    const auto& c = controller();
    if (!c.setup.visibleFrame)
        return std::nullopt;
    return c.setup.visibleFrame();
}

namespace {

// Where the window waits while a dock popup is open, in Qt's coordinates (y
// down): the visible frame's top-left corner, as tall as fits in it.
QRect popupFrame(QSize size) {
    const Rect visible = visibleFrame().value_or(Rect(0, 0, 1440, 875));
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double screenHeight = screen ? screen->geometry().height() : visible.maxY();
    const int top = static_cast<int>(std::max(0.0, screenHeight - visible.maxY())) + popupMargin;
    const int room = static_cast<int>(visible.height()) - 2 * popupMargin;
    if (room > 0 && size.height() > room)
        size.setHeight(std::max(room, static_cast<int>(SettingsWindowFrame::minimumSize.height)));
    return QRect(QPoint(static_cast<int>(visible.minX()) + popupMargin, top), size);
}

} // namespace

ui::WindowLevel followerLevel() {
    return ShellSettings::settingsOnTop.get(*UserDefaults::standard()) ? ui::WindowLevel::dock + 2
                                                                       : ui::WindowLevel::normal;
}

void applyLevel() {
    auto& c = controller();
    c.appliedOnTop = ShellSettings::settingsOnTop.get(*UserDefaults::standard());
    const ui::WindowLevel level = followerLevel();
    std::erase_if(c.followers, [](const QPointer<ui::LeveledWindow>& w) { return w.isNull(); });
    for (const auto& follower : c.followers)
        follower->setLevel(level);
    if (c.window)
        c.window->setLevel(c.popupOpen ? ui::WindowLevel::dock + 3 : level);
}

void follow(ui::LeveledWindow* window) {
    auto& c = controller();
    std::erase_if(c.followers,
                  [window](const QPointer<ui::LeveledWindow>& w) { return w.isNull() || w.data() == window; });
    if (!window)
        return;
    c.followers.emplace_back(window);
    window->setLevel(followerLevel());
    if (!window->findChild<KeepActive*>(QString(), Qt::FindDirectChildrenOnly))
        window->installEventFilter(new KeepActive(window));
}

bool isFollower(const QWidget* window) {
    const auto& followers = controller().followers;
    return window && std::any_of(followers.begin(), followers.end(), [window](const QPointer<ui::LeveledWindow>& w) {
               return !w.isNull() && w.data() == window;
           });
}

bool keepsPopupsOpen(const QWidget* window) {
    for (const QWidget* w = window; w; w = w->parentWidget())
        if (w->objectName() == QLatin1String("settings"))
            return true;
    return false;
}

ui::LeveledWindow* window() { return controller().window.get(); }

void refresh() {
    auto& c = controller();
    c.defaultsChanges = c.defaultsChanges.get() + 1;
}

void popupsChanged(bool open, bool fromSettings) {
    auto& c = controller();
    if (!c.window) {
        c.popupOpen = false;
        c.frameBeforePopup.reset();
        return;
    }
    if (!open) {
        if (c.popupOpen) {
            c.popupOpen = false;
            applyLevel();
        }
        if (const auto before = std::exchange(c.frameBeforePopup, std::nullopt)) {
            // Back where it was, unless the user moved or resized it meanwhile.
            if (c.frameForPopup && c.window->geometry() == *c.frameForPopup)
                setFrame(*before);
        }
        c.frameForPopup.reset();
        return;
    }
    if (!c.window->isVisible() || c.window->isMinimized() || c.window->isFullScreen())
        return;
    if (!fromSettings && QGuiApplication::applicationState() != Qt::ApplicationActive)
        return;
    if (!c.popupOpen) {
        c.popupOpen = true;
        applyLevel();
    }
    if (c.frameBeforePopup)
        return;
    // The top-left corner of the visible frame, no taller than it: the window
    // now lies above the dock, and must not cover it or the popup's tile.
    const QRect frame = c.window->geometry();
    const QRect target = popupFrame(frame.size());
    if (frame == target)
        return;
    c.frameBeforePopup = frame;
    setFrame(target);
    c.frameForPopup = c.placedFrame;
}

void placeWindow() {
    auto& c = controller();
    if (!c.window)
        return;
    const Rect visible = visibleOrDefault();
    const Rect frame = SettingsWindowFrame::placement(visible, visible);
    setFrame(QRect(static_cast<int>(frame.origin.x), static_cast<int>(visible.maxY() - frame.maxY()),
                   static_cast<int>(frame.size.width), static_cast<int>(frame.size.height)));
}

void endSearchTyping() {
    if (controller().searchFocused.get())
        controller().searchFocused = false;
}

SettingsUndoManager& undoManager(bool textFieldHasFocus) { return controller().undo.managerFor(textFieldHasFocus); }

namespace {

// The pages read the user defaults directly rather than through published
// values: the settings the window's build read are noted as its reads, so that
// a change of one of them (and of no other) draws it again, on the main queue.
void followSettingsRead(const std::set<std::string>& keys) {
    // One declaration per key read, kept for the run: the build's reads are told apart by it.
    static std::map<std::string, SettingKey> read;
    for (const std::string& key : keys) {
        auto [entry, added] = read.try_emplace(key, SettingKey(""));
        if (added)
            entry->second = SettingKey(entry->first.c_str());
        const SettingKey* setting = &entry->second;
        ObservationTracking::noteRead(setting, [setting](std::function<void()> changed) {
            return observeSettingsOnMainQueue(*UserDefaults::standard(), {setting}, std::move(changed));
        });
    }
}

} // namespace

ui::View body() {
    const UserDefaults::ReadKeys settingsRead;
    auto& c = controller();
    if (!c.transfer)
        c.transfer = std::make_unique<SettingsTransferFlow>(SettingsTransfer::Context{});
    (void)c.defaultsChanges.get();
    SettingsWindowInputs in;
    in.query = c.query.get();
    in.onQuery = [](const std::string& text) { controller().query = text; };
    in.tab = currentTab();
    in.onTab = [](SettingsTab tab) {
        ShellSettings::settingsTab.setValue(*UserDefaults::standard(), std::string(rawValue(tab)));
    };
    in.searchFocused = c.searchFocused.get();
    in.onSearchFocus = [](bool focused) {
        if (controller().searchFocused.get() != focused)
            controller().searchFocused = focused;
    };
    in.endSearchTyping = endSearchTyping;
    in.pages = c.setup.pages;
    in.transfer = c.transfer.get();
    in.onImport = runImportPanel;
    in.onExportChosen = runSavePanel;
    std::vector<ui::View> layers{SettingsWindowView(in)};
    if (c.transfer->sheet.get())
        layers.push_back(modal(SettingsTransferSheet(*c.transfer, runSavePanel)));
    else if (const auto& message = c.transfer->message.get())
        layers.push_back(modal(messageOverlay(*message)));
    followSettingsRead(settingsRead.keys());
    return ui::ZStack(layers);
}

} // namespace harbex::SettingsWindowController
