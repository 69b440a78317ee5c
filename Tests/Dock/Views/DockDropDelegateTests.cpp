/*
 * Checks what happens when something is dragged over or dropped on the dock: loading file URLs,
 * reordering and combining tiles, and handing files to apps, folders, the Trash, the bar and
 * widget cards. Drop targets are built from a shared environment that points at the model and
 * workspace, and the tests call their validate, entered, updated and perform steps by hand. Model
 * changes and file work finish later, so tests settle the queues, and wait for background work
 * where files move, before looking at the result.
 */
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModelTestWorld.h"
#include "Dock/Views/DockDropDelegates.h"
#include "Dock/Views/DockDrops.h"
#include "Foundation/FileSystem.h"
#include "Platform/SystemPaths.h"
#include "Support/WaitUntil.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace harbex::testing {

namespace {

ui::DropInfo files(std::vector<std::string> paths, ui::KeyModifier modifiers = ui::KeyModifier::none) {
    // The last field is fromScene: false marks a drag from another program, while dockDrag below
    // passes true for one that began in the dock. The point (32, 32) is the middle of a 64 long
    // tile.
    return ui::DropInfo{{DockDragTypes::fileURL, std::move(paths)}, {32, 32}, modifiers, false};
}

ui::DropInfo dockDrag(const std::string& id, double x) {
    return ui::DropInfo{{DockDragTypes::plainText, {id}}, {x, 32}, ui::KeyModifier::none, true};
}

} // namespace

TEST(DockDropsTests, LoadedURLsKeepTheDragOrderWhateverOrderTheLoadsFinishIn) {
    ManualClock clock;
    // Each load waits for the one after it, so they finish last to first, each on its own thread.
    constexpr int count = 4;
    // Load i runs when the counter equals i + 1. It starts at 4, so load 3 goes first, lowers it
    // to 3 and thereby releases load 2, and so on down to load 0.
    std::atomic<int> finished{count};
    std::vector<std::thread> threads;
    std::vector<DockDrops::FileURLLoad> loads;
    for (int i = 0; i < count; ++i)
        loads.push_back([i, &finished, &threads](std::function<void(std::optional<std::string>)> done) {
            threads.emplace_back([i, &finished, done] {
                while (finished.load() != i + 1)
                    std::this_thread::yield();
                done(i == 2 ? std::nullopt : std::optional<std::string>("/drop/" + std::to_string(i)));
                // Lowered after done() returns, so the next load cannot report before this one
                // has.
                --finished;
            });
        });
    std::optional<std::vector<std::string>> received;
    DockDrops::loadFileURLs(loads, [&](std::vector<std::string> urls) { received = std::move(urls); });
    // Joining first means that all four loads have reported, so an empty result below can't be put
    // down to a slow thread.
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(received) << "the list arrives on the main queue, not on a loading thread";
    // Advancing by zero runs what is already queued without moving time on.
    clock.advance(0);
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, (std::vector<std::string>{"/drop/0", "/drop/1", "/drop/3"})) << "failed loads are left out";

    std::optional<std::vector<std::string>> none;
    // With no loads there is no last one to trigger the answer, yet the callback must still
    // arrive, with an empty list.
    DockDrops::loadFileURLs({}, [&](std::vector<std::string> urls) { none = std::move(urls); });
    clock.advance(0);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST(DockDropsTests, OnlyAbsoluteFileItemsLoad) {
    ManualClock clock;
    // Two of the five survive: "/a/./b.txt" is normalised to "/a/b.txt", and "%20" in the file URL
    // becomes a space. The relative path, the empty string and the URL with the broken escape
    // "%zz" are left out.
    const auto loads = DockDrops::fileLoads(
        {DockDragTypes::fileURL, {"/a/./b.txt", "relative.txt", "file:///c/d%20e", "", "file:///bad%zz"}});
    std::vector<std::string> received;
    DockDrops::loadFileURLs(loads, [&](std::vector<std::string> urls) { received = std::move(urls); });
    clock.advance(0);
    EXPECT_EQ(received, (std::vector<std::string>{"/a/b.txt", "/c/d e"}));
    // The payload's type decides, not its text: "/a" is an absolute path but was offered as plain
    // text.
    EXPECT_TRUE(DockDrops::fileLoads({DockDragTypes::plainText, {"/a"}}).empty());
}

// Adds a drop environment to the model world, with counters for the ghost and a fake mouse button
// in place of the real one. Tests set buttonHeld to false to play a release.
class DockDropDelegateTests : public DockModelWorld {
protected:
    DockDropEnvironment env;
    int ghostsShown = 0, ghostsEnded = 0;
    bool buttonHeld = true;

    void start() {
        DockModelWorld::start();
        // The environment holds plain pointers into the world, so it is filled after the base
        // start() has made the model. Tests therefore call start() before building targets or
        // starting a drag.
        env.model = model.get();
        env.workspace = workspace.get();
        env.beginGhost = [this](const DockImageRef&, Size) { ++ghostsShown; };
        env.endGhost = [this] { ++ghostsEnded; };
        env.buttonsHeld = [this] { return buttonHeld; };
    }
    void finishBackground() {
        // Settles on both sides of the wait: first to let queued work get under way, then to
        // deliver what the background work posted back.
        settle();
        model->waitForBackgroundWorkForTesting();
        settle();
    }
    ui::DropTarget tile(const std::string& id, double length = 64) {
        const DizeDoem* found = item(id);
        EXPECT_TRUE(found) << id;
        // A missing tile is reported above and gives an empty target, so the null pointer is never
        // dereferenced.
        return found ? dockTileDropTarget(env, *found, length, false) : ui::DropTarget{};
    }
    // The Trash tile as the bar makes it.
    ui::DropTarget trashTile() {
        return dockTileDropTarget(
            env, DizeDoem{"trash", DizeDoem::Kind::trash, model->trashURL, "Trash", true, nullptr}, 64, false);
    }
    // The active profile's apps (the Finder aside) and folders, in order.
    std::vector<std::string> apps() {
        // Combined folders appear as tokens starting with "folder:". Other entries are skipped, so
        // size checks in the tests count just apps and folders.
        std::vector<std::string> list;
        for (const auto& entry : entries())
            if ((entry.ends_with(".app") && !entry.ends_with("/Finder.app")) || entry.starts_with("folder:"))
                list.push_back(entry);
        return list;
    }
    // A drag from outside, moved over the target and dropped: what the drop answered.
    bool dropOutside(const ui::DropTarget& target, const ui::DropInfo& info) {
        if (target.validate && !target.validate(info))
            return false;
        if (target.entered)
            target.entered(info);
        // Gives a decision begun by entered() time to arrive, so that updated() can answer with
        // it. Without this a refusal that is worked out later would still look undecided.
        settle();
        if (target.updated && target.updated(info) == ui::DropOperation::forbidden) {
            if (target.exited)
                target.exited(info);
            return false;
        }
        // A successful drop doesn't call exited(), so perform() has to clean up after the hover
        // itself.
        return target.perform(info);
    }
};

TEST_F(DockDropDelegateTests, DraggingPastEightyPercentReordersOnceAndTheDropOnlyEndsTheDrag) {
    const std::string a = makeApp("A"), b = makeApp("B"), c = makeApp("C");
    setEntries({a, b, c});
    start();
    const auto payload = beginDockDrag(env, a, model->icon(*item(a)), {64, 64});
    EXPECT_EQ(payload.type, DockDragTypes::plainText);
    EXPECT_EQ(payload.items, std::vector<std::string>{a});
    EXPECT_EQ(model->draggingID.get(), a);
    EXPECT_EQ(ghostsShown, 1);

    const auto overB = tile(b);
    overB.entered(dockDrag(a, 40)); // the middle aims at a folder
    EXPECT_EQ(overB.updated(dockDrag(a, 50)), ui::DropOperation::move);
    EXPECT_EQ(apps(), (std::vector<std::string>{a, b, c}));
    // The tile is 64 long, so 80 % lies at 51.2. The step at 50 is 78 % and leaves the order
    // alone; 52 is past the mark and moves A behind B.
    overB.updated(dockDrag(a, 52)); // 81 %
    EXPECT_EQ(apps(), (std::vector<std::string>{b, a, c}));

    buttonHeld = false;
    // After the reorder the dragged tile itself lies under the pointer, so the drop lands on A. It
    // must end the drag without moving anything again.
    EXPECT_TRUE(tile(a).perform(dockDrag(a, 10)));
    EXPECT_FALSE(model->draggingID.get());
    EXPECT_EQ(ghostsEnded, 1);
    settle(1);
    EXPECT_EQ(ghostsEnded, 1) << "the watchdog finds the drag already ended";
    EXPECT_EQ(apps(), (std::vector<std::string>{b, a, c}));
}

TEST_F(DockDropDelegateTests, StayingInTheMiddleArmsAFolderAndTheDropCombines) {
    const std::string a = makeApp("A"), b = makeApp("B");
    setEntries({a, b});
    start();
    beginDockDrag(env, a, nullptr, {});
    EXPECT_EQ(ghostsShown, 0) << "no ghost image, no ghost panel";
    const auto overB = tile(b);
    overB.entered(dockDrag(a, 32));
    // Time spent over the middle, 32 of 64, is what arms the folder; entering alone is not enough,
    // so the clock has to run before the target is checked.
    settle(0.6);
    EXPECT_EQ(model->folderTargetID.get(), b);
    EXPECT_TRUE(overB.perform(dockDrag(a, 32)));
    settle();
    // The two apps have become one folder entry, which is why a single entry is left.
    ASSERT_EQ(apps().size(), 1u);
    EXPECT_TRUE(apps()[0].starts_with("folder:"));
    EXPECT_FALSE(model->draggingID.get());
    EXPECT_FALSE(model->folderTarget.armed);
}

TEST_F(DockDropDelegateTests, ATileDroppedOnTheTrashLeavesTheDock) {
    const std::string a = makeApp("A"), b = makeApp("B");
    setEntries({a, b});
    start();
    beginDockDrag(env, a, nullptr, {});
    const auto trash = trashTile();
    EXPECT_TRUE(trash.validate(dockDrag(a, 32)));
    trash.entered(dockDrag(a, 32));
    EXPECT_EQ(apps(), (std::vector<std::string>{a, b})) << "the Trash never takes part in reordering";
    // The button still counts as held here, so it is the drop, not the watchdog, that clears the
    // dragged tile.
    EXPECT_TRUE(trash.perform(dockDrag(a, 32)));
    settle();
    EXPECT_EQ(apps(), std::vector<std::string>{b});
    EXPECT_FALSE(model->draggingID.get());
}

TEST_F(DockDropDelegateTests, TheWatchdogGivesTheTileBackAFifteenthOfASecondAfterRelease) {
    const std::string a = makeApp("A");
    setEntries({a});
    start();
    beginDockDrag(env, a, model->icon(*item(a)), {64, 64});
    settle(2.025); // between two looks at the buttons
    EXPECT_EQ(model->draggingID.get(), a) << "held: the drag goes on";
    buttonHeld = false;
    settle(0.165); // the look at 2.05 s sees the release
    EXPECT_EQ(model->draggingID.get(), a);
    // The clock goes from 2.19 s to 2.21 s. Measured from the look at 2.05 s that saw the release,
    // the drag thus ends between 0.14 s and 0.16 s later. The wait leaves a drop that arrives just
    // after the release time to be handled first.
    settle(0.02);
    EXPECT_FALSE(model->draggingID.get());
    EXPECT_EQ(ghostsEnded, 1);
    EXPECT_EQ(apps(), std::vector<std::string>{a});
}

TEST_F(DockDropDelegateTests, FilesDroppedOnAnAppReachItAsSeparateArgumentsInDragOrder) {
    const std::string record = home + "/arguments";
    const std::string editor = makeApp("Editor");
    write(editor + "/Contents/MacOS/run",
          "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record + "'; done\nexec sleep 30\n", 0755);
    // Names a shell would take apart or run.
    const std::vector<std::string> names{"b notes.txt", "a;touch pwned.txt", "$(touch pwned2).txt", "c'q.txt"};
    std::vector<std::string> paths;
    for (const auto& name : names) {
        paths.push_back(home + "/Desktop/" + name);
        write(paths.back(), "x");
    }
    setEntries({editor});
    start();
    // Command and Option force the drop, so the outcome doesn't hang on which file types the app
    // declares.
    EXPECT_TRUE(dropOutside(tile(editor), files(paths, ui::KeyModifier::command | ui::KeyModifier::option)));
    settle();
    // The app is a real process writing in its own time. Four line ends mean that all four
    // arguments are complete; reading earlier could catch part of the list.
    ASSERT_TRUE(waitUntil([&] {
        auto text = FileSystem::readFile(record);
        return text && std::count(text->begin(), text->end(), '\n') == 4;
    }));
    std::string expected;
    for (const auto& path : paths)
        expected += path + "\n";
    // Comparing the whole text checks order and separation together: had "b notes.txt" been split
    // at its space, it would fill two lines.
    EXPECT_EQ(*FileSystem::readFile(record), expected);
    // These files would exist if a shell had run the touch commands hidden in the names.
    EXPECT_FALSE(FileSystem::exists(home + "/Desktop/pwned.txt"));
    EXPECT_FALSE(FileSystem::exists(editor + "/Contents/MacOS/pwned.txt"));
    EXPECT_FALSE(FileSystem::exists(editor + "/Contents/MacOS/pwned2.txt"));
}

TEST_F(DockDropDelegateTests, ARefusedFileDragIsForbiddenUnlessCommandAndOptionAreHeld) {
    const std::string editor = makeApp("Editor");
    write(home + "/photo.png", "p"); // the editor declares only text files
    setEntries({editor});
    start();
    const auto target = tile(editor);
    const auto drag = files({home + "/photo.png"});
    target.entered(drag);
    // Until the app's document types have been read, the drag is shown as a copy rather than
    // refused.
    EXPECT_EQ(target.updated(drag), ui::DropOperation::copy) << "undecided";
    finishBackground();
    EXPECT_EQ(model->fileDropAccepted(*item(editor)), false);
    EXPECT_EQ(target.updated(drag), ui::DropOperation::forbidden);
    EXPECT_FALSE(target.perform(drag));
    // The keys are read from each event, so the same target changes its answer when they are
    // pressed during the drag.
    EXPECT_EQ(target.updated(files({home + "/photo.png"}, ui::KeyModifier::command | ui::KeyModifier::option)),
              ui::DropOperation::copy);
    EXPECT_FALSE(target.validate(ui::DropInfo{{DockDragTypes::plainText, {"hello"}}, {}, {}, false}))
        << "text from another program is no drop";
}

TEST_F(DockDropDelegateTests, FilesDroppedOnAFinderFolderGoIntoItInDragOrder) {
    EXPECT_TRUE(FileSystem::createDirectories(home + "/Inbox"));
    write(home + "/Desktop/Report.pdf", "r");
    write(home + "/Desktop/Notes.txt", "n");
    start();
    model->addFinderFolder(home + "/Inbox", std::nullopt);
    settle();
    // The tile is found by the entry's token, not by the folder's path.
    const std::string token = *model->dockEntry(home + "/Inbox");
    std::vector<std::string> order; // written on the background queue, read after it finished
    // The hook gets the destination path before each file is put in place, so the list shows the
    // order of the work, which the folder's final contents could not.
    DockModel::setBeforePutForTesting([&](const std::string& target) { order.push_back(target); });
    EXPECT_TRUE(dropOutside(tile(token), files({home + "/Desktop/Report.pdf", home + "/Desktop/Notes.txt"})));
    finishBackground();
    EXPECT_EQ(order, (std::vector<std::string>{home + "/Inbox/Report.pdf", home + "/Inbox/Notes.txt"}));
    EXPECT_EQ(*FileSystem::readFile(home + "/Inbox/Notes.txt"), "n");
}

TEST_F(DockDropDelegateTests, AnAppFolderTakesOnlyTheDroppedApps) {
    const std::string a = makeApp("A"), b = makeApp("B"), c = makeApp("C");
    write(home + "/readme.txt", "r");
    setEntries({a, b});
    start();
    // Makes the folder directly through the model, without playing a drag. It takes the place of
    // both apps, so its token is the first entry.
    model->combine(a, b);
    settle();
    const std::string token = apps()[0];
    // The folder refuses anything but apps unless Command and Option force the drop.
    EXPECT_FALSE(dropOutside(tile(token), files({home + "/readme.txt", c})));
    EXPECT_TRUE(
        dropOutside(tile(token), files({home + "/readme.txt", c}, ui::KeyModifier::command | ui::KeyModifier::option)));
    finishBackground();
    const auto folder = DockFolderStore::shared().folder(token);
    ASSERT_TRUE(folder && folder->apps());
    // A, B and the dropped C make three. Forcing the drop gets it past the refusal, but the text
    // file is still not taken in.
    EXPECT_EQ(folder->apps()->size(), 3u);
}

TEST_F(DockDropDelegateTests, FilesDroppedOnTheTrashMoveThere) {
    // Set explicitly because the checks below expect the file to turn up in the trash directory.
    defaults->set("trashShredding", false);
    write(home + "/Desktop/old.txt", "o");
    start();
    const int drops = model->trashDrops.get();
    EXPECT_TRUE(dropOutside(trashTile(), files({home + "/Desktop/old.txt"})));
    finishBackground();
    EXPECT_FALSE(FileSystem::exists(home + "/Desktop/old.txt"));
    EXPECT_TRUE(FileSystem::exists(SystemPaths::trash() + "/old.txt"));
    EXPECT_EQ(model->trashDrops.get(), drops + 1) << "one gulp";
}

TEST_F(DockDropDelegateTests, AppsDroppedOnTheBarArePinnedInDragOrderAndFoldersKept) {
    const std::string x = makeApp("X"), y = makeApp("Y"), z = makeApp("Z");
    EXPECT_TRUE(FileSystem::createDirectories(home + "/Projects"));
    write(home + "/plain.txt", "t");
    setEntries({});
    start();
    const auto bar = dockBarDropTarget(env);
    EXPECT_EQ(bar.updated(files({})), ui::DropOperation::copy);
    // A mixed drag: the plain file and the folder stand between the apps, so the order check also
    // shows that they don't disturb the apps around them.
    EXPECT_TRUE(dropOutside(bar, files({z, home + "/plain.txt", x, home + "/Projects", y})));
    finishBackground();
    // Keeps just the three apps, since other entries may stand among them; the folder and the
    // plain file are checked separately.
    std::vector<std::string> dropped;
    for (const auto& entry : entries())
        if (entry == x || entry == y || entry == z)
            dropped.push_back(entry);
    EXPECT_EQ(dropped, (std::vector<std::string>{z, x, y}));
    EXPECT_TRUE(model->dockEntry(home + "/Projects"));
    EXPECT_FALSE(model->dockEntry(home + "/plain.txt"));
}

TEST_F(DockDropDelegateTests, LauncherFoldersCountOnlyFromInsideAndOnlyWhenKnown) {
    const std::string a = makeApp("A"), b = makeApp("B"), c = makeApp("C");
    setEntries({a});
    start();
    LauncherFolder folder{UUID::random(), "Work", {b, c}, std::nullopt};
    // The closure refers to the local folder and returns a fresh list at each call, so the folder
    // must outlive its use by the environment.
    env.launcherFolders = [&] { return std::vector<LauncherFolder>{folder}; };
    const auto target = tile(a);
    ui::DropInfo outside{{DockDragTypes::launcherFolder, {folder.token()}}, {32, 32}, {}, false};
    EXPECT_FALSE(target.validate(outside)) << "another program cannot hand us a launcher folder";
    ui::DropInfo inside = outside;
    inside.fromScene = true;
    // Three tokens, of which one names a folder the environment knows. The random one and the
    // malformed one are skipped without spoiling the drop, so the dock grows by exactly one entry.
    inside.payload.items = {"lfolder:" + UUID::random().uuidString(), folder.token(), "nonsense"};
    EXPECT_TRUE(dropOutside(target, inside));
    settle();
    ASSERT_EQ(apps().size(), 2u);
    EXPECT_EQ(apps()[0], a);
    EXPECT_TRUE(apps()[1].starts_with("folder:")) << "right after the tile it was dropped on";
}

TEST_F(DockDropDelegateTests, ShelfCardsTakeFilesAndOtherCardsOnlyDockDrags) {
    start();
    WidgetConfiguration shelf, clock;
    shelf.kind = DockWidgetKind::shelf;
    clock.kind = DockWidgetKind::clock;
    // Keeps each call in order, so a missing or repeated change of the highlight would show.
    std::vector<bool> targeted;
    std::vector<std::string> added;
    env.shelfTargeted = [&](bool on) { targeted.push_back(on); };
    env.shelfAdd = [&](const std::vector<std::string>& urls) { added = urls; };
    write(home + "/one.txt", "1");
    write(home + "/two.txt", "2");
    const auto card = dockWidgetDropTarget(env, clock);
    // A clock card turns files away at validate, before any hover begins.
    EXPECT_FALSE(card.validate(files({home + "/one.txt"})));
    const auto shelfCard = dockWidgetDropTarget(env, shelf);
    EXPECT_TRUE(dropOutside(shelfCard, files({home + "/two.txt", home + "/one.txt"})));
    settle();
    EXPECT_EQ(added, (std::vector<std::string>{home + "/two.txt", home + "/one.txt"}));
    // Entering switches the highlight on. The false must come from the drop, as dropOutside()
    // doesn't call exited() when a drop succeeds.
    EXPECT_EQ(targeted, (std::vector<bool>{true, false}));
}

} // namespace harbex::testing
