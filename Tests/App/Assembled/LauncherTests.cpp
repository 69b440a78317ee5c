#include "App/Dock/DockLauncher.h"
#include "AssembledApp.h"
#include "Dock/Core/AppIconCustomizations.h"
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/LauncherFolders.h"
#include "Dock/Launchpad/Views/LaunchpadController.h"
#include "Dock/Launchpad/Views/LaunchpadView.h"
#include "Dock/Launchpad/Views/QtLauncherWindow.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Profiles/Views/AppIconEditor.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"
#include "Search/FileIndex.h"
#include "UI/Qt/Layout.h"

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <map>

namespace harbex::testing {

namespace launchertests {

// The launcher as a user meets it: opened from its dock tile, searched by
// typing, its rows and menus clicked with the mouse.
class LauncherInUse : public AssembledApp {
public:
    // What the user's home holds before the application starts.
    virtual void prepareHome() {}
    void SetUp() override {
        prepareHome();
        AssembledApp::SetUp();
    }

    DockLauncher& launcher() { return *app->launcher(); }
    ui::Panel& launcherPanel() { return static_cast<QtLauncherWindow&>(launcher().controller().window()).panel(); }

    void openLauncher() {
        click(slotPoint(DockLauncher::tileID));
        settle(0.6);
        ASSERT_TRUE(launcher().isVisible()) << "a click on the tile opens the launcher";
        // The library scans on a thread of its own.
        ASSERT_TRUE(settleUntil([] { return !AppLibrary::shared().apps.get().empty(); }));
        settle(0.6);
        // The card grows in on the window's own frame clock: wait until it is painted whole.
        ASSERT_TRUE(settleUntil([&] {
            ui::Inspector inspector(launcherPanel().scene());
            const auto card = inspector.find(ui::TestId{"launcher.card"});
            if (!card)
                return false;
            const Rect frame = inspector.frame(*card);
            const QImage drawn = launcherPanel().grabContents();
            const double scale = launcherPanel().devicePixelRatioF();
            return qAlpha(drawn.pixel(int(frame.midX() * scale), int((frame.minY() + 3) * scale))) > 200;
        }));
        settle(0.3);
    }

    // A right click that opens a real menu: the menu takes the button's
    // release, so the window beneath never sees it (it would count as a click there).
    void rightClickForMenu(QPoint screen) {
        QWidget* target = windowAt(screen);
        ASSERT_NE(target, nullptr) << "no window takes the pointer at " << screen.x() << "," << screen.y();
        movePointer(screen);
        QTest::mousePress(target->windowHandle(), Qt::RightButton, {}, target->mapFromGlobal(screen));
        settle(0.05);
        QTest::mouseRelease(target->windowHandle(), Qt::RightButton, {}, QPoint(-10, -10));
        settle(0.3);
    }

    // Where a node rests once the grid stops moving (a rescan or a hover may still animate it).
    std::optional<QPoint> restingPointOf(const std::string& testId) {
        std::optional<QPoint> last = pointOf(ui::TestId{testId});
        for (int i = 0; i < 20; ++i) {
            settle(0.25);
            const auto now = pointOf(ui::TestId{testId});
            if (now && now == last)
                return now;
            last = now;
        }
        return last;
    }

    std::optional<AppEntry> entryNamed(const std::string& name) {
        for (const AppEntry& entry : AppLibrary::shared().apps.get())
            if (entry.name == name)
                return entry;
        return std::nullopt;
    }

    // The node with this test id in the launcher's window, laid out as drawn.
    const ui::LayoutNode* launcherNode(const std::string& testId) {
        ui::Inspector inspector(launcherPanel().scene());
        const auto element = inspector.find(ui::TestId{testId});
        return element ? &inspector.node(*element) : nullptr;
    }
    // The image a tile draws (its first picture).
    std::shared_ptr<const ui::EncodedImage> imageOf(const std::string& testId) {
        const ui::LayoutNode* tile = launcherNode(testId);
        std::shared_ptr<const ui::EncodedImage> found;
        if (tile)
            ui::visit(*tile, [&](const ui::LayoutNode& node) {
                if (!found && node.node->kind == ui::Kind::image && node.node->image.data)
                    found = node.node->image.data;
                return !found;
            });
        return found;
    }
    // The tile the launcher marks as under the pointer (drawn enlarged).
    std::optional<std::string> hovered() { return launcher().controller().view()->hoveredID.get(); }
    // A node's frame on the screen (Qt's coordinates).
    QRect screenRect(const ui::TestId& id) {
        ui::Inspector inspector(launcherPanel().scene());
        const auto element = inspector.find(id);
        if (!element)
            return {};
        const Rect frame = inspector.frame(*element);
        return QRect(launcherPanel().mapToGlobal(QPoint(int(frame.minX()), int(frame.minY()))),
                     QSize(int(frame.width()), int(frame.height())));
    }

    bool openedAnything(const std::string& containing) {
        const auto& opened = Workspace::shared().openedItems();
        return std::any_of(opened.begin(), opened.end(),
                           [&](const OpenedItem& item) { return item.item.find(containing) != std::string::npos; });
    }

    // A real menu opened by `open` (a click), looked at and then chosen from
    // as a person would: each row of `path` clicked in turn, a row with a
    // submenu opening it. An empty path closes the menu after looking.
    struct ShownMenu {
        QRect frame;                   // the first menu, on the screen
        std::vector<std::string> rows; // its rows, separators as "-"
        std::map<std::string, bool> enabled;
        std::map<std::string, std::string> shortcuts; // as the menu writes them
    };
    ShownMenu chooseInMenu(const std::function<void()>& open, const std::vector<std::string>& path) {
        ShownMenu shown;
        std::size_t step = 0;
        QMenu* acted = nullptr;
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (++ticks > 150) { // a row that never shows: close the menus rather than hang
                while (QWidget* popup = QApplication::activePopupWidget())
                    popup->close();
                return;
            }
            if (!menu || !menu->isVisible() || menu == acted)
                return;
            if (!acted) {
                shown.frame = menu->geometry();
                for (QAction* action : menu->actions()) {
                    const std::string title = action->isSeparator() ? "-" : action->text().toStdString();
                    shown.rows.push_back(title);
                    shown.enabled[title] = action->isEnabled();
                    shown.shortcuts[title] = action->shortcut().toString(QKeySequence::NativeText).toStdString();
                }
            }
            if (step >= path.size()) {
                menu->close();
                return;
            }
            QAction* row = nullptr;
            for (QAction* action : menu->actions())
                if (action->text().toStdString() == path[step])
                    row = action;
            if (!row)
                return; // waits, then closes: the test reads the rows it saw
            const QPoint at = menu->actionGeometry(row).center();
            acted = menu;
            ++step;
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
        });
        timer.start(20);
        open();
        timer.stop();
        settle(0.3);
        return shown;
    }
};

// ---- Searching the computer --------------------------------------------------------------

class LauncherSearch : public LauncherInUse {
public:
    void prepareHome() override { folder.file("home/Documents/Quarterly Report Q3.pdf", "%PDF-1.4\n%%EOF\n"); }
};

TEST_F(LauncherSearch, TypingAFilesNameListsItUnderOnThisComputerAndAClickOpensIt) {
    openLauncher();
    clickOn(ui::TestId{"launcher.search"});
    QWidget* field = QApplication::focusWidget();
    ASSERT_NE(field, nullptr) << "the search field has the keyboard";
    QTest::keyClicks(field, "quarterly");
    ASSERT_TRUE(settleUntil([&] { return pointOf("Quarterly Report Q3.pdf").has_value(); }, 20))
        << "the file in ~/Documents is found by its name";
    EXPECT_TRUE(pointOf("On This Computer"));
    EXPECT_TRUE(pointOf("PDF Documents")) << "under its kind";
    EXPECT_TRUE(pointOf("~/Documents")) << "with its folder";
    EXPECT_FALSE(pointOf("Nothing else on this computer matches."));

    clickOn("Quarterly Report Q3.pdf");
    EXPECT_TRUE(openedAnything("Documents/Quarterly Report Q3.pdf")) << "the file is opened";
    EXPECT_FALSE(launcher().isVisible()) << "and the launcher steps aside";
}

// The index answers in moments: its hits show with the keystroke, long
// before the metadata query (0.15 s after the last change) has started.
// The index answers in moments: a file saved to ~/Downloads while the
// application runs shows with the keystroke that names it, long before the
// metadata query (0.15 s after the last change) has started.
TEST_F(LauncherInUse, AFileSavedToDownloadsShowsWithTheKeystroke) {
    openLauncher();
    // The index is walked on its own thread.
    ASSERT_TRUE(settleUntil([] { return FileIndex::shared().status().phase.get() == FileIndex::Phase::ready; }, 30));
    folder.file("home/Downloads/Boarding Pass.pdf", "%PDF-1.4\n%%EOF\n");
    // The index hears of it.
    ASSERT_TRUE(settleUntil(
        [] {
            // Held by the answer too: a late one lands in it, not on a stack long gone.
            auto found = std::make_shared<std::optional<std::size_t>>();
            FileIndex::shared().search("boarding", 5,
                                       [found](std::vector<FileIndex::Hit> hits) { *found = hits.size(); });
            for (int i = 0; i < 200 && !*found; ++i) {
                QThread::msleep(5);
                MainQueue::shared().runDueTasks();
            }
            return found->value_or(0) > 0;
        },
        20));
    clickOn(ui::TestId{"launcher.search"});
    QWidget* field = QApplication::focusWidget();
    ASSERT_NE(field, nullptr) << "the search field has the keyboard";
    const auto started = launcher().controller().view()->spotlight().queriesStarted();
    QTest::keyClicks(field, "boarding");
    const auto shown = [&] { return pointOf("Boarding Pass.pdf").has_value(); };
    // Real time passes for the index's thread; virtual time no more than
    // 0.1 s, a few frames.
    QElapsedTimer elapsed;
    elapsed.start();
    double frames = 0;
    while (!shown() && elapsed.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (frames < 0.1) {
            clock->advance(1.0 / 120);
            frames += 1.0 / 120;
        } else {
            clock->runDue();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(5);
    }
    EXPECT_EQ(launcher().controller().view()->spotlight().queriesStarted(), started) << "no metadata query yet";
    ASSERT_TRUE(shown()) << "the index's hit is listed at once";
    EXPECT_TRUE(pointOf("~/Downloads")) << "with its folder";
    // One frame later the row is drawn whole, not fading in behind the keystroke.
    settle(1.0 / 60);
    ui::Inspector inspector(launcherPanel().scene());
    const auto row = inspector.find("Boarding Pass.pdf");
    ASSERT_TRUE(row);
    EXPECT_GE(inspector.opacity(*row), 0.99);
}

class LauncherTyping : public LauncherInUse {
public:
    void prepareHome() override {
        folder.file("home/Reports/Tax Return.pdf", "%PDF-1.4\n%%EOF\n");
        folder.file("home/Reports/Boarding Pass.pdf", "%PDF-1.4\n%%EOF\n");
    }
};

// Another word typed into a search that shows results: the next frame lists
// what the index found for it, and nothing of the word before lingers on
// screen while the change animates.
TEST_F(LauncherTyping, TheNextWordsHitsReplaceTheLastOnesAtOnce) {
    openLauncher();
    ASSERT_TRUE(settleUntil([] { return FileIndex::shared().status().phase.get() == FileIndex::Phase::ready; }, 30));
    clickOn(ui::TestId{"launcher.search"});
    QWidget* field = QApplication::focusWidget();
    ASSERT_NE(field, nullptr) << "the search field has the keyboard";
    QTest::keyClicks(field, "tax return");
    ASSERT_TRUE(settleUntil([&] { return pointOf("Tax Return.pdf").has_value(); }, 20));
    settle(1);

    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, "boarding pass");
    // The index answers on its own thread, in real time; virtual time stands at one frame.
    QElapsedTimer elapsed;
    elapsed.start();
    while (launcher().controller().view()->spotlight().groups.get().empty() ||
           launcher().controller().view()->spotlight().groups.get().front().hits.front().name != "Boarding Pass.pdf") {
        if (elapsed.elapsed() > 10'000)
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        clock->runDue();
        QThread::msleep(5);
    }
    settle(1.0 / 60);
    EXPECT_TRUE(pointOf("Boarding Pass.pdf")) << "the new word's hit is listed";
    EXPECT_FALSE(pointOf("Tax Return.pdf")) << "the last word's hit is gone, not fading out";
}

// A row's menu closed without leaving the launcher ("Copy Path"): the next
// keys typed still reach the search field.
TEST_F(LauncherTyping, AfterARowsMenuTheSearchFieldKeepsTheKeyboard) {
    openLauncher();
    ASSERT_TRUE(settleUntil([] { return FileIndex::shared().status().phase.get() == FileIndex::Phase::ready; }, 30));
    clickOn(ui::TestId{"launcher.search"});
    QWidget* field = QApplication::focusWidget();
    ASSERT_NE(field, nullptr) << "the search field has the keyboard";
    QTest::keyClicks(field, "tax");
    ASSERT_TRUE(settleUntil([&] { return pointOf("Tax Return.pdf").has_value(); }, 20));
    settle(0.5);
    const auto row = pointOf("Tax Return.pdf");
    chooseInMenu([&] { rightClickForMenu(*row); }, {"Copy Path"});
    ASSERT_TRUE(launcher().isVisible()) << "Copy Path leaves the launcher open";
    // Keys go where the window system sends them: the window with the keyboard.
    key(Qt::Key_Space);
    key(Qt::Key_R);
    EXPECT_EQ(launcher().controller().view()->query.get(), "tax r") << "the field took the keys";
}

// A desktop whose choice for folders is a file manager of the test's own: it
// writes down the folder it was started on.
class LauncherWithFileManager : public LauncherTyping {
public:
    std::string shown;
    void prepareHome() override {
        LauncherTyping::prepareHome();
        shown = folder / "shown.txt";
        const std::string program = folder / "files.sh";
        folder.file("files.sh", "#!/bin/sh\necho \"$1\" > \"" + shown + "\"\n");
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        folder.file("home/.local/share/applications/test-files.desktop",
                    "[Desktop Entry]\nType=Application\nName=Test Files\nMimeType=inode/directory;\nExec=" + program +
                        " %f\n");
        folder.file("home/.config/mimeapps.list", "[Default Applications]\ninode/directory=test-files.desktop\n");
    }
};

// "Show All in File Manager": the launcher hands the search over to the
// desktop's file manager, opened on the home that the search covers.
TEST_F(LauncherWithFileManager, ShowAllOpensTheFileManager) {
    Workspace::shared().opensWithDesktopDefaults = true;
    openLauncher();
    clickOn(ui::TestId{"launcher.search"});
    QWidget* field = QApplication::focusWidget();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, "tax ");
    settle(0.5);
    clickOn("Show All in File Manager");
    EXPECT_FALSE(launcher().isVisible()) << "the launcher steps aside";
    const bool started = settleUntil([&] { return std::filesystem::exists(shown); }, 10);
    Workspace::shared().opensWithDesktopDefaults = false;
    ASSERT_TRUE(started) << "the file manager was started";
    const auto text = FileSystem::readFile(shown);
    std::string opened = text ? *text : std::string();
    while (!opened.empty() && opened.back() == '\n')
        opened.pop_back();
    EXPECT_EQ(opened, home) << "on the home";
}

// ---- The profile pill ----------------------------------------------------------------------

// The profiles' hot keys are Control-Option and a digit: the pill's menu says so.
TEST_F(LauncherInUse, TheProfilePillsMenuWritesTheHotKeysAsTheyAre) {
    openLauncher();
    const auto pill = pointOf(ui::TestId{"launcher.profile"});
    ASSERT_TRUE(pill) << "the launcher shows the profile in use";
    const ShownMenu shown = chooseInMenu([&] { click(*pill); }, {});
    ASSERT_FALSE(shown.rows.empty()) << "a click on the pill opens its menu";
    const std::string first = shown.rows.at(1); // after the "Profiles" heading
    EXPECT_EQ(shown.shortcuts.at(first), "Ctrl+Alt+1") << first;
    EXPECT_EQ(shown.shortcuts.at("Quit"), "Ctrl+Q") << "the application's own keys stay as they were";
}

// ---- The item menu's rows ------------------------------------------------------------------

class LauncherItemMenuRows;

struct ItemMenuCase {
    const char* name;
    const char* tile; // an app's name, or "folder" for the launcher folder made in `before`
    std::vector<std::string> path;
    std::function<void(LauncherItemMenuRows&)> expect;
    std::function<void(LauncherItemMenuRows&)> before = {};
};
[[maybe_unused]] void PrintTo(const ItemMenuCase& row, std::ostream* out) { *out << row.name; }

class LauncherItemMenuRows : public LauncherInUse, public ::testing::WithParamInterface<ItemMenuCase> {
public:
    std::string sketchPad;
    std::optional<LauncherFolder> made;

    // An app of the user's own, which the user may move to the Trash.
    void prepareHome() override {
        sketchPad = folder.folder("home/Applications/Sketch Pad.app");
        folder.file("home/Applications/Sketch Pad.app/Contents/Info.plist",
                    writeXMLPropertyList(PlistValue(PlistValue::Dictionary{
                        {"CFBundleIdentifier", std::string("org.example.sketchpad")},
                        {"CFBundleName", std::string("Sketch Pad")},
                        {"CFBundleShortVersionString", std::string("2.1")},
                        {"LSApplicationCategoryType", std::string("public.app-category.graphics-design")}})));
        folder.file("home/Applications/Sketch Pad.app/Contents/MacOS/Sketch Pad", "#!/bin/sh\n");
    }

    // Calculator and Calendar grouped in the launcher, first in the grid.
    void makeFolder() {
        made = LauncherFolders::makeFolder(AppLibrary::shared(),
                                           {entryNamed("Calculator")->id, entryNamed("Calendar")->id},
                                           [](const std::vector<std::string>&) { return std::string("Planning"); });
    }
    std::string tileID(const char* tile) {
        if (std::string(tile) == "folder")
            return "launcher.tile." + made->token();
        const auto entry = entryNamed(tile);
        EXPECT_TRUE(entry) << tile << " is not in the library";
        return "launcher.tile." + (entry ? entry->id : std::string());
    }
};

const std::vector<ItemMenuCase> itemMenuCases = {
    {"CustomizeIconOpensTheEditor",
     "Calculator",
     {"Customize Icon…"},
     [](LauncherItemMenuRows&) { EXPECT_TRUE(AppIconEditorWindow::isOpen()); }},
    {"ShowInFinderRevealsTheApp",
     "Calculator",
     {"Show in Finder"},
     [](LauncherItemMenuRows& t) {
         EXPECT_TRUE(t.openedAnything("Calculator.app"));
         EXPECT_FALSE(t.launcher().isVisible()) << "the launcher closes for the file manager";
     }},
    {"NewFolderIsNamedAfterTheAppsCategory",
     "Calculator",
     {"New Folder with “Calculator”"},
     [](LauncherItemMenuRows&) {
         const auto& folders = AppLibrary::shared().folders.get();
         ASSERT_EQ(folders.size(), 1u);
         EXPECT_EQ(folders.front().name, "Utilities");
     }},
    {"MoveToTrashAsksTwiceThenMovesTheApp",
     "Sketch Pad",
     {"Move to Trash…"},
     [](LauncherItemMenuRows& t) {
         ASSERT_GE(t.alerts().shown().size(), 2u);
         EXPECT_EQ(t.alerts().shown().at(0).messageText, "Move “Sketch Pad” to the Trash?");
         EXPECT_EQ(t.alerts().shown().at(1).messageText, "Are you sure you want to move “Sketch Pad” to the Trash?");
         EXPECT_FALSE(std::filesystem::exists(t.sketchPad)) << "the bundle left its folder";
         EXPECT_TRUE(t.settleUntil([&] { return !t.entryNamed("Sketch Pad"); })) << "and the launcher's list";
     }},
    {"FolderKeepInDockMakesADockFolder",
     "folder",
     {"Keep in Dock"},
     [](LauncherItemMenuRows& t) {
         const auto kept = t.dock().model().dockFolder(t.made->id);
         ASSERT_TRUE(kept) << "the dock keeps a folder made from the launcher's";
         EXPECT_EQ(kept->name, "Planning");
     },
     [](LauncherItemMenuRows& t) { t.makeFolder(); }},
    {"FolderRemoveFromDockTakesOnlyTheDocksFolder",
     "folder",
     {"Remove from Dock"},
     [](LauncherItemMenuRows& t) {
         EXPECT_FALSE(t.dock().model().dockFolder(t.made->id));
         EXPECT_TRUE(AppLibrary::shared().folder(t.made->token())) << "the launcher's folder stays";
     },
     [](LauncherItemMenuRows& t) {
         t.makeFolder();
         t.dock().model().keepFolder(*t.made, std::nullopt);
     }},
    {"FolderUngroupPutsItsAppsInThePinnedRow",
     "folder",
     {"Ungroup"},
     [](LauncherItemMenuRows& t) {
         const auto& pinned = AppLibrary::shared().pinned.get();
         EXPECT_EQ(pinned, (std::vector<std::string>{t.entryNamed("Calculator")->id, t.entryNamed("Calendar")->id}))
             << "\"keepItemsOnUngroup\" is on unless the user turned it off";
     },
     [](LauncherItemMenuRows& t) {
         t.makeFolder();
         AppLibrary::shared().setPinned(true, AppLibrary::shared().entry(*t.made));
     }},
};

TEST_P(LauncherItemMenuRows, ChoosingTheRowWithTheMouseDoesWhatItSays) {
    const ItemMenuCase& row = GetParam();
    openLauncher();
    if (row.before) {
        row.before(*this);
        settle(0.6);
    }
    const std::string tile = tileID(row.tile);
    const auto at = restingPointOf(tile);
    ASSERT_TRUE(at) << "the grid shows no tile " << tile;
    const ShownMenu menu = chooseInMenu([&] { rightClickForMenu(*at); }, row.path);
    ASSERT_FALSE(menu.rows.empty()) << "the right click opened no menu";
    ASSERT_TRUE(std::find(menu.rows.begin(), menu.rows.end(), row.path.front()) != menu.rows.end())
        << "the menu shows no row \"" << row.path.front() << "\"";
    settle(0.6);
    row.expect(*this);
}

INSTANTIATE_TEST_SUITE_P(EveryHook, LauncherItemMenuRows, ::testing::ValuesIn(itemMenuCases),
                         [](const ::testing::TestParamInfo<ItemMenuCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- The tile, the icons and the title bar -------------------------------------------------

TEST_F(LauncherInUse, ItsTileStaysOnTheDockShownOpen) {
    std::map<std::string, Rect> before;
    for (const DockSlot& slot : dock().feed().bar().slots())
        before[slot.id] = dock().popupAnchor(slot.id).value_or(Rect());
    openLauncher();
    settle(0.5);
    for (const DockSlot& slot : dock().feed().bar().slots()) {
        ASSERT_TRUE(before.count(slot.id)) << slot.id << " came with the launcher";
        const Rect was = before[slot.id], now = dock().popupAnchor(slot.id).value_or(Rect());
        EXPECT_NEAR(now.minX(), was.minX(), 0.5) << slot.id << " moved";
        EXPECT_NEAR(now.width(), was.width(), 0.5) << slot.id << " changed size";
    }
    EXPECT_EQ(before.size(), dock().feed().bar().slots().size()) << "no tile left the dock";
    ui::Inspector dockInspector(dock().panel().scene());
    EXPECT_TRUE(dockInspector.find(ui::TestId{"tile:launcher.chevron"})) << "the tile shows itself open";

    click(slotPoint(DockLauncher::tileID));
    settle(0.5);
    EXPECT_FALSE(launcher().isVisible()) << "the tile closes the launcher again";
    ui::Inspector after(dock().panel().scene());
    EXPECT_FALSE(after.find(ui::TestId{"tile:launcher.chevron"}));
}

// The launcher made ready at the start, and closed again, keeps no picture of its
// screen-sized window; each opening draws the card whole.
TEST_F(LauncherInUse, ClosedItKeepsNoPictureAndOpensDrawnWhole) {
    settle(0.5);
    EXPECT_FALSE(launcherPanel().isVisible());
    EXPECT_TRUE(launcherPanel().keptPicture().isNull()) << "made ready, then let go";
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        openLauncher();
        ui::Inspector inspector(launcherPanel().scene());
        const auto card = inspector.find(ui::TestId{"launcher.card"});
        ASSERT_TRUE(card);
        const Rect frame = inspector.frame(*card);
        const QImage& kept = launcherPanel().keptPicture();
        ASSERT_FALSE(kept.isNull());
        const double scale = launcherPanel().devicePixelRatioF();
        EXPECT_GT(qAlpha(kept.pixel(int(frame.midX() * scale), int(frame.midY() * scale))), 200);
        launcher().close();
        settle(0.6);
        EXPECT_FALSE(launcher().isVisible());
        EXPECT_TRUE(launcherPanel().keptPicture().isNull());
    }
}

class CustomizedIcons : public LauncherInUse {
public:
    PlistValue::Dictionary initialSettings() override {
        const std::string notes = SystemPaths::resolve("/Applications/Notes.app");
        AppIconCustomization tinted;
        tinted.tint = "#FF2200";
        tinted.tintAmount = 1;
        nlohmann::ordered_json stored = nlohmann::ordered_json::object();
        stored[notes] = AppIconCustomizations::encode(tinted);
        const std::string text = stored.dump();
        auto settings = LauncherInUse::initialSettings();
        settings["appIconCustomizations"] = PlistValue(PlistValue::Data(text.begin(), text.end()));
        return settings;
    }
};

// The launcher draws an app's icon as the user customized it, as the dock
// does, and draws it again the moment the customization changes.
TEST_F(CustomizedIcons, LauncherIconsFollowTheirCustomization) {
    openLauncher();
    const auto entry = entryNamed("Notes");
    ASSERT_TRUE(entry);
    const std::string tile = "launcher.tile." + entry->id;
    const FileIcon plain = Workspace::shared().icon(entry->id);
    ASSERT_TRUE(plain.image);
    const auto tinted = imageOf(tile);
    ASSERT_TRUE(tinted) << "the tile draws a picture";
    EXPECT_NE(tinted->bytes, plain.image->bytes) << "the stored tint shows in the launcher";

    AppIconCustomizations::shared().set(entry->id, AppIconCustomization{}); // as the icon editor's Reset stores it
    settle(0.5);
    const auto reset = imageOf(tile);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->bytes, plain.image->bytes) << "the open launcher redraws the icon at once";
}

// A menu of the title bar opens under the button that opens it, and every
// row it shows has its own symbol.
TEST_F(LauncherInUse, TheViewMenuOpensUnderItsButton) {
    openLauncher();
    const QRect button = screenRect(ui::TestId{"launcher.viewMenu"});
    ASSERT_FALSE(button.isEmpty());
    const ShownMenu menu = chooseInMenu([&] { click(button.center()); }, {});
    ASSERT_FALSE(menu.rows.empty()) << "a click on the button opens the menu";
    EXPECT_EQ(menu.rows.front(), "Sort By");
    EXPECT_NEAR(menu.frame.top(), button.bottom(), 6) << "the menu hangs from the button's lower edge";
    // Under the button, not at the screen's corner (the window system keeps it on the screen).
    EXPECT_LE(menu.frame.left(), button.right());
    EXPECT_GE(menu.frame.right(), button.left());

    chooseInMenu([&] { click(button.center()); }, {"View", "List"});
    settle(0.5);
    EXPECT_EQ(settings()->string("launchpadMode"), "list") << "a row of the submenu is chosen with the mouse";
}

// The title bar is a capsule and the card a rounded card: the window shows
// nothing past their outlines (it is transparent around them).
TEST_F(LauncherInUse, NothingIsDrawnPastTheCapsuleAndTheCardsRoundedCorners) {
    openLauncher();
    const QImage drawn = launcherPanel().grabContents();
    const double scale = launcherPanel().devicePixelRatioF();
    ui::Inspector inspector(launcherPanel().scene());
    const auto card = inspector.find(ui::TestId{"launcher.card"});
    const auto sidebarSwitch = inspector.find(ui::TestId{"launcher.sidebarSwitch"});
    ASSERT_TRUE(card && sidebarSwitch);
    const Rect cardFrame = inspector.frame(*card);
    const Rect capsule{inspector.frame(*sidebarSwitch).minX() - 14, cardFrame.minY() - 68, 0, 54};
    auto alphaAt = [&](double x, double y) { return qAlpha(drawn.pixel(int(x * scale), int(y * scale))); };
    // Three points in from a corner of the bounding box lies well outside a
    // 26-point corner and the capsule's round end; only a faint shadow may fall there.
    EXPECT_LT(alphaAt(cardFrame.minX() + 3, cardFrame.minY() + 3), 60) << "outside the card's top left corner";
    EXPECT_LT(alphaAt(cardFrame.maxX() - 3, cardFrame.maxY() - 3), 60) << "outside the card's bottom right corner";
    EXPECT_LT(alphaAt(capsule.minX() + 3, capsule.minY() + 3), 60) << "outside the capsule's round end";
    EXPECT_GT(alphaAt(cardFrame.midX(), cardFrame.minY() + 3), 120) << "the card itself is drawn";
}

// Taking an app out of a launcher folder puts it back in the grid at its
// resting size, in every view and after the launcher opened again.
TEST_F(LauncherInUse, AnAppTakenOutOfAFolderIsNotLeftEnlarged) {
    openLauncher();
    const auto calculator = entryNamed("Calculator");
    ASSERT_TRUE(calculator);
    const std::string tile = "launcher.tile." + calculator->id;
    const auto at = restingPointOf(tile);
    ASSERT_TRUE(at);
    movePointer(*at);
    EXPECT_EQ(hovered(), calculator->id) << "a hovered tile is marked and grows";
    chooseInMenu([&] { rightClickForMenu(*at); }, {"New Folder with “Calculator”"});
    settle(0.6);
    const auto cell = restingPointOf("launcher.folderCell." + calculator->id);
    ASSERT_TRUE(cell) << "the new folder's card shows Calculator";
    movePointer(*cell);
    chooseInMenu([&] { rightClickForMenu(*cell); }, {"Take Out of Folder"});
    settle(0.6);
    ASSERT_TRUE(AppLibrary::shared().folders.get().empty()) << "the emptied folder is gone";
    ASSERT_FALSE(pointOf(ui::TestId{"launcher.folderCard"})) << "and its card with it";

    movePointer(*pointOf(ui::TestId{"launcher.search"}));
    ASSERT_TRUE(pointOf(ui::TestId{tile})) << "Calculator is back in the grid";
    EXPECT_EQ(hovered(), std::nullopt) << "at its resting size";

    settings()->set("launchpadMode", std::string("list"));
    settle(0.5);
    EXPECT_EQ(hovered(), std::nullopt) << "nothing is marked hovered in the list";

    click(slotPoint(DockLauncher::tileID));
    settle(0.6);
    settings()->set("launchpadMode", std::string("grid"));
    openLauncher();
    EXPECT_EQ(hovered(), std::nullopt) << "nor after the launcher opened again";
}

} // namespace launchertests

} // namespace harbex::testing
