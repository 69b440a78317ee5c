#pragma once

// A desktop of the test's own for the application run as main starts it: an X11
// one (a private Xvfb with openbox) or a Wayland one (a headless sway with
// XWayland), behind one face, so that one case says what the dock does on both.
// Each is looked at as another program would (the window manager's and the
// compositor's own lists, pictures of the screen) and driven as a user drives it
// (a pointer and a keyboard of the server's or the compositor's, terminals as
// the user's windows).

#include <QImage>
#include <QRect>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace harbex::testing {

class TestDesktop {
public:
    enum class Kind { x11, wayland };
    static std::unique_ptr<TestDesktop> make(Kind kind);
    virtual ~TestDesktop() = default;

    static constexpr int width = 1280;
    static constexpr int height = 800;

    // Starts the desktop; false with whyNot() when it can't run here.
    virtual bool start() = 0;
    virtual void stop() = 0;
    const std::string& whyNot() const { return reason; }

    // What the application is started with to find this desktop: the names of
    // the displays (an empty value unsets one).
    virtual std::map<std::string, std::string> environment() const = 0;

    // The whole screen, as the display server holds it; also written to `path`.
    virtual QImage screenshot(const std::string& path) = 0;

    virtual void moveTo(int x, int y) = 0;
    virtual void click(bool right = false) = 0;
    // Small letters and spaces, then Escape.
    virtual void type(const std::string& text) = 0;
    virtual void pressEscape() = 0;

    // A terminal window of the user's with `appId` (its window class on X11)
    // and `title`; -1 when none could be started.
    virtual pid_t openWindow(const std::string& appId, const std::string& title) = 0;
    struct Window {
        bool focused = false;
        bool fullScreen = false;
        QRect frame;
    };
    // The window of `appId` as the window manager or compositor lists it.
    virtual std::optional<Window> window(const std::string& appId) = 0;
    // As a task switcher asks: the window of `appId` becomes the active one.
    virtual bool focus(const std::string& appId) = 0;
    virtual bool setFullScreen(const std::string& appId, bool full) = 0;
    // The part of the screen the desktop leaves to windows (the work area):
    // the screen less the strips that docks and panels keep.
    virtual std::optional<QRect> usableArea() = 0;

protected:
    bool fail(std::string why) {
        reason = std::move(why);
        return false;
    }
    std::string reason;
};

const char* nameOf(TestDesktop::Kind kind);

} // namespace harbex::testing
