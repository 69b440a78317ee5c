// The headless compositor the Wayland tests stand on: sway comes up with the
// output it was asked for, lists a native window with its app id and title,
// takes commands and screenshots, and gives the environment back when it stops.
#include "Support/HeadlessSway.h"
#include "Support/WaitUntil.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace harbex::testing;

namespace {

// Copies the value into a string, so that it can be compared after the environment has changed. An
// unset variable gives nullopt, which keeps it apart from one set to empty text.
std::optional<std::string> variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

} // namespace

TEST(HeadlessSway, StartsWithTheOutputItWasAskedForAndPutsTheEnvironmentBack) {
    const auto displayBefore = variable("WAYLAND_DISPLAY");
    const auto runtimeBefore = variable("XDG_RUNTIME_DIR");
    {
        // The inner scope matters: sway is destroyed at its closing brace, and only then can the
        // checks below see the environment restored.
        HeadlessSway sway;
        if (!sway.start({.width = 1024, .height = 640}))
            GTEST_SKIP() << sway.whyNot();
        EXPECT_EQ(variable("WAYLAND_DISPLAY"), sway.waylandDisplay());
        EXPECT_EQ(variable("SWAYSOCK"), sway.swaySocket());
        EXPECT_EQ(variable("XDG_RUNTIME_DIR"), sway.runtimeFolder());
        EXPECT_FALSE(variable("DISPLAY"));
        const auto outputs = sway.outputs();
        // An assertion, because the next lines index the first output.
        ASSERT_TRUE(outputs && outputs->size() == 1);
        EXPECT_EQ((*outputs)[0]["rect"]["width"], 1024);
        EXPECT_EQ((*outputs)[0]["rect"]["height"], 640);
    }
    EXPECT_EQ(variable("WAYLAND_DISPLAY"), displayBefore);
    EXPECT_EQ(variable("XDG_RUNTIME_DIR"), runtimeBefore);
}

TEST(HeadlessSway, ListsAFootWindowTakesCommandsAndScreenshots) {
    HeadlessSway sway;
    if (!sway.start())
        GTEST_SKIP() << sway.whyNot();
    ASSERT_GT(sway.startFoot("harbex.first", "First Window"), 0);
    // Waiting for the first window before starting the second fixes the order in which they
    // appear, so the focus ends on the second.
    ASSERT_TRUE(sway.waitForWindow("harbex.first"));
    const pid_t second = sway.startFoot("harbex.second", "Second Window");
    ASSERT_TRUE(sway.waitForWindow("harbex.second"));

    auto first = sway.window("harbex.first");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->title, "First Window");
    EXPECT_FALSE(first->focused);
    EXPECT_TRUE(sway.window("harbex.second")->focused);

    EXPECT_TRUE(sway.command("[app_id=harbex.first] focus"));
    EXPECT_TRUE(sway.window("harbex.first")->focused);
    // This command names no window and acts on the focused one, so it depends on the focus command
    // before it.
    EXPECT_TRUE(sway.command("fullscreen enable"));
    first = sway.window("harbex.first");
    EXPECT_TRUE(first->fullScreen);
    // start() was called without a size here, so 1280 by 800 is the default output, which a
    // full-screen window fills.
    EXPECT_EQ(first->width, 1280);
    EXPECT_EQ(first->height, 800);
    EXPECT_FALSE(sway.command("no-such-command"));

    const std::string shot = sway.runtimeFolder() + "/shot.png";
    EXPECT_TRUE(sway.screenshot(shot));
    EXPECT_GT(std::filesystem::file_size(shot), 0u);

    sway.stopClient(second);
    // The window leaves the list some time after its client stops, so the check polls.
    EXPECT_TRUE(waitUntil([&] { return !sway.window("harbex.second"); }));
}
