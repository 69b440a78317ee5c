#pragma once

#include "Dock/Window/WindowImage.h"
#include "Foundation/Date.h"
#include "Platform/ScreenCapture.h"

#include <cstdint>
#include <map>
#include <vector>

namespace harbex {

// The last good picture of each window with its capture time, so that callers
// can show a recent picture instead of capturing again, and something for a
// window that cannot be captured now. Main thread only.
class WindowSnapshots {
public:
    static WindowSnapshots& shared();
    static void resetShared();

    explicit WindowSnapshots(ScreenCapture& capture = ScreenCapture::shared()) : screen(capture) {}

    struct Entry {
        WindowImageRef image;
        Date at;
    };

    // The picture of `window` for a caller that shows it `maxHeight` points high:
    // a capture when the cached one is at least `minAge` seconds old (on screen)
    // or when nothing is cached (off screen, with `offScreenToo`); otherwise the
    // cached one. A failed or blank capture never replaces the cache.
    WindowImageRef capture(const ShareableWindow& window, double maxHeight, double minAge, bool offScreenToo);
    // Seconds since the cached picture was stored; very large without one.
    double age(std::uint32_t id) const;
    // The cached picture of any age, else the older window-image call once.
    WindowImageRef windowServerImage(std::uint32_t id);
    WindowImageRef cached(std::uint32_t id) const;

    void forget(std::uint32_t id);
    std::size_t count() const { return cache.size(); }

    // Whether every sampled pixel is fully transparent (only 32-bit pictures can be).
    static bool isBlank(const CapturedImage& image);
    // The distance between sampled bytes for a picture of `byteCount` bytes.
    static std::size_t samplingStep(std::size_t byteCount);

private:
    WindowImageRef store(std::uint32_t id, const CapturedImage& image);

    ScreenCapture& screen;
    std::map<std::uint32_t, Entry> cache;
};

} // namespace harbex
