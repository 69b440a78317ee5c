/*
 * Exercises the store of icon records per application, which is kept as JSON bytes under one
 * defaults key. Each test runs with a temporary home and an in-memory defaults store installed as
 * the standard one. Records are set through one store object and read through a fresh one, which
 * shows that they went through the defaults and not just through memory. The remaining tests cover
 * threads racing for the shared store, a damaged entry, and which picture files may be named or
 * removed.
 */
#include "Dock/Core/AppIconCustomizations.h"
#include "Foundation/FileSystem.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Support/TemporaryFolder.h"

#include <atomic>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace harbex {
namespace {

class AppIconCustomizationsTests : public ::testing::Test {
protected:
    testing::TemporaryHome home;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("AppIconCustomizationsTests");

    // The standard store is global, so the destructor has to put it back, or later tests would go
    // on using this one.
    AppIconCustomizationsTests() { UserDefaults::setStandard(defaults); }
    ~AppIconCustomizationsTests() override { UserDefaults::resetStandard(); }

    // Writes the text as raw bytes, the form in which the store keeps it. Call this before
    // constructing the store object that is to read it.
    void store(const std::string& text) {
        defaults->set(DockSettings::appIconCustomizations.name, std::vector<std::uint8_t>(text.begin(), text.end()));
    }
};

// The first asks for the shared store come from the main thread and from
// background work at once, at launch: every thread gets the same store, alive.
TEST_F(AppIconCustomizationsTests, ThreadsAskingForTheSharedStoreAtOnceGetOneStore) {
    for (int round = 0; round < 50; ++round) {
        // Each round has to start without a store, otherwise only the first would race to create
        // it.
        AppIconCustomizations::resetShared();
        // A starting gate: each thread counts itself in and spins until all eight have arrived, so
        // that they ask for the store at nearly the same time.
        std::atomic<int> waiting{8};
        std::vector<const AppIconCustomizations*> got(8);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                --waiting;
                while (waiting.load() > 0) {
                }
                // Each thread writes only its own slot of a vector sized beforehand, so no lock is
                // needed. The slots are read after the joins.
                got[t] = &AppIconCustomizations::shared();
                (void)got[t]->customization("/Applications/Alpha.app");
            });
        for (std::thread& thread : threads)
            thread.join();
        for (const AppIconCustomizations* store : got)
            ASSERT_EQ(store, &AppIconCustomizations::shared()) << "round " << round;
    }
    // Drops the last round's store, so that no later test gets one made while this test's defaults
    // were in place.
    AppIconCustomizations::resetShared();
}

TEST_F(AppIconCustomizationsTests, RecordsPersistAndLinksShareOneRecord) {
    const std::string app = home.folder("Applications/Alpha.app");
    home.link("Alias.app", app);
    AppIconCustomization grey;
    grey.saturation = 0;
    int posts = 0;
    auto observation =
        NotificationCenter::shared().observe(AppIconCustomizations::didChange, [&](const Notification&) { ++posts; });
    {
        AppIconCustomizations first;
        // A link with a trailing slash must lead to the same record as the application's real
        // path. Setting an equal record through that path then changes nothing, and the count
        // stays at 1.
        first.set(home.path + "/Alias.app/", grey);
        first.set(app, grey); // the same record: nothing written, nothing posted
        EXPECT_EQ(posts, 1);
    }
    AppIconCustomizations reloaded;
    EXPECT_EQ(reloaded.customization(app), grey);
    EXPECT_EQ(reloaded.customization(home.path + "/./Alias.app"), grey);
}

TEST_F(AppIconCustomizationsTests, OneBadEntryCostsOnlyItselfAndTheStoredTextIsKeptAside) {
    // Beta lacks the tintAmount that Alpha has. It must read as a default record, while Alpha
    // keeps its hue of 30.
    const std::string text =
        R"({"/Applications/Alpha.app":{"shapesPicture":true,"hue":30,"saturation":1,"brightness":0,"tintAmount":0.7},)"
        R"("/Applications/Beta.app":{"shapesPicture":true,"hue":0,"saturation":0,"brightness":0}})";
    store(text);
    AppIconCustomizations customizations;
    EXPECT_EQ(customizations.customization("/Applications/Alpha.app").hue, 30);
    EXPECT_EQ(customizations.customization("/Applications/Beta.app"), AppIconCustomization{});
    AppIconCustomization tinted;
    tinted.tint = "#FF0000";
    // Saving a new record writes the store again. Alpha must survive that, and the original text,
    // with Beta's entry still in it, must be found under the second key byte for byte.
    customizations.set("/Applications/Gamma.app", tinted);
    AppIconCustomizations reloaded;
    EXPECT_EQ(reloaded.customization("/Applications/Alpha.app").hue, 30);
    auto aside = defaults->data(DockSettings::appIconCustomizationsUnreadable.name);
    ASSERT_TRUE(aside);
    EXPECT_EQ(std::string(aside->begin(), aside->end()), text);
}

TEST_F(AppIconCustomizationsTests, OnlyBareUUIDPictureNamesAreAccepted) {
    const std::string good = "7D444840-9DC0-11D1-B245-5FFDCE74FAD2.png";
    EXPECT_TRUE(AppIconCustomizations::isPictureName(good));
    EXPECT_EQ(AppIconCustomizations::picturePath(good), AppIconCustomizations::picturesFolder() + "/" + good);
    // A valid name behind "../" is refused as well, so the whole string has to match and not just
    // its end. The others fail on the extension, on a folder in front, on being empty or on having
    // no UUID.
    for (const std::string bad : {"../../etc/passwd", "../7D444840-9DC0-11D1-B245-5FFDCE74FAD2.png",
                                  "7D444840-9DC0-11D1-B245-5FFDCE74FAD2.jpg", "/tmp/x.png", "", "picture.png"})
        EXPECT_FALSE(AppIconCustomizations::picturePath(bad)) << bad;
}

TEST_F(AppIconCustomizationsTests, RemovingUnusedPicturesTouchesOnlyPlainFilesInTheFolder) {
    // The two names differ only in the last digit before the extension, so a comparison of
    // anything less than the full name would mix them up.
    const std::string kept = "7D444840-9DC0-11D1-B245-5FFDCE74FAD2.png";
    const std::string unused = "7D444840-9DC0-11D1-B245-5FFDCE74FAD3.png";
    const std::string folder = AppIconCustomizations::picturesFolder();
    // Creating the nested folder also creates the pictures folder above it, which the files below
    // need.
    std::filesystem::create_directories(folder + "/Nested");
    const std::string outside = home.file("Documents/keep.txt");
    for (const auto& name : {kept, unused, std::string("Nested/inner.png")})
        std::ofstream(folder + "/" + name) << "png";
    // The link leads to a document outside the folder. Removal must neither follow it nor take the
    // link itself.
    std::filesystem::create_symlink(outside, folder + "/link.png");
    AppIconCustomizations customizations;
    AppIconCustomization pictured;
    pictured.picture = kept;
    // The record is what makes `kept` a used picture, so it has to be set before the removal.
    customizations.set("/Applications/Alpha.app", pictured);
    customizations.removeUnusedPictures();
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + kept));
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + unused));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Nested/inner.png"));
    // is_symlink looks at the link itself, while exists follows it to the target, which the next
    // line checks separately.
    EXPECT_TRUE(std::filesystem::is_symlink(folder + "/link.png"));
    EXPECT_TRUE(std::filesystem::exists(outside));
}

} // namespace
} // namespace harbex
