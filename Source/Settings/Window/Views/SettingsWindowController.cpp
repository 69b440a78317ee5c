#include "Settings/Window/Views/SettingsWindowController.h"

#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Settings/SettingsWindow.h"
#include "Settings/Window/SettingsDeepLink.h"
#include "Settings/Window/SettingsScrollMemory.h"
#include "Settings/Window/SettingsSections.h"
#include "Settings/Window/SettingsWindowFrame.h"
#include "Settings/Window/Views/SettingsWindowView.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

#include <memory>

namespace harbex::SettingsWindowController {

namespace {

struct Controller {
    Setup setup;
    std::unique_ptr<SettingsTransferFlow> transfer;
    Published<std::string> query;
    std::unique_ptr<ui::Window> window;
};

Controller& controller() {
    static Controller* shared = new Controller();
    return *shared;
}

SettingsTab currentTab() {
    const auto raw = UserDefaults::standard()->string(SettingsTabs::settingsKey);
    return (raw ? settingsTabNamed(*raw) : std::nullopt).value_or(SettingsTab::general);
}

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
            {.suggestedName = SettingsTransfer::defaultFileName(MainQueue::shared().now()), .allowedExtensions = {"plist"}});
        if (path)
            controller().transfer->save(*path, chosen);
    });
}

ui::View messageOverlay(const TransferMessage& message) {
    using namespace ui;
    return VStack(Alignment::leading, 10,
                  {Text(message.title).font(Font::headline()), Text(message.text).font(Font::callout()),
                   HStack({Spacer(), Button("OK", [] { controller().transfer->message = std::nullopt; }, ButtonStyle::borderedProminent)
                                         .keyboardShortcut(KeyboardShortcut{"return", KeyModifier::none})})})
        .padding(20)
        .frameWidth(360);
}

ui::View modal(ui::View content) {
    using namespace ui;
    return ZStack({Rectangle().fill(Color::black.opacity(0.18)),
                   content.background(RoundedRectangle(12, CornerStyle::continuous).fill(Paint(Style::windowBackground)))
                       .shadow()});
}

} // namespace

void install(Setup setup) {
    auto& c = controller();
    c.transfer = std::make_unique<SettingsTransferFlow>(setup.transfer);
    c.setup = std::move(setup);
    SettingsWindow::setPresenter([] {
        auto& c = controller();
        if (!c.window) {
            c.window = std::make_unique<ui::Window>("Settings", [] { return body(); });
            c.window->setObjectName("settings");
            c.window->setMinimumSize(static_cast<int>(SettingsWindowFrame::minimumSize.width),
                                     static_cast<int>(SettingsWindowFrame::minimumSize.height));
            c.window->onClose = [] { close(); };
            const Rect visible = c.setup.visibleFrame ? c.setup.visibleFrame() : Rect(0, 0, 1440, 875);
            const Rect frame = SettingsWindowFrame::placement(visible, visible);
            // Qt counts y downwards from the top of the screen.
            c.window->setGeometry(static_cast<int>(frame.origin.x),
                                  static_cast<int>(visible.maxY() - frame.maxY()),
                                  static_cast<int>(frame.size.width), static_cast<int>(frame.size.height));
        }
        c.window->setLevel(UserDefaults::standard()->boolValue("settingsOnTop") ? ui::WindowLevel::dock + 2
                                                                                  : ui::WindowLevel::normal);
        c.window->show();
        c.window->orderFront();
    });
}

void open(SettingsTab tab) {
    UserDefaults::standard()->set(SettingsTabs::settingsKey, std::string(rawValue(tab)));
    SettingsWindow::show();
}

void close() {
    auto& c = controller();
    if (c.window) {
        const auto size = c.window->size();
        SettingsWindowFrame::setCurrentSize(Size{static_cast<double>(size.width()), static_cast<double>(size.height())});
        c.window.release()->deleteLater();
    }
    SettingsScrollMemory::forget();
    SettingsSections::shared().forget();
}

bool isOpen() { return controller().window != nullptr; }

ui::View body() {
    auto& c = controller();
    if (!c.transfer)
        c.transfer = std::make_unique<SettingsTransferFlow>(SettingsTransfer::Context{});
    SettingsWindowInputs in;
    in.query = c.query.get();
    in.onQuery = [](const std::string& text) { controller().query = text; };
    in.tab = currentTab();
    in.onTab = [](SettingsTab tab) { UserDefaults::standard()->set(SettingsTabs::settingsKey, std::string(rawValue(tab))); };
    in.pages = c.setup.pages;
    in.transfer = c.transfer.get();
    in.onImport = runImportPanel;
    in.onExportChosen = runSavePanel;
    std::vector<ui::View> layers{SettingsWindowView(in)};
    if (c.transfer->sheet.get())
        layers.push_back(modal(SettingsTransferSheet(*c.transfer, runSavePanel)));
    else if (const auto& message = c.transfer->message.get())
        layers.push_back(modal(messageOverlay(*message)));
    return ui::ZStack(layers);
}

} // namespace harbex::SettingsWindowController
