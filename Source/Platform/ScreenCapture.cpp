/*
 * Lists the windows that can be captured, makes pictures of them, and describes the displays as
 * screens. capture() and windowImage() do their own checks and then share draw(), which takes the
 * first that is set of the pixel source and the renderer, and otherwise fills the picture with the
 * window's color. The hooks and the counter are guarded by the mutex, which is released before a
 * hook is called.
 */
#include "Platform/ScreenCapture.h"

#include <algorithm>
#include <cmath>

namespace harbex {

ScreenCapture& ScreenCapture::shared() {
    static ScreenCapture capture;
    return capture;
}

bool ScreenCapture::preflight() const {
    return world.permission(Permission::screenRecording) == PermissionStatus::allowed;
}

Expected<std::vector<ShareableWindow>> ScreenCapture::shareableContent(bool onScreenOnly) const {
    if (!preflight())
        return makeError("The user declined the screen recording permission.");
    auto list = server.windowList(onScreenOnly);
    if (!list)
        return makeError("The window list is not available.");
    std::vector<ShareableWindow> windows;
    for (const auto& entry : *list)
        windows.push_back({entry.number, entry.ownerPID, entry.bounds, entry.isOnScreen});
    return windows;
}

// Checks run in order: permission, window, then whether pictures are available. Only a request
// that passes all three is counted, including one for a minimized window.
Expected<CapturedImage> ScreenCapture::capture(std::uint32_t id, int width, int height) const {
    if (!preflight())
        return makeError("The user declined the screen recording permission.");
    auto window = server.window(id);
    if (!window)
        return makeError("The window is no longer available.");
    {
        std::lock_guard lock(mutex);
        if (picturesUnavailable)
            return makeError("This desktop gives no window pictures.");
        ++captures;
    }
    // Zero or negative sizes become 1. A negative value converted to size_t would otherwise ask
    // for an enormous buffer.
    width = std::max(1, width);
    height = std::max(1, height);
    // A minimized window succeeds with all bytes zero, whereas windowImage() gives nothing for it.
    // At four bytes a pixel, 200 by 100 takes 80000 bytes.
    if (window->minimized) {
        CapturedImage blank;
        blank.width = width;
        blank.height = height;
        blank.pixels.assign(std::size_t(width) * std::size_t(height) * 4, 0);
        return blank;
    }
    return draw(*window, width, height);
}

// Draws at the window's own size, rounded to whole pixels: 300.6 by 200.2 becomes 301 by 200.
// Failures give nullopt without a reason, and these pictures do not add to captureCount().
std::optional<CapturedImage> ScreenCapture::windowImage(std::uint32_t id) const {
    if (!server.privateFunctions().windowImage)
        return std::nullopt;
    {
        std::lock_guard lock(mutex);
        if (picturesUnavailable)
            return std::nullopt;
    }
    auto window = server.window(id);
    if (!window || window->minimized)
        return std::nullopt;
    return draw(*window, int(std::lround(window->bounds.width())), int(std::lround(window->bounds.height())));
}

void ScreenCapture::setPixelSource(PixelSource source) {
    std::lock_guard lock(mutex);
    pixelSource = std::move(source);
}

void ScreenCapture::setPicturesUnavailable(bool unavailable) {
    std::lock_guard lock(mutex);
    picturesUnavailable = unavailable;
}

void ScreenCapture::setEncoder(Encoder encode) {
    std::lock_guard lock(mutex);
    encoder = std::move(encode);
}

void ScreenCapture::setRenderer(Renderer drawer) {
    std::lock_guard lock(mutex);
    renderer = std::move(drawer);
}

int ScreenCapture::captureCount() const {
    std::lock_guard lock(mutex);
    return captures;
}

CapturedImage ScreenCapture::draw(const SimulatedWindow& window, int width, int height) const {
    Renderer drawer;
    PixelSource source;
    Encoder encode;
    {
        // The hooks are copied so they can run without the lock: a slow one does not hold up other
        // callers, and it may itself call the setters.
        std::lock_guard lock(mutex);
        drawer = renderer;
        source = pixelSource;
        encode = encoder;
    }
    if (source) {
        // A real window that shows nothing (hidden, or gone meanwhile) gives a blank picture.
        auto real = source(window.id, std::max(1, width), std::max(1, height));
        // The encoder runs only on pixels the source delivered, not on the blank picture made
        // here.
        if (!real) {
            real.emplace();
            real->width = std::max(1, width);
            real->height = std::max(1, height);
            real->pixels.assign(std::size_t(real->width) * std::size_t(real->height) * 4, 0);
        } else if (encode) {
            encode(*real);
        }
        // Without the move, returning the optional's content would copy all the pixels.
        return std::move(*real);
    }
    if (drawer)
        return drawer(window, width, height);
    CapturedImage image;
    image.width = std::max(1, width);
    image.height = std::max(1, height);
    image.pixels.resize(std::size_t(image.width) * std::size_t(image.height) * 4);
    // Clamping first keeps the conversion to a byte in range. The fraction is dropped: 0.5 gives
    // 127, and 1.2 gives 255.
    const auto channel = [](double v) { return static_cast<unsigned char>(std::clamp(v, 0.0, 1.0) * 255); };
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        // Bytes are stored in the order blue, green, red, alpha, and the picture is fully opaque.
        image.pixels[i] = channel(window.color.blueComponent);
        image.pixels[i + 1] = channel(window.color.greenComponent);
        image.pixels[i + 2] = channel(window.color.redComponent);
        image.pixels[i + 3] = 255;
    }
    return image;
}

// The other displays keep their order behind the main one: 2, 1 (main), 3 becomes 1, 2, 3.
std::vector<ScreenInfo> Screens::list(const SimulatedWorld& world) {
    std::vector<ScreenInfo> screens;
    for (const auto& display : world.displays()) {
        ScreenInfo screen{display.id, display.frame, display.frame};
        // The main display (the one with the menu bar) is the first screen.
        if (display.isMain)
            screens.insert(screens.begin(), screen);
        else
            screens.push_back(screen);
    }
    // Only the first screen loses the menu bar's height, even if no display is marked as main. The
    // check is needed because front() must not be called on an empty list, and the maximum keeps a
    // very low display from getting a negative height.
    if (!screens.empty()) {
        auto& visible = screens.front().visibleFrame;
        visible.size.height = std::max(0.0, visible.height() - menuBarHeight);
    }
    return screens;
}

} // namespace harbex
