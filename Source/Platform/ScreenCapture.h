#pragma once

#include "Foundation/Expected.h"
#include "Foundation/Geometry.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/WindowServer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace harbex {

// A captured window picture: raw pixels (32 bits per pixel, premultiplied,
// byte order B G R A, so every fourth byte is alpha) and, when the renderer made
// one, the same picture encoded as PNG for the views.
struct CapturedImage {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
    std::vector<unsigned char> pixels;
    std::vector<unsigned char> png;
};

// A window the capture framework offers.
struct ShareableWindow {
    std::uint32_t id = 0;
    pid_t pid = 0;
    Rect frame; // points
    bool isOnScreen = false;
};

// Window pictures for previews: the shareable-content query and single-window
// captures (both need the Screen Recording permission), and the older
// window-image call, which the window server may lack. The picture of a
// simulated window is drawn from what the world says of it by the renderer the
// UI installs; without one it is the window's plain colour. Safe from any thread.
class ScreenCapture {
public:
    static ScreenCapture& shared();

    explicit ScreenCapture(WindowServer& server = WindowServer::shared(),
                           SimulatedWorld& world = SimulatedWorld::shared())
        : server(server), world(world) {}

    // The preflight check: whether the permission is granted, never prompting.
    bool preflight() const;
    // Fails without the permission.
    Expected<std::vector<ShareableWindow>> shareableContent(bool onScreenOnly) const;
    // One window at `width` × `height` pixels, without cursor or shadow. A minimized
    // window comes back fully transparent, as the system gives it.
    Expected<CapturedImage> capture(std::uint32_t window, int width, int height) const;
    // The older call, at the window's nominal size; none when the function is missing.
    std::optional<CapturedImage> windowImage(std::uint32_t window) const;

    using Renderer = std::function<CapturedImage(const SimulatedWindow&, int width, int height)>;
    void setRenderer(Renderer renderer);
    // A real desktop's pictures: the window's pixels at the size asked for, or
    // none (the window is gone or not shown). The encoder adds the PNG the
    // views show. While a source is set, windows come from it, not the renderer.
    using PixelSource = std::function<std::optional<CapturedImage>(std::uint32_t window, int width, int height)>;
    using Encoder = std::function<void(CapturedImage&)>;
    void setPixelSource(PixelSource source);
    void setEncoder(Encoder encoder);
    // A desktop that gives no window's pixels (a Wayland compositor's native
    // windows): every capture fails and the older call answers none, so that
    // the cards show titles and icons instead of a picture, as they do without
    // the permission, and nothing is drawn in a picture's place.
    void setPicturesUnavailable(bool unavailable);
    // Counts captures, so that tests can tell a reuse from a new capture.
    int captureCount() const;

private:
    CapturedImage draw(const SimulatedWindow& window, int width, int height) const;

    WindowServer& server;
    SimulatedWorld& world;
    mutable std::mutex mutex;
    Renderer renderer;
    PixelSource pixelSource;
    Encoder encoder;
    bool picturesUnavailable = false;
    mutable int captures = 0;
};

// The displays as the window features use them: AppKit's screen coordinates
// (origin at the bottom left of the first screen, y up), with the visible frame
// that leaves out the menu bar.
struct ScreenInfo {
    int id = 0;
    Rect frame;
    Rect visibleFrame;
};

namespace Screens {
inline constexpr double menuBarHeight = 25; // points
// The first screen first; empty without displays.
std::vector<ScreenInfo> list(const SimulatedWorld& world = SimulatedWorld::shared());
} // namespace Screens

} // namespace harbex
