/*
 * Runs the desktop sharing picker against a made-up set of desktop entries instead of the
 * machine's own. The fixture points the XDG folders into a temporary folder and writes two entries
 * and a viewer script there. The tests take a target from the picker, or build one by hand, and
 * run the manual clock until the answer callback has fired. What the started script did is then
 * looked for on disk.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Platform/DesktopApps.h"
#include "Platform/Workspace.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Share/DesktopSharingPicker.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace harbex {
namespace desktopsharingpickertests {

using harbex::testing::ScopedEnvironment;
using harbex::testing::TemporaryFolder;

// A desktop whose applications folder holds an image viewer (a script that
// notes the file it was started with) and an editor that opens no images.
struct DesktopSharingPickerTest : ::testing::Test {
    ManualClock clock;
    TemporaryFolder folder;
    // These take their paths from `folder`, so they must be declared after it. Nothing creates the
    // `none` folder, which keeps system-wide entries out of the results.
    ScopedEnvironment dataHome{"XDG_DATA_HOME", folder.path + "/data"};
    ScopedEnvironment dataDirs{"XDG_DATA_DIRS", folder.path + "/none"};
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", folder.path + "/config"};
    ScopedEnvironment configDirs{"XDG_CONFIG_DIRS", folder.path + "/none"};
    std::string received = folder.path + "/received";

    void SetUp() override {
        // The script writes to a `.part` file and renames it, so once `received` exists it holds
        // the whole path.
        const std::string script =
            folder.file("viewer.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + received + ".part' && mv '" + received +
                                         ".part' '" + received + "'\n");
        ::chmod(script.c_str(), 0755);
        folder.file("data/applications/viewer.desktop", "[Desktop Entry]\nType=Application\nName=Image Viewer\nExec=" +
                                                            script + " %f\nMimeType=image/png;image/jpeg;\n");
        folder.file("data/applications/editor.desktop",
                    "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + script + " %f\nMimeType=text/plain;\n");
        // Comes after the entries are written, so that an application list read earlier is not
        // used for this test.
        DesktopApps::forgetShared();
    }
    void TearDown() override { DesktopApps::forgetShared(); }
};

TEST_F(DesktopSharingPickerTest, OffersTheAppsForAPngAndHandsTheFileToTheChosenOne) {
    DesktopSharingPicker picker(Workspace::shared());
    const auto targets = picker.targets();
    ASSERT_EQ(targets.size(), 1u) << "only the apps that open a PNG";
    EXPECT_EQ(targets.front().title, "Image Viewer");

    const std::string picture = folder.path + "/card.png";
    folder.file("card.png", "png");
    // The outer optional tells whether the callback ran, the inner one carries the error: empty
    // outside means no answer yet, empty inside means success.
    std::optional<std::optional<std::string>> answer;
    picker.share(picture, targets.front(), [&](std::optional<std::string> error) { answer = error; });
    ASSERT_TRUE(clock.runUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, std::nullopt) << "the viewer started";
    // The answer covers only the start of the viewer, so the script's output needs a wait of its
    // own.
    ASSERT_TRUE(clock.runUntil([&] { return FileSystem::isRegularFile(received); }));
    EXPECT_EQ(FileSystem::readFile(received).valueOr(""), picture) << "the viewer was given the picture";
}

TEST_F(DesktopSharingPickerTest, AnAppThatCannotStartAnswersWithWhy) {
    DesktopSharingPicker picker(Workspace::shared());
    std::optional<std::optional<std::string>> answer;
    // This target never came from `targets()`: its id is the path of a desktop entry that does not
    // exist.
    picker.share(folder.path + "/card.png", {folder.path + "/data/applications/gone.desktop", "Gone"},
                 [&](std::optional<std::string> error) { answer = error; });
    ASSERT_TRUE(clock.runUntil([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value()) << "no share is reported for an app that never started";
    EXPECT_FALSE(answer->value().empty());
}

} // namespace desktopsharingpickertests
} // namespace harbex
