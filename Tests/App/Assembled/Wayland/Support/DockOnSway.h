#pragma once

// The application, as main starts it, run as a child process on a headless sway
// of the test's own (with XWayland for Qt's windows), with a virtual pointer
// and keyboard, and the screen's pictures taken with grim.

#include "App/Assembled/Wayland/Support/VirtualKeyboard.h"
#include "App/Assembled/Wayland/Support/VirtualPointer.h"
#include "Support/HeadlessSway.h"
#include "Support/TemporaryFolder.h"

#include <QImage>
#include <QRect>

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harbex::testing {

class DockOnSway : public ::testing::Test {
public:
    static constexpr int outputWidth = 1280;
    static constexpr int outputHeight = 800;

    void SetUp() override { startSway(swayConfiguration()); }
    // Lines the test's fixture adds to sway's configuration.
    virtual std::vector<std::string> swayConfiguration() const { return {}; }
    void TearDown() override;

    // Starts sway with `configuration` added to its own, the X server for Qt's
    // windows and the virtual pointer; skips the test where sway can't run.
    void startSway(const std::vector<std::string>& configuration);

    // Starts the application as a user of this desktop would: a home whose setup is
    // done (with `settings` beside), its own runtime folder, this compositor and its
    // XWayland, and `environment` on top.
    void startDock(const std::map<std::string, std::string>& settings = {},
                   const std::map<std::string, std::string>& environment = {});
    void stopDock();
    std::string appLog() const;
    // Whether the application has ended; its wait status in `status` when given.
    bool appExited(int* status = nullptr);

    // The whole screen (with the pointer drawn when `withPointer`), kept as
    // `name`.png among the test's pictures for a look when it fails.
    QImage screenshot(const std::string& name, bool withPointer = false);
    // Waits until the dock's bar shows at the bottom edge, settled (the same in two
    // pictures in a row); its rectangle on the screen.
    QRect waitForTheDock();
    // Clicks the launcher's tile and waits until the launcher is up and settled;
    // the picture of the screen then (null when it did not open).
    QImage openTheLauncher(const QRect& bar, const QImage& before);

    HeadlessSway sway;
    TemporaryFolder home{"harbex-wayland-home"};
    TemporaryFolder appRuntime{"harbex-wayland-runtime"};
    TemporaryFolder runtime{"harbex-wayland-test"};
    TemporaryFolder shots{"harbex-wayland-shots"};
    std::string xDisplay;
    std::unique_ptr<VirtualPointer> pointer;
    pid_t app = -1;
};

// The part of the bottom of the screen drawn in something else than the
// desktop's background (the colour of the top left corner, where nothing is).
QRect drawnAtTheBottom(const QImage& image, int depth = 200);
// The smallest rectangle holding every pixel of `area` that differs between two pictures.
QRect differingPart(const QImage& a, const QImage& b, const QRect& area);
// How many sampled pixels (one in 8 × 8) of `area` differ between two pictures.
int differences(const QImage& a, const QImage& b, const QRect& area);

} // namespace harbex::testing
