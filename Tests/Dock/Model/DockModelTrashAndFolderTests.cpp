/*
 * Exercises the dock model's trash and its two kinds of folder tile, app folders and Finder
 * folders, against real files under a temporary home. A typical test lays out files and entries,
 * starts the model, calls one of its operations, and then checks the disk, the pinned entries and
 * the folder store. File moves and drop checks run partly in the background, so those tests call
 * finishBackground() before they look at the outcome. App folders live in two places, a token in
 * each profile's entries and a record in the shared store, and several tests check that the two
 * stay in step.
 */
#include "DockModelTestWorld.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/SystemPaths.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace harbex::testing {

class DockModelTrashTests : public DockModelWorld {
protected:
    std::string trash() { return SystemPaths::trash(); }
    // Work queued on this turn, its background part, and its answer.
    void finishBackground() {
        settle();
        model->waitForBackgroundWorkForTesting();
        // The background part hands its answer back through the main queue, so without this second
        // turn the expectations would read the state from before the answer.
        settle();
    }
};

TEST_F(DockModelTrashTests, CountingLeavesOutTheFinderFileAndSeesArrivals) {
    write(trash() + "/.DS_Store", "x");
    start();
    EXPECT_EQ(DockModel::trashItemCount(trash()), 0);
    EXPECT_FALSE(model->trashIsFull.get());
    // A missing folder gives an empty optional, not a count of 0. An optional holding 0 would
    // convert to true and fail this line.
    EXPECT_FALSE(DockModel::trashItemCount(home + "/missing"));

    write(trash() + "/old.txt", "x"); // put there by another program
    // This is virtual time: ten seconds on the manual clock let the model notice the new file
    // without a real wait.
    settle(10);
    EXPECT_TRUE(model->trashIsFull.get());
    EXPECT_EQ(model->trashDrops.get(), 1);
}

TEST_F(DockModelTrashTests, DroppedFilesMoveWithTheirNamesKeptApart) {
    // Shredding is turned off so that the trash can show as full at once. With it on, that waits
    // for the animation, as the next test shows.
    defaults->set("trashShredding", false);
    write(trash() + "/Report.pdf", "old");
    write(home + "/Desktop/Report.pdf", "new");
    start();
    model->moveToTrash({home + "/Desktop/Report.pdf"});
    EXPECT_TRUE(model->trashIsFull.get()); // shown full before the move completes
    finishBackground();
    EXPECT_FALSE(FileSystem::exists(home + "/Desktop/Report.pdf"));
    // Both reports are in the trash: the old one keeps Report.pdf, checked below, so the dropped
    // one must have been given another name.
    EXPECT_EQ(DockModel::trashItemCount(trash()), 2);
    EXPECT_EQ(*FileSystem::readFile(trash() + "/Report.pdf"), "old");
    EXPECT_EQ(model->trash.movesInFlight, 0);
}

TEST_F(DockModelTrashTests, AShreddingDropPublishesOnlyAfterTheAnimation) {
    write(home + "/Desktop/a.txt", "a");
    start();
    std::vector<TrashShred> shreds;
    auto subscription = model->trashShreds.connect([&](const TrashShred& s) { shreds.push_back(s); });
    // The second path does not exist, so two paths go in and the shred below reports a count of 1.
    // The shred is published during the call itself, before any queued work has run.
    model->moveToTrash({home + "/Desktop/a.txt", home + "/Desktop/gone.txt"});
    ASSERT_EQ(shreds.size(), 1u);
    EXPECT_EQ(shreds[0].count, 1); // only deletable files
    EXPECT_TRUE(model->shredding.get());
    finishBackground();
    EXPECT_FALSE(model->trashIsFull.get()); // the animation still plays
    model->shredding = false;               // the panel controller ends it
    model->refreshTrash();
    EXPECT_TRUE(model->trashIsFull.get());

    // Nothing in this drop can be deleted, so the model beeps. The count of exactly 1 also shows
    // that the earlier drop, with one good path and one missing, made no sound.
    model->moveToTrash({home + "/nothing-here"});
    EXPECT_EQ(beeps, 1);
}

TEST_F(DockModelTrashTests, AnotherVolumesTrashIsCountedAndWatchedUntilTheVolumeGoes) {
    // A second volume: the shared-memory file system, when it is not the home's.
    struct stat shm {
    }, ours{};
    // The test needs a writable folder on a different device from the home folder, since the
    // device number is what tells two volumes apart. Where there is none it is skipped rather than
    // failed.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(home.c_str(), &ours) != 0 || shm.st_dev == ours.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second volume to write on";
    const std::string volume = "/dev/shm";
    // /dev/shm is shared by the whole machine, so the process id keeps this file apart from that
    // of another test run.
    const std::string name = "harbex-dock-" + std::to_string(::getpid()) + ".log";
    const std::string ownTrash = volume + "/.Trash-" + std::to_string(::getuid());
    // Remembers whether the user already had a trash on this volume, so that the cleanup at the
    // end removes the folder only if this test caused it to be made.
    const bool hadTrash = FileSystem::exists(ownTrash);
    defaults->set("trashShredding", false);
    write(volume + "/" + name, "x");
    start();
    EXPECT_EQ(model->trash.watcher.watchedPaths(), std::vector<std::string>{trash()});

    model->moveToTrash({volume + "/" + name});
    finishBackground();
    const std::string volumeTrash = ownTrash + "/files";
    EXPECT_TRUE(FileSystem::exists(volumeTrash + "/" + name));
    // The home trash exists and is empty, which gives 0. The fallback of -1 would make a missing
    // folder fail here instead of passing as empty.
    EXPECT_EQ(DockModel::trashItemCount(trash()).value_or(-1), 0);
    EXPECT_TRUE(model->trashIsFull.get()); // counted from the volume's own Trash
    EXPECT_EQ(model->trash.watcher.watchedPaths(), (std::vector<std::string>{trash(), volumeTrash}));

    // Only the notification is simulated. /dev/shm stays mounted, so the trashed file and its
    // .trashinfo record are still there and must be removed by hand below.
    workspace->postDidUnmount(volume);
    settle();
    EXPECT_EQ(model->trash.watcher.watchedPaths(), std::vector<std::string>{trash()});
    EXPECT_FALSE(model->trashIsFull.get());
    EXPECT_TRUE(FileSystem::removeItem(volumeTrash + "/" + name));
    EXPECT_TRUE(FileSystem::removeItem(ownTrash + "/info/" + name + ".trashinfo"));
    if (!hadTrash) {
        EXPECT_TRUE(FileSystem::removeItem(ownTrash));
    }
}

TEST_F(DockModelTrashTests, ASimulatedVolumeOnTheHomeDiskUsesTheHomeTrash) {
    defaults->set("trashShredding", false);
    // The simulated volume is a folder on the same disk as the home, so a plain move into the home
    // trash works and no second trash folder is recorded.
    auto volume = workspace->mountVolume("Backup");
    ASSERT_TRUE(volume);
    write(*volume + "/old.log", "x");
    start();
    model->moveToTrash({*volume + "/old.log"});
    finishBackground();
    EXPECT_TRUE(FileSystem::exists(trash() + "/old.log"))
        << "the desktop's trash never crosses volumes, nor needs to here";
    EXPECT_TRUE(model->trash.otherFolders.empty());
}

// Runs four attempts on the same file: automation denied, a script that cannot be made, a
// cancelled alert and a confirmed one. Only the last may empty the trash, so each earlier step
// checks that it is still full.
TEST_F(DockModelTrashTests, EmptyingGoesThroughTheFinderAndFailuresChangeNothing) {
    write(trash() + "/a.txt", "a");
    start();
    ASSERT_TRUE(model->trashIsFull.get());

    SimulatedWorld::shared().setAutomation("com.apple.finder", PermissionStatus::denied);
    model->emptyTrash();
    finishBackground();
    EXPECT_TRUE(model->trashIsFull.get());

    SimulatedWorld::shared().setAutomation("com.apple.finder", PermissionStatus::allowed);
    FinderScript::setCompilerForTesting(
        [](const std::string&) -> Expected<FinderScript> { return makeError("no script"); });
    model->emptyTrash();
    finishBackground();
    EXPECT_TRUE(model->trashIsFull.get()); // a script that cannot be made emptied nothing
    EXPECT_EQ(DockModel::trashItemCount(trash()), 1);

    FinderScript::setCompilerForTesting(nullptr);
    // Casting to a reference throws if the alerts are not the scripted ones, so this depends on
    // the test doubles that SetUp installs.
    auto& alerts = dynamic_cast<ui::ScriptedAlertPresenter&>(ui::Services::shared().alerts());
    // The first value is the index of the button pressed. The buttons are "Empty Trash" and
    // "Cancel", so 1 cancels.
    alerts.enqueue({1, false}); // Cancel
    model->emptyTrash();
    finishBackground();
    EXPECT_TRUE(model->trashIsFull.get());

    // No answer is queued this time, and the scripted alert then lets the emptying go ahead.
    model->emptyTrash();
    finishBackground();
    EXPECT_FALSE(model->trashIsFull.get());
    EXPECT_EQ(DockModel::trashItemCount(trash()), 0);
    EXPECT_EQ(alerts.shown().back().buttons, (std::vector<std::string>{"Empty Trash", "Cancel"}));
}

class DockModelFolderTests : public DockModelTrashTests {
protected:
    std::string tokenOf(const UUID& id) { return DockEntry::folder(id); }

    // Ties a folder's token to the second profile that lists it, for the tests on when a folder
    // record may be deleted.
    struct SharedFolder {
        std::string token;
        UUID copy; // the profile copy that lists the folder too
    };
    // Two apps combined into a folder, then the profile duplicated.
    std::optional<SharedFolder> folderListedByACopy(const std::string& a, const std::string& b) {
        setEntries({a, b});
        start();
        model->combine(a, b);
        // The two apps were the first entries and the folder takes their place, so its token is at
        // index 0.
        const std::string token = entries()[0];
        auto& profiles = DockProfileStore::shared();
        // Duplicating after the combine is what makes the copy list the same token. The original
        // profile stays active, so a test must switch to the copy to act on it.
        auto copy = profiles.duplicate(profiles.activeID.get());
        if (!copy)
            return std::nullopt;
        return SharedFolder{token, copy->id};
    }
};

TEST_F(DockModelFolderTests, FileDropsAreDecidedPerTile) {
    const std::string editor = makeApp("Editor");
    write(home + "/notes.txt", "n");
    EXPECT_TRUE(FileSystem::createDirectories(home + "/Photos"));
    setEntries({editor});
    start();
    // A copy, because the pointer from item() leads into the model's list, which may change while
    // the drags below are processed.
    const DizeDoem editorTile = *item(editor);
    // This tile and the next two are built by hand and never put on the bar. The drop decision
    // needs only the tile that is passed in.
    const DizeDoem trashTile{"trash", DizeDoem::Kind::trash, trash(), "Trash", true, nullptr};
    const DizeDoem finderTile{
        DockProfile::finderPath(), DizeDoem::Kind::app, DockProfile::finderPath(), "Finder", true, nullptr};
    const DizeDoem appFolder{
        "folder:" + UUID::random().uuidString(), DizeDoem::Kind::folder, "/", "Apps", true, nullptr};

    struct Case {
        DizeDoem tile;
        std::vector<std::string> files;
        bool accepted;
    };
    // The editor takes notes.txt because its bundle claims txt, but not a folder. The trash and
    // the Finder take the folder. An app folder takes apps only, so one text file among them
    // refuses the whole drop, while the same app listed twice is accepted.
    const std::vector<Case> cases{
        {editorTile, {home + "/notes.txt"}, true},
        {editorTile, {home + "/Photos"}, false},
        {trashTile, {home + "/Photos"}, true},
        {finderTile, {home + "/Photos"}, true},
        {appFolder, {editor, home + "/notes.txt"}, false},
        {appFolder, {editor, editor}, true},
    };
    for (const auto& c : cases) {
        model->fileDragEntered(c.tile, c.files);
        // The answer has three states: empty while the check is still running, then true or false.
        // That is why the value is read only after the background work is done.
        EXPECT_FALSE(model->fileDropAccepted(c.tile)) << c.tile.id;
        finishBackground();
        ASSERT_TRUE(model->fileDropAccepted(c.tile)) << c.tile.id;
        EXPECT_EQ(*model->fileDropAccepted(c.tile), c.accepted) << c.tile.id;
        EXPECT_EQ(model->fileDropTargetID.get() == std::optional<std::string>(c.tile.id), c.accepted) << c.tile.id;
        model->fileDragExited(c.tile);
        EXPECT_FALSE(model->fileDropTargetID.get());
    }
    // The answer is kept under the app path and the file path joined by a bar, so the pair checked
    // in the first case has an entry here.
    EXPECT_EQ(model->fileDrops.openability.count(editor + "|" + home + "/notes.txt"), 1u);
}

TEST_F(DockModelFolderTests, FinderFoldersAreAddedOnceAndLocatedAfterAMove) {
    EXPECT_TRUE(FileSystem::createDirectories(home + "/Projects"));
    start();
    model->addFinderFolder(home + "/Projects", std::nullopt);
    // The second call must leave the Dock as it is and post one notice, which is the only one
    // counted below.
    model->addFinderFolder(home + "/Projects", std::nullopt);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "“Projects” is already in the Dock");
    auto folders = model->appFolders();
    EXPECT_TRUE(folders.empty());
    auto token = model->dockEntry(home + "/Projects");
    ASSERT_TRUE(token);
    settle();
    ASSERT_NE(item(*token), nullptr);
    EXPECT_EQ(item(*token)->name, "Projects");

    // The folder is moved behind the model's back, so its stored path no longer exists. Locating
    // it keeps the token and replaces the path, and the tile takes its name from the new folder.
    EXPECT_TRUE(FileSystem::moveItem(home + "/Projects", home + "/Archive"));
    auto& panels = dynamic_cast<ui::ScriptedFilePanelPresenter&>(ui::Services::shared().filePanels());
    panels.enqueueOpen({home + "/Archive"});
    model->locateFinderFolder(*token);
    EXPECT_EQ(panels.openRequests().back().prompt, "Use This Folder");
    EXPECT_EQ(DockFolderStore::shared().folder(*token)->finder()->path, home + "/Archive");
    EXPECT_EQ(item(*token)->name, "Archive");
    // The menu title says "Remove" because the model now finds the folder under its new path.
    EXPECT_EQ(model->keepInDizeDoem(home + "/Archive").title, "Remove from Dock");
}

TEST_F(DockModelFolderTests, AppFoldersCombineTakeOutReorderRenameAndUngroup) {
    const std::string a = makeApp("A", "public.app-category.developer-tools");
    const std::string b = makeApp("B", "public.app-category.developer-tools");
    const std::string c = makeApp("C");
    setEntries({a, b, c});
    start();
    std::vector<std::string> opened;
    model->onOpenFolder = [&](const DizeDoem& folder) { opened.push_back(folder.id); };

    // Dropping a onto b puts the target first, which gives the order b, a with b as the anchor.
    // The name "Developer Tools" comes from the category both apps share.
    model->combine(a, b);
    auto list = entries();
    ASSERT_TRUE(list[0].starts_with("folder:"));
    const std::string token = list[0];
    EXPECT_EQ(entryCount(a), 0);
    auto folder = *DockFolderStore::shared().folder(token);
    EXPECT_EQ(folder.name, "Developer Tools");
    EXPECT_EQ(*folder.apps(), (std::vector<std::string>{b, a}));
    EXPECT_EQ(folder.anchor, b);
    // The new folder's popup opens after a short delay, so the clock has to move on before
    // onOpenFolder has been called.
    settle(0.35);
    EXPECT_EQ(opened, std::vector<std::string>{token});

    model->combine(c, token);
    EXPECT_EQ(DockFolderStore::shared().folder(token)->apps()->size(), 3u);
    model->reorder({c, b, a}, token);
    // The name is trimmed to "Games". The next call trims to nothing, so it is ignored and the old
    // name stays.
    model->renameFolder(token, "  Games \n");
    EXPECT_EQ(DockFolderStore::shared().folder(token)->name, "Games");
    model->renameFolder(token, "   ");
    EXPECT_EQ(DockFolderStore::shared().folder(token)->name, "Games");

    model->takeOut(a, token); // three apps: the folder stays, a follows it
    list = entries();
    EXPECT_EQ(list[0], token);
    EXPECT_EQ(list[1], a);
    EXPECT_EQ(*DockFolderStore::shared().folder(token)->apps(), (std::vector<std::string>{c, b}));

    // Taking c out would leave b alone, so the folder is dissolved. Its place is taken by c, the
    // app taken out, followed by b, and the record is deleted because no other profile lists it.
    model->takeOut(c, token); // two apps: it dissolves
    list = entries();
    EXPECT_EQ(list[0], c);
    EXPECT_EQ(list[1], b);
    EXPECT_FALSE(DockFolderStore::shared().folder(token));
}

TEST_F(DockModelFolderTests, UngroupingKeepsTheRecordWhileAnotherProfileListsIt) {
    const std::string a = makeApp("A");
    const std::string b = makeApp("B");
    const auto shared = folderListedByACopy(a, b);
    ASSERT_TRUE(shared);
    const std::string& token = shared->token;

    model->ungroupFolder(token);
    // The apps return in folder order, b before a. The Finder's path closes the list although
    // setEntries was not given it.
    EXPECT_EQ(entries(), (std::vector<std::string>{b, a, DockProfile::finderPath()}));
    EXPECT_TRUE(DockFolderStore::shared().folder(token)); // the copy still shows it

    // The copy is now the last profile that lists the token, so ungrouping there must delete the
    // record as well.
    model->switchProfile(shared->copy, false);
    model->ungroupFolder(token);
    EXPECT_FALSE(DockFolderStore::shared().folder(token));
}

TEST_F(DockModelFolderTests, DissolvingKeepsTheRecordWhileAnotherProfileListsIt) {
    const std::string a = makeApp("A");
    const std::string b = makeApp("B");
    const auto shared = folderListedByACopy(a, b);
    ASSERT_TRUE(shared);
    const std::string& token = shared->token;

    // The app taken out comes first and the remaining one after it, which gives a, b and not the
    // folder order b, a.
    model->takeOut(a, token); // two apps: the folder dissolves in this profile
    EXPECT_EQ(entries(), (std::vector<std::string>{a, b, DockProfile::finderPath()}));
    EXPECT_TRUE(DockFolderStore::shared().folder(token)); // the copy still shows it

    model->switchProfile(shared->copy, false);
    model->takeOut(b, token);
    EXPECT_FALSE(DockFolderStore::shared().folder(token));
}

TEST_F(DockModelFolderTests, PutNeverReplacesAFileThatAppearsMeanwhile) {
    EXPECT_TRUE(FileSystem::createDirectories(home + "/Inbox"));
    write(home + "/Desktop/Report.pdf", "dropped");
    start();
    model->addFinderFolder(home + "/Inbox", std::nullopt);
    const std::string token = *model->dockEntry(home + "/Inbox");
    std::vector<std::string> chosen; // written on the background queue, read after it finished
    // The hook runs after a name has been chosen and before the file is put there. Creating
    // Report.pdf at that moment forces a second choice, Report 2.pdf, and both names end up in
    // chosen. It captures a local by reference, so TearDown must clear it.
    DockModel::setBeforePutForTesting([&](const std::string& target) {
        chosen.push_back(target);
        if (chosen.size() == 1) {
            EXPECT_TRUE(FileSystem::writeAtomically(target, "appeared", 0644)); // another program takes the name
        }
    });

    model->put({home + "/Desktop/Report.pdf"}, token);
    finishBackground();
    EXPECT_EQ(chosen, (std::vector<std::string>{home + "/Inbox/Report.pdf", home + "/Inbox/Report 2.pdf"}));
    EXPECT_EQ(*FileSystem::readFile(home + "/Inbox/Report.pdf"), "appeared");
    EXPECT_EQ(*FileSystem::readFile(home + "/Inbox/Report 2.pdf"), "dropped");
    EXPECT_FALSE(FileSystem::exists(home + "/Desktop/Report.pdf"));
}

TEST_F(DockModelFolderTests, PutFindsAFreeNameAndSkipsItemsAlreadyThere) {
    EXPECT_TRUE(FileSystem::createDirectories(home + "/Inbox"));
    write(home + "/Inbox/Report.pdf", "1");
    write(home + "/Inbox/Report 2.pdf", "2");
    write(home + "/Desktop/Report.pdf", "3");
    write(home + "/Desktop/Notes", "4");
    start();
    model->addFinderFolder(home + "/Inbox", std::nullopt);
    const std::string token = *model->dockEntry(home + "/Inbox");

    // Report.pdf and Report 2.pdf are taken, so the first item becomes Report 3.pdf. Notes is free
    // and keeps its name. The third item is already in the Inbox and stays as it is, without a
    // numbered copy.
    model->put({home + "/Desktop/Report.pdf", home + "/Desktop/Notes", home + "/Inbox/Report.pdf"}, token);
    finishBackground();
    EXPECT_EQ(*FileSystem::readFile(home + "/Inbox/Report 3.pdf"), "3");
    EXPECT_EQ(*FileSystem::readFile(home + "/Inbox/Report.pdf"), "1");
    EXPECT_EQ(*FileSystem::readFile(home + "/Inbox/Notes"), "4");
    EXPECT_FALSE(FileSystem::exists(home + "/Desktop/Report.pdf"));
    // Notes has just been put there and has no extension, so the number goes at the end of the
    // name.
    EXPECT_EQ(DockModel::freeName("Notes", home + "/Inbox"), home + "/Inbox/Notes 2");

    // No folder has this token, so the model beeps. The total of 1 shows that skipping the item
    // already in place was silent.
    model->put({home + "/x"}, "folder:" + UUID::random().uuidString());
    EXPECT_EQ(beeps, 1);
}

TEST_F(DockModelFolderTests, PutCopiesIntoAFolderKeptThroughALinkToAnotherVolume) {
    std::optional<TemporaryFolder> elsewhere;
    {
        // TMPDIR points to /dev/shm only inside this block, so just this one folder is made there.
        // The optional keeps the folder alive after the variable has been restored.
        ScopedEnvironment shared("TMPDIR", std::string("/dev/shm"));
        elsewhere.emplace("harbex-volume");
    }
    const std::string outside = elsewhere->folder("Outbox");
    write(home + "/Desktop/Report.pdf", "dropped");
    if (FileSystem::fileInfo(outside)->device == FileSystem::fileInfo(home + "/Desktop/Report.pdf")->device)
        GTEST_SKIP() << "/dev/shm is on the same volume as the home folder here";
    // The link lies in the home folder but leads to another device, where a plain rename cannot
    // move a file. The path alone does not show this, so the drop works only if the contents are
    // copied.
    ASSERT_EQ(::symlink(outside.c_str(), (home + "/Outbox").c_str()), 0);
    start();
    model->addFinderFolder(home + "/Outbox", std::nullopt);
    const std::string token = *model->dockEntry(home + "/Outbox");

    model->put({home + "/Desktop/Report.pdf"}, token);
    finishBackground();
    EXPECT_EQ(FileSystem::readFile(outside + "/Report.pdf").valueOr(""), "dropped");
    EXPECT_EQ(beeps, 0);
}

TEST_F(DockModelFolderTests, AFolderPictureIsCachedWithItsFirstSize) {
    const std::string a = makeApp("A");
    const std::string b = makeApp("B");
    setEntries({a, b});
    start();
    model->combine(a, b);
    auto folder = *DockFolderStore::shared().folder(entries()[0]);
    auto first = DockFolderIcon::image(folder, 64);
    // The cache ignores the size asked for: a request for 128 returns the picture first made at
    // 64. SetUp empties the cache, so the first request here is the one that fills it.
    auto second = DockFolderIcon::image(folder, 128);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->size.width, 64);
}

} // namespace harbex::testing

namespace harbex::testing {

TEST_F(DockModelFolderTests, KeepingALauncherFolderMakesOneTileAfterTheGivenEntry) {
    const std::string a = makeApp("A");
    const std::string b = makeApp("B");
    const std::string c = makeApp("C");
    setEntries({a, c});
    start();
    // app("Gone") only builds a path and writes no bundle, so this folder lists three apps of
    // which two exist on disk.
    const LauncherFolder games{UUID::random(), "Games", {b, app("Gone"), c}, std::nullopt};

    model->keepFolder(games, a);
    auto list = entries();
    ASSERT_GE(list.size(), 3u);
    // Kept after a, which is at index 0, so the new tile is at index 1.
    const std::string token = list[1];
    ASSERT_TRUE(token.starts_with("folder:"));
    auto kept = *DockFolderStore::shared().folder(token);
    EXPECT_EQ(kept.name, "Games");
    EXPECT_EQ(*kept.apps(), (std::vector<std::string>{b, c})); // apps missing on disk left out
    // The origin holds the launcher folder's id. With it the model can find the dock folder again,
    // so keeping the same launcher folder twice makes no second tile.
    EXPECT_EQ(kept.origin, games.id);
    EXPECT_FALSE(kept.anchor);
    EXPECT_EQ(model->dockFolder(games.id)->id, kept.id);
    settle(0.5);
    ASSERT_NE(item(token), nullptr); // on the bar, with no popup opened for it

    // Kept again: only the tile moves, and only when an entry is given.
    model->keepFolder(LauncherFolder{games.id, "Renamed", {a}, std::nullopt}, std::nullopt);
    EXPECT_EQ(entries(), list);
    // Now c is given, so the one existing token moves behind it. The name is still "Games", which
    // shows that the call with "Renamed" did not touch the record.
    model->keepFolder(games, c);
    list = entries();
    EXPECT_EQ(std::count(list.begin(), list.end(), token), 1);
    EXPECT_LT(std::find(list.begin(), list.end(), c), std::find(list.begin(), list.end(), token));
    EXPECT_EQ(DockFolderStore::shared().folder(token)->name, "Games");
    EXPECT_EQ(beeps, 0);

    // None of its apps on disk: a beep and nothing else.
    const auto before = entries();
    model->keepFolder(LauncherFolder{UUID::random(), "Old", {app("Gone")}, std::nullopt}, std::nullopt);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(entries(), before);

    // Locked: the refusal notice, nothing kept.
    lock(true);
    model->keepFolder(LauncherFolder{UUID::random(), "Tools", {a}, std::nullopt}, std::nullopt);
    EXPECT_EQ(entries(), before);
    // This is the first notice of the whole test, so none of the earlier steps posted one.
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(DockModelFolderTests, UngroupingPutsTheAppsBackOnlyWhenTheSettingAllows) {
    struct Case {
        std::optional<PlistValue> keep;
        bool appsComeBack;
    } cases[] = {{std::nullopt, true}, {std::string("no"), true}, {false, false}};
    for (const auto& c : cases) {
        const std::string a = makeApp("A"), b = makeApp("B"), d = makeApp("D");
        setEntries({d, a, b});
        if (!model)
            start();
        // The model and the settings live through all the cases, so the value of the case before
        // must be cleared or the unset case would not be tested.
        defaults->remove("keepItemsOnUngroup");
        if (c.keep)
            defaults->set("keepItemsOnUngroup", *c.keep);
        model->combine(a, b);
        // The entries were d, a, b, and a and b become one tile after d, so the token is at index
        // 1. Once d has joined the folder the token is first, which is why b and a return at 0 and
        // 1.
        const std::string token = entries()[1];
        ASSERT_TRUE(token.starts_with("folder:"));
        model->combine(d, token); // d joins the folder, then is pinned again on its own
        model->pin(d);
        ASSERT_EQ(entryCount(d), 1);

        model->ungroupFolder(token);
        const auto list = entries();
        EXPECT_EQ(std::count(list.begin(), list.end(), token), 0);
        EXPECT_FALSE(DockFolderStore::shared().folder(token));
        EXPECT_EQ(entryCount(d), 1); // already pinned: stays once, in its place
        EXPECT_EQ(entryCount(a), c.appsComeBack ? 1 : 0);
        EXPECT_EQ(entryCount(b), c.appsComeBack ? 1 : 0);
        if (c.appsComeBack) {
            // In folder order, where the tile was.
            EXPECT_EQ(list[0], b);
            EXPECT_EQ(list[1], a);
        }
    }
}

TEST_F(DockModelFolderTests, AFolderHasAnOpenAppWhileOneOfItsAppsRuns) {
    const std::string a = makeApp("A");
    const std::string b = makeApp("B");
    EXPECT_TRUE(FileSystem::createDirectories(home + "/Projects"));
    setEntries({a, b});
    start();
    model->combine(a, b);
    const std::string token = entries()[0];
    model->addFinderFolder(home + "/Projects", std::nullopt);
    const std::string finder = *model->dockEntry(home + "/Projects");

    EXPECT_FALSE(model->folderHasOpenApp(token));
    auto running = workspace->addSimulatedApplication(a);
    settle();
    EXPECT_TRUE(model->folderHasOpenApp(token));
    // A Finder folder holds no apps and an unknown token has no record. Both must answer false
    // even while an app is running.
    EXPECT_FALSE(model->folderHasOpenApp(finder));
    EXPECT_FALSE(model->folderHasOpenApp("folder:" + UUID::random().uuidString()));
    running->terminate();
    settle();
    EXPECT_FALSE(model->folderHasOpenApp(token));
}

} // namespace harbex::testing
