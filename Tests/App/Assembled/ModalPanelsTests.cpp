#include "AssembledApp.h"
#include "Dock/Folders/Views/FolderPopupController.h"
#include "Dock/Layout/DockSlot.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Widgets/Screenshots/ScreenshotStore.h"

#include <QDialog>
#include <QTest>
#include <QTimer>

#include <filesystem>

namespace harbex::testing {

namespace {

// An open panel as the desktop's is to the application: a modal window of its
// own, in front, with an event loop of its own that goes on delivering the
// application's events and time while the user looks for a folder there with
// the mouse. It answers with the path it was given.
class ModalFilePanels final : public ui::FilePanelPresenter {
public:
    ModalFilePanels(std::function<void(double)> settle, std::string answer)
        : settle(std::move(settle)), answer(std::move(answer)) {}

    std::vector<std::string> runOpenPanel(const ui::OpenPanelOptions& options) override {
        shown.push_back(options);
        return run() ? std::vector<std::string>{answer} : std::vector<std::string>{};
    }
    std::optional<std::string> runSavePanel(const ui::SavePanelOptions&) override {
        ++saves;
        return run() ? std::optional<std::string>(answer) : std::nullopt;
    }

    std::vector<ui::OpenPanelOptions> shown;
    int saves = 0;

private:
    bool run() {
        QDialog dialog;
        dialog.setObjectName("standInPanel");
        dialog.resize(400, 300);
        dialog.move(100, 100);
        QTimer::singleShot(0, &dialog, [&] {
            dialog.activateWindow();
            settle(0.3);
            // The user clicks about in the panel, and takes their time.
            for (int i = 0; i < 3; ++i) {
                QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, QPoint(200, 150));
                settle(1);
            }
            dialog.accept();
        });
        return dialog.exec() == QDialog::Accepted;
    }

    std::function<void(double)> settle;
    std::string answer;
};

WidgetConfiguration screenshotsWidget() {
    static const WidgetConfiguration widget = [] {
        WidgetConfiguration configuration;
        configuration.id = UUID::random();
        configuration.kind = DockWidgetKind::screenshots;
        configuration.size = WidgetSize::small;
        configuration.layoutVersion = WidgetConfiguration::currentLayoutVersion;
        return configuration;
    }();
    return widget;
}

} // namespace

// Every control that opens a modal panel, reached with the mouse, with a panel
// that keeps the application going while it is up: the popup it came from may
// change or close meanwhile, and the choice still takes effect.
class ModalPanels : public AssembledApp {
public:
    PlistValue::Dictionary initialSettings() override {
        const std::string json = WidgetConfiguration::encodeList({screenshotsWidget()});
        return {{"onboardingCompleted", true},
                {WidgetSettings::dockWidgets.name, PlistValue(PlistValue::Data(json.begin(), json.end()))}};
    }

    ModalFilePanels& usePanels(const std::string& answer) {
        auto panels = std::make_unique<ModalFilePanels>([this](double seconds) { settle(seconds); }, answer);
        ModalFilePanels& shown = *panels;
        ui::Services::shared().setFilePanels(std::move(panels));
        return shown;
    }

    std::optional<DockSlot> folderSlot() {
        for (const DockSlot& slot : dock().feed().bar().slots())
            if (slot.content.kind() == DockSlotContent::Kind::app &&
                slot.content.item()->kind == DizeDoem::Kind::folder)
                return slot;
        return std::nullopt;
    }
};

// A dock folder whose folder was deleted offers "Locate…" in its popup; the
// folder chosen in the panel becomes the folder's own, whatever the popup did
// while the panel was up.
TEST_F(ModalPanels, LocatingAMissingFolderFromItsPopupTakesTheChosenFolder) {
    const std::string gone = folder.folder("home/Projects");
    const std::string found = folder.folder("home/Moved Projects");
    folder.file("home/Moved Projects/plan.txt", "the plan");
    dock().model().addFinderFolder(gone, std::nullopt);
    settle(0.5);
    std::filesystem::remove_all(gone);
    const auto tile = folderSlot();
    ASSERT_TRUE(tile);
    const std::string token = tile->content.item()->id;

    click(slotPoint(tile->id));
    settle(0.5);
    ASSERT_TRUE(pointOf("This folder is no longer there"));
    ModalFilePanels& panels = usePanels(found);
    clickOn("Locate\u2026");
    settle(1);

    ASSERT_EQ(panels.shown.size(), 1u) << "the click opened the panel";
    const auto record = dock().model().folders.folder(token);
    ASSERT_TRUE(record && record->finder());
    EXPECT_EQ(record->finder()->path, found);
    // Opened again, the popup lists the folder where it is now.
    FolderPopupController* popups = dock().folderPopups();
    if (popups && popups->isOpen()) {
        popups->close();
        settle(1);
    }
    click(slotPoint(folderSlot()->id));
    settle(0.5);
    EXPECT_TRUE(pointOf("plan.txt"));
}

// "Choose…" in the screenshots widget's settings, shown in its popup, keeps
// the folder chosen in the panel.
TEST_F(ModalPanels, ChoosingTheScreenshotsFolderInThePopupsSettingsKeepsIt) {
    const std::string shots = folder.folder("home/Shots");
    click(slotPoint(screenshotsWidget().id.uuidString()));
    settle(0.5);
    ASSERT_NE(popupWindow(), nullptr);
    popupSettles();
    clickOn(ui::TestId{"popup.settingsButton"});
    settle(0.5);
    popupSettles();
    ModalFilePanels& panels = usePanels(shots);
    clickOn(ui::TestId{"options.screenshots.choose"});
    settle(1);

    ASSERT_EQ(panels.shown.size(), 1u) << "the click opened the panel";
    EXPECT_EQ(settings()->string(WidgetSettings::screenshotsFolder.name), shots);
    EXPECT_EQ(ScreenshotStore::shared().folder(), shots);
}

} // namespace harbex::testing
