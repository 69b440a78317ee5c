/*
 * Checks how a session's properties select X11 or Wayland, when a forced choice is an error, and
 * that the notice about unlisted native apps is given once. The choice is a plain function of the
 * session value, so a table of sessions covers it without a display server.
 */
#include "App/Core/DisplayBackend.h"
#include "Foundation/UserDefaults.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

struct Case {
    const char* name;
    DisplaySession session;
    DisplayBackend backend;
    // Expected where X11 is chosen although a Wayland compositor runs; a pure X11 session has
    // nothing to leave out.
    bool unlisted;
    // In this table only forced values fail. A forced backend whose needs are not met is reported,
    // not swapped for the other: forcing Wayland without an X display keeps wayland as the backend
    // and sets an error.
    bool fails;
};

// forced, Wayland compositor, layer shell, built with Wayland, X display
const Case cases[] = {
    {"an X11 session", {"", false, false, true, true}, DisplayBackend::x11, false, false},
    {"sway with XWayland", {"", true, true, true, true}, DisplayBackend::wayland, false, false},
    {"a compositor without layer shell", {"", true, false, true, true}, DisplayBackend::x11, true, false},
    {"a copy built without Wayland on sway", {"", true, true, false, true}, DisplayBackend::x11, true, false},
    {"sway without XWayland", {"", true, true, true, false}, DisplayBackend::x11, true, false},
    {"x11 forced on sway", {"x11", true, true, true, true}, DisplayBackend::x11, true, false},
    {"x11 forced without an X server", {"x11", true, true, true, false}, DisplayBackend::x11, true, true},
    {"wayland forced on sway", {"wayland", true, true, true, true}, DisplayBackend::wayland, false, false},
    {"wayland forced without layer shell", {"wayland", true, false, true, true}, DisplayBackend::wayland, false, true},
    {"wayland forced in an X11 session", {"wayland", false, false, true, true}, DisplayBackend::wayland, false, true},
    {"wayland forced in a copy without it", {"wayland", true, true, false, true}, DisplayBackend::wayland, false, true},
    {"wayland forced without XWayland", {"wayland", true, true, true, false}, DisplayBackend::wayland, false, true},
    {"an unknown backend", {"mir", true, true, true, true}, DisplayBackend::x11, false, true},
};

TEST(DisplayBackendTest, TheSessionChoosesAndHarbexBackendForces) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DisplayBackendChoice choice = chooseDisplayBackend(c.session);
        EXPECT_EQ(choice.backend, c.backend);
        EXPECT_EQ(choice.nativeAppsUnlisted, c.unlisted);
        // An empty error text means success, so the text's presence is compared with the expected
        // failure and printed when they differ.
        EXPECT_EQ(!choice.error.empty(), c.fails) << choice.error;
    }
}

TEST(DisplayBackendTest, AnUnknownBackendIsNamedInTheError) {
    const DisplayBackendChoice choice = chooseDisplayBackend({"mir", true, true, true, true});
    EXPECT_NE(choice.error.find("\"mir\""), std::string::npos) << choice.error;
    EXPECT_NE(choice.error.find("x11 or wayland"), std::string::npos) << choice.error;
}

TEST(DisplayBackendTest, TheUnlistedAppsAreToldOnceAHome) {
    auto defaults = UserDefaults::inMemory("QZ.Harbex");
    // Asking also marks the notice as told in the given defaults, so the first call returns true
    // and later calls with the same defaults return false.
    EXPECT_TRUE(takeNativeAppsUnlistedNotice(*defaults));
    EXPECT_FALSE(takeNativeAppsUnlistedNotice(*defaults));
    EXPECT_FALSE(takeNativeAppsUnlistedNotice(*defaults));
    EXPECT_TRUE(nativeAppsUnlistedTold.isStored(*defaults));
}

} // namespace
} // namespace harbex
