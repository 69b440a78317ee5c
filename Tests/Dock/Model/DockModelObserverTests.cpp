/*
 * Checks how the model follows changes made outside it: the macOS Dock's recents list, folders
 * that vanish from disk, icon customizations and unmounted volumes. Each test puts the outside
 * state in place, triggers the event that announces it and lets the queue run before it compares
 * tiles, icons or counts. Customizations and cached icons live in shared stores that outlast a
 * model, so the fixture clears them around each test.
 */
#include "Dock/Core/AppIconCustomizations.h"
#include "Dock/Model/AppDisplayCache.h"
#include "DockModelTestWorld.h"
#include "Platform/SystemPaths.h"

#include <gtest/gtest.h>

namespace harbex::testing {

namespace {

// A tile of the macOS Dock's recents list, as its preferences hold it.
PlistValue recentTile(const std::string& macPath) {
    PlistValue::Dictionary file{{"_CFURLString", PlistValue("file://" + macPath + "/")}};
    PlistValue::Dictionary data{{"file-data", PlistValue(std::move(file))}};
    return PlistValue(PlistValue::Dictionary{{"tile-data", PlistValue(std::move(data))}});
}

// The tile picture is drawn with `picture` in place of an icon (the views draw
// a customization's picture: DockTileImageTests).
bool showsPicture(const DockImage& image, const std::string& picture) {
    // A tile can be made of several pictures, as a folder's is, so one match is enough.
    return std::any_of(image.pictures.begin(), image.pictures.end(),
                       [&](const DockPicture& shown) { return shown.customization.picture == picture; });
}

} // namespace

// Resets the shared customizations and icon cache before each test; otherwise an icon drawn for
// one test could be served to the next under the same app path.
class DockModelObserverTests : public DockModelWorld {
protected:
    void SetUp() override {
        DockModelWorld::SetUp();
        AppIconCustomizations::resetShared();
        AppDisplayCache::forgetIcons();
    }
    void TearDown() override {
        // Undoes the setup in reverse order, before the base fixture takes down what the store may
        // still rely on.
        AppIconCustomizations::resetShared();
        DockModelWorld::TearDown();
    }

    void setRecents(const std::vector<std::string>& names) {
        PlistValue::Array tiles;
        for (const auto& name : names)
            tiles.push_back(recentTile("/Applications/" + name + ".app"));
        // Writes the preference only. The model is not told, so a test has to refresh or bring an
        // app to the front before the new list counts.
        setSystemDock("recent-apps", PlistValue(std::move(tiles)));
    }
    // The app folder that Grouped.app and Extra.app make, its token.
    std::string groupApps() {
        // Needs a started model and both apps pinned. Dropping one app on the other turns the two
        // entries into a single folder entry.
        model->combine(app("Extra"), app("Grouped"));
        return folderToken();
    }
    // Gives the first folder entry, or an empty string when the profile has none. Callers that
    // dereference the tile for it need the folder to exist.
    std::string folderToken() {
        for (const auto& entry : entries()) {
            if (entry.starts_with("folder:"))
                return entry;
        }
        return {};
    }
};

TEST_F(DockModelObserverTests, MirroringShowsTheMacDocksRecentsBeforeTheOtherRunningApps) {
    const std::string pinned = makeApp("Pinned");
    const std::string finder = DockProfile::finderPath();
    for (const char* name : {"Recent", "Later", "Running", "Grouped", "Extra"})
        makeApp(name);
    setEntries({pinned, app("Grouped"), app("Extra")});
    setRecents({"Recent", "Gone"}); // a recent app that no longer exists is left out
    start();
    const std::string folder = groupApps();
    // The apps are started in the order Running, Recent, Grouped, which is the order their tiles
    // take after the Finder when nothing else decides it.
    auto running = workspace->addSimulatedApplication(app("Running"));
    workspace->addSimulatedApplication(app("Recent"));
    workspace->addSimulatedApplication(app("Grouped"));
    settle();
    // Off: a running app that a folder of the profile holds gets no tile of its own.
    EXPECT_EQ(ids(), (std::vector<std::string>{pinned, folder, finder, app("Running"), app("Recent")}));
    EXPECT_TRUE(model->mirroredRecents.empty());

    defaults->set("mirrorMacDock", true);
    model->refresh();
    // The recents first, in the macOS Dock's order; then the other running
    // apps, the one in the folder included.
    EXPECT_EQ(ids(), (std::vector<std::string>{pinned, folder, finder, app("Recent"), app("Running"), app("Grouped")}));
    EXPECT_EQ(model->mirroredRecents, std::vector<std::string>{app("Recent")});
    // Index 3 is the first slot after the pinned app, the folder and the Finder. A recent app that
    // is running carries its process there without counting as pinned.
    EXPECT_TRUE(model->items->at(3).runningApp);
    EXPECT_FALSE(model->items->at(3).isPinned);

    // A new recents list is picked up when an app comes to the front.
    setRecents({"Later"});
    // Time alone does not make the model read the new recents list; the activation that follows
    // does.
    settle(1);
    EXPECT_EQ(model->mirroredRecents, std::vector<std::string>{app("Recent")});
    workspace->activate(running);
    settle();
    // Later is not running but still gets a tile as a recent app. Recent has left the list, so it
    // falls back among the running apps, in its place by start order.
    EXPECT_EQ(ids(), (std::vector<std::string>{pinned, folder, finder, app("Later"), app("Running"), app("Recent"),
                                               app("Grouped")}));
    EXPECT_FALSE(model->items->at(3).runningApp);
    EXPECT_FALSE(model->items->at(3).isPinned);

    // Back off: the last mirrored list is kept, and no longer shown.
    defaults->set("mirrorMacDock", false);
    model->refresh();
    EXPECT_EQ(ids(), (std::vector<std::string>{pinned, folder, finder, app("Running"), app("Recent")}));
    EXPECT_EQ(model->mirroredRecents, std::vector<std::string>{app("Later")});
}

TEST_F(DockModelObserverTests, AFinderFolderThatCannotBeReachedIsNamedUnavailable) {
    const std::string projects = home + "/Projects";
    EXPECT_TRUE(FileSystem::createDirectories(projects));
    setEntries({makeApp("Mail")});
    start();
    model->addFinderFolder(projects, std::nullopt);
    settle();
    const std::string token = folderToken();
    ASSERT_NE(item(token), nullptr);
    EXPECT_EQ(item(token)->name, "Projects");

    auto& folders = DockFolderStore::shared();
    // The folders are located in the background. The wait makes sure that the result exists, and
    // settle() then delivers it to the model; settling alone could finish before there is anything
    // to deliver.
    auto check = [&] {
        folders.checkAvailability();
        folders.waitForLocatingForTesting();
        settle();
    };
    const int revision = model->folderRevision.get();
    std::vector<bool> animated;
    // Records for each new revision whether it arrived inside an animation. The single false
    // expected below means one change, shown without animation.
    auto subscription = model->folderRevision.observeDidChange(
        [&](int) { animated.push_back(ui::currentTransactionAnimation().has_value()); });
    ASSERT_TRUE(FileSystem::removeItem(projects));
    check();
    ASSERT_NE(item(token), nullptr);
    EXPECT_EQ(item(token)->name, "Projects (Unavailable)");
    EXPECT_EQ(model->folderRevision.get(), revision + 1);
    EXPECT_EQ(animated, std::vector<bool>{false});

    EXPECT_TRUE(FileSystem::createDirectories(projects));
    check();
    EXPECT_EQ(item(token)->name, "Projects");
}

TEST_F(DockModelObserverTests, AnIconCustomizationRebuildsEveryIconButTheTrash) {
    const std::string mail = makeApp("Mail");
    setEntries({mail, makeApp("Notes"), makeApp("Maps")});
    start();
    // The folder holds Notes and Maps but not Mail, the app customized below. Its icon must be
    // rebuilt all the same.
    model->combine(app("Notes"), app("Maps"));
    settle(1);
    const std::string folder = folderToken();
    // Icons come back as shared pointers, so these comparisons are about identity: an equal
    // pointer means the cached icon was reused, and a different one means it was drawn again, even
    // if it looks the same.
    const auto folderBefore = model->icon(*item(folder));
    ASSERT_EQ(model->icon(*item(folder)), folderBefore); // cached
    const auto before = model->icon(*item(mail));
    const auto fullTrash = model->trashIcon(true);
    const auto emptyTrash = model->trashIcon(false);
    // The display cache keeps icons of its own apart from the model's, so it has to drop them too.
    const auto listed = AppDisplayCache::icon(mail);
    int changes = 0;
    auto subscription = model->objectWillChange.connect([&] { ++changes; });

    const std::string picture = home + "/stamp.png";
    AppIconCustomizations::shared().set(mail, AppIconCustomization{.picture = picture});
    EXPECT_EQ(changes, 0); // delivered on the main queue
    settle();
    EXPECT_EQ(changes, 1);

    const auto after = model->icon(*item(mail));
    EXPECT_NE(after, before);
    EXPECT_FALSE(showsPicture(*before, picture));
    EXPECT_TRUE(showsPicture(*after, picture));
    EXPECT_NE(AppDisplayCache::icon(mail), listed);
    EXPECT_TRUE(showsPicture(*AppDisplayCache::icon(mail), picture));
    EXPECT_NE(model->icon(*item(folder)), folderBefore); // drawn again from its apps' icons
    // The same pointers as before: the Trash icons do not depend on app customizations and stay
    // cached.
    EXPECT_EQ(model->trashIcon(true), fullTrash);
    EXPECT_EQ(model->trashIcon(false), emptyTrash);
}

TEST_F(DockModelObserverTests, WithARendererInstalledACustomizedIconIsDrawnOnceWithAllItsFilters) {
    const std::string mail = makeApp("Mail");
    const std::string notes = makeApp("Notes");
    setEntries({mail, notes});
    std::vector<AppIconCustomization> asked;
    auto drawn = std::make_shared<const ui::EncodedImage>(ui::EncodedImage{{1, 2, 3}});
    // Stands in for the real drawing: it notes each customization it is asked for and returns one
    // fixed image that can be recognized by its pointer.
    AppIconCustomizations::setRenderer(
        [&](const std::shared_ptr<const ui::EncodedImage>&, const AppIconCustomization& c) {
            asked.push_back(c);
            return drawn;
        });
    // Takes the renderer out on every way out of the test, including a failed ASSERT that returns
    // early. It is declared after the variables the lambda refers to, so it is destroyed before
    // them and the renderer never outlives them.
    struct Restore {
        ~Restore() { AppIconCustomizations::setRenderer(nullptr); }
    } restore;
    AppIconCustomizations::shared().set(mail, AppIconCustomization{.hue = 90});
    start();

    const auto customized = model->icon(*item(mail));
    ASSERT_EQ(customized->pictures.size(), 1u);
    EXPECT_EQ(customized->pictures[0].source, DockPicture::Source::encoded);
    EXPECT_EQ(customized->pictures[0].encoded, drawn);
    // The renderer has already applied the hue. If the picture still carried the customization,
    // the view would apply it a second time.
    EXPECT_EQ(customized->pictures[0].customization, AppIconCustomization{}); // nothing left for the view to do
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].hue, 90);

    const auto plain = model->icon(*item(notes));
    EXPECT_NE(plain->pictures[0].encoded, drawn);
    EXPECT_EQ(asked.size(), 1u); // an uncustomized icon is never drawn again
}

TEST_F(DockModelObserverTests, AnUnmountedVolumesTrashIsNoLongerCounted) {
    // One volume's path is the beginning of the other's, so a plain comparison of prefixes would
    // also match "USB 2" when "USB" is unmounted.
    const std::string usb = SystemPaths::resolve("/Volumes/USB");
    const std::string usb2 = SystemPaths::resolve("/Volumes/USB 2");
    write(usb + "/.Trashes/501/a.txt", "a");
    write(usb2 + "/.Trashes/501/b.txt", "b");
    EXPECT_TRUE(FileSystem::createDirectories(SystemPaths::trash()));
    start();
    ASSERT_FALSE(model->trashIsFull.get());
    // As a drop onto each volume leaves them.
    model->trash.otherFolders = {usb + "/.Trashes/501", usb2 + "/.Trashes/501"};
    model->trash.unreadableUsed = true;
    // Counts one file in each volume's folder; the user's own Trash is empty, which makes two.
    model->refreshTrash();
    ASSERT_TRUE(model->trashIsFull.get());
    ASSERT_EQ(model->trash.count, 2);

    // Only the notification is sent; the files stay on disk. A lower count therefore shows that
    // the folder was dropped from the list, not that it could no longer be read.
    workspace->postDidUnmount(usb);
    settle();
    // Only that volume: a sibling whose name begins the same stays.
    EXPECT_EQ(model->trash.otherFolders, std::set<std::string>{usb2 + "/.Trashes/501"});
    EXPECT_FALSE(model->trash.unreadableUsed);
    // The user's own Trash stays watched and comes first. The watcher has to follow the shorter
    // list, or it would keep watching a folder on a volume that is gone.
    EXPECT_EQ(model->trash.watcher.watchedPaths(),
              (std::vector<std::string>{SystemPaths::trash(), usb2 + "/.Trashes/501"}));
    EXPECT_EQ(model->trash.count, 1);
    EXPECT_TRUE(model->trashIsFull.get());

    // The trailing slash must not keep the path from matching the stored folder, which was built
    // from the path without it.
    workspace->postDidUnmount(usb2 + "/"); // the volume's URL names a folder
    settle();
    EXPECT_TRUE(model->trash.otherFolders.empty());
    EXPECT_EQ(model->trash.watcher.watchedPaths(), std::vector<std::string>{SystemPaths::trash()});
    EXPECT_EQ(model->trash.count, 0);
    EXPECT_FALSE(model->trashIsFull.get());
}

} // namespace harbex::testing
