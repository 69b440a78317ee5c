/*
 * Checks when a window picture is captured anew, when the cached one is returned and when there is
 * none. The calls to capture pass a window, a height in points, a minimum age in seconds and
 * whether an off-screen window may be captured. Tests compare the returned pointers to tell a
 * reused picture from a new one, and captureCount to tell whether a capture was made at all.
 */
#include "WindowTestWorld.h"

#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

class WindowSnapshotsTests : public WindowWorldFixture {
protected:
    ScreenCapture& capture = ScreenCapture::shared();
    pid_t pid = 4242;
    WindowSnapshots& snapshots() { return WindowSnapshots::shared(); }

    ShareableWindow onScreen(std::uint32_t id) { return {id, pid, Rect(0, 0, 800, 500), true}; }
    ShareableWindow offScreen(std::uint32_t id) { return {id, pid, Rect(0, 0, 800, 500), false}; }
    // Captures from now on come back fully transparent.
    void captureBlank() {
        capture.setRenderer([](const SimulatedWindow&, int w, int h) {
            CapturedImage image;
            image.width = w;
            image.height = h;
            image.pixels.assign(std::size_t(w) * std::size_t(h) * 4, 0);
            return image;
        });
    }
};

TEST_F(WindowSnapshotsTests, MinimumAgeReusesAtOneSecondAndRecapturesAtTwo) {
    auto id = addWindow(pid, "Doc");
    // With a minimum age of 1.5 seconds, the picture is reused at age 1 and replaced at age 2.
    auto first = snapshots().capture(onScreen(id), 130, 1.5, false);
    ASSERT_NE(first, nullptr);
    const int captures = capture.captureCount();
    clock.advance(1);
    EXPECT_EQ(snapshots().capture(onScreen(id), 130, 1.5, false), first);
    EXPECT_EQ(capture.captureCount(), captures);
    clock.advance(1);
    auto second = snapshots().capture(onScreen(id), 130, 1.5, false);
    EXPECT_NE(second, first);
    EXPECT_EQ(capture.captureCount(), captures + 1);
}

TEST_F(WindowSnapshotsTests, OutputFitsABoxTwoPointFourTimesAsWideAsHigh) {
    auto id = addWindow(pid, "Doc");
    auto image = snapshots().capture(onScreen(id), 130, 0, false);
    ASSERT_NE(image, nullptr);
    // 800 × 500: the height bounds it (260 / 500).
    EXPECT_EQ(image->pixelWidth, 416);
    EXPECT_EQ(image->pixelHeight, 260);
}

TEST_F(WindowSnapshotsTests, BlankOrFailedCaptureNeverReplacesTheCache) {
    auto id = addWindow(pid, "Doc");
    auto good = snapshots().capture(onScreen(id), 130, 0, false);
    ASSERT_NE(good, nullptr);
    captureBlank();
    // A minimum age of 0 asks for a new picture, so getting the old pointer back shows that the
    // blank result was thrown away. The denied permission below tests a capture that fails
    // outright.
    EXPECT_EQ(snapshots().capture(onScreen(id), 130, 0, false), good);
    SimulatedWorld::shared().setPermission(Permission::screenRecording, PermissionStatus::denied);
    EXPECT_EQ(snapshots().capture(onScreen(id), 130, 0, false), good);
    EXPECT_EQ(snapshots().cached(id), good);
}

TEST_F(WindowSnapshotsTests, BlankOffScreenCaptureFallsBackToTheWindowServerImage) {
    auto id = addWindow(pid, "Doc", Rect(0, 0, 800, 500), false);
    server.update(id, [](SimulatedWindow& w) { w.minimized = true; }); // captures blank
    EXPECT_EQ(snapshots().capture(offScreen(id), 420, 0.3, true),
              nullptr); // the fallback gives nothing of a minimized window

    auto hidden = addWindow(pid, "Hidden", Rect(0, 0, 800, 500), false);
    captureBlank();
    capture.setRenderer({}); // the fallback draws normally
    auto image = snapshots().capture(offScreen(hidden), 420, 0.3, true);
    ASSERT_NE(image, nullptr);
    // Off screen: captured once, then the cached one whatever its age.
    clock.advance(100);
    const int captures = capture.captureCount();
    // The age of 100 seconds is far above the 0.3 asked for, yet no new capture is made.
    EXPECT_EQ(snapshots().capture(offScreen(hidden), 420, 0.3, true), image);
    EXPECT_EQ(capture.captureCount(), captures);
}

TEST_F(WindowSnapshotsTests, SmallWindowsAndOffScreenWindowsUnlessAllowedAreNeverCaptured) {
    const int before = capture.captureCount();
    // 119 points wide is too narrow, although the height of 300 would do.
    auto id = addWindow(pid, "Narrow", Rect(0, 0, 119, 300));
    EXPECT_EQ(snapshots().capture({id, pid, Rect(0, 0, 119, 300), true}, 130, 0, false), nullptr);
    auto away = addWindow(pid, "Away", Rect(0, 0, 800, 500), false);
    EXPECT_EQ(snapshots().capture(offScreen(away), 130, 0, false), nullptr);
    // The unchanged count shows that both were turned down before a capture, not after a failed
    // one.
    EXPECT_EQ(capture.captureCount(), before);
}

TEST_F(WindowSnapshotsTests, SamplingStepsAndBlankRule) {
    struct Case {
        std::size_t bytes;
        std::size_t step;
    };
    // The values fit bytes / 64, rounded down to a multiple of 4 and at least 4: 400 / 64 = 6.25
    // gives 4, and 4,000,000 / 64 gives 62,500. A multiple of 4 keeps the samples on the same byte
    // of each pixel.
    for (auto c : std::vector<Case>{{400, 4}, {1024, 16}, {4'000'000, 62'500}, {3, 4}})
        EXPECT_EQ(WindowSnapshots::samplingStep(c.bytes), c.step) << c.bytes;

    CapturedImage image;
    image.width = image.height = 10;
    image.pixels.assign(400, 0);
    EXPECT_TRUE(WindowSnapshots::isBlank(image));
    // Alpha is the fourth byte of a pixel, so the samples run 3, 7 and so on up to 399 at a step
    // of 4.
    image.pixels[399] = 1; // the last sampled alpha byte
    EXPECT_FALSE(WindowSnapshots::isBlank(image));
    image.pixels[399] = 0;
    image.pixels[398] = 255; // a colour byte is never sampled
    EXPECT_TRUE(WindowSnapshots::isBlank(image));
    // Without 32 bits per pixel the fourth byte is not alpha, so the picture is not judged blank.
    image.bitsPerPixel = 24;
    EXPECT_FALSE(WindowSnapshots::isBlank(image));
    CapturedImage tiny;
    // Three bytes hold no alpha byte to sample, and nothing sampled does not count as blank.
    tiny.pixels.assign(3, 0);
    EXPECT_FALSE(WindowSnapshots::isBlank(tiny));
}

TEST_F(WindowSnapshotsTests, ADesktopWithoutWindowPicturesGivesNoneAndDrawsNoneInTheirPlace) {
    auto id = addWindow(pid, "Doc");
    const int before = capture.captureCount();
    capture.setPicturesUnavailable(true);
    // The window has no cached picture yet, so nothing can stand in. The direct capture and the
    // windowImage fallback also give none, and the count stays the same.
    EXPECT_EQ(snapshots().capture(onScreen(id), 130, 0, false), nullptr);
    EXPECT_FALSE(capture.capture(id, 100, 60));
    EXPECT_FALSE(capture.windowImage(id));
    EXPECT_EQ(capture.captureCount(), before);
    capture.setPicturesUnavailable(false);
    // The same window works again at once, so the earlier refusal was not remembered.
    EXPECT_NE(snapshots().capture(onScreen(id), 130, 0, false), nullptr);
}

} // namespace
} // namespace harbex::testing
