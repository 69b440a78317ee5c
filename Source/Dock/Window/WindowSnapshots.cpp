/*
 * Captures window pictures at a size suited to their display and keeps the latest good one per
 * window with its time. A request is first answered from the cache where size, age or visibility
 * allow; otherwise a capture is tried, and a blank or failed one falls back to what is cached.
 * Successful pictures from both capture calls go through the same storing step, which stamps the
 * time that later age checks read.
 */
#include "Dock/Window/WindowSnapshots.h"

#include "Foundation/MainQueue.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace harbex {

namespace {
std::unique_ptr<WindowSnapshots>& sharedSnapshots() {
    static std::unique_ptr<WindowSnapshots> snapshots;
    return snapshots;
}
constexpr double snapshotMinimumWidth = 120, snapshotMinimumHeight = 80; // points
} // namespace

WindowSnapshots& WindowSnapshots::shared() {
    auto& snapshots = sharedSnapshots();
    if (!snapshots)
        snapshots = std::make_unique<WindowSnapshots>();
    return *snapshots;
}

// References obtained from shared() dangle after this; the next shared() call builds an empty
// store.
void WindowSnapshots::resetShared() { sharedSnapshots().reset(); }

WindowImageRef WindowSnapshots::cached(std::uint32_t id) const {
    auto it = cache.find(id);
    return it == cache.end() ? nullptr : it->second.image;
}

double WindowSnapshots::age(std::uint32_t id) const {
    auto it = cache.find(id);
    if (it == cache.end())
        return 1e12;
    return MainQueue::shared().now() - it->second.at;
}

WindowImageRef WindowSnapshots::capture(const ShareableWindow& window, double maxHeight, double minAge,
                                        bool offScreenToo) {
    const auto id = window.id;
    const Rect frame = window.frame;
    if (frame.width() < snapshotMinimumWidth || frame.height() < snapshotMinimumHeight)
        return cached(id);
    if (window.isOnScreen) {
        // With nothing cached the age is 1e12, so an ordinary minAge lets the first capture
        // through.
        if (age(id) < minAge)
            return cached(id);
    } else if (!offScreenToo || cache.contains(id)) {
        return cached(id);
    }

    // A box 2.4 times as wide as high bounds the picture; small windows are
    // captured larger than their size in points.
    const double width = std::max(frame.width() <= 1 ? 1.0 : frame.width(), 1.0);
    const double height = std::max(frame.height() <= 1 ? 1.0 : frame.height(), 1.0);
    // The smaller ratio wins so that both limits hold. A 1200 × 800 window at maxHeight 100 gives
    // min(480 / 1200, 200 / 800) = 0.25, hence 300 × 200 pixels.
    const double scale = std::min((2 * maxHeight * 2.4) / width, (2 * maxHeight) / height);
    const int outputWidth = int(width * scale);
    const int outputHeight = int(height * scale);

    auto image = screen.capture(id, outputWidth, outputHeight);
    if (image && !isBlank(*image))
        return store(id, *image);
    // An off-screen window gets here without a cached picture, so this goes on to the window-image
    // call.
    if (!window.isOnScreen) {
        if (auto fallback = windowServerImage(id))
            return fallback;
    }
    return cached(id);
}

WindowImageRef WindowSnapshots::windowServerImage(std::uint32_t id) {
    if (auto image = cached(id))
        return image;
    auto image = screen.windowImage(id);
    if (!image || image->width < 2 || image->height < 2 || isBlank(*image))
        return nullptr;
    return store(id, *image);
}

void WindowSnapshots::forget(std::uint32_t id) { cache.erase(id); }

WindowImageRef WindowSnapshots::store(std::uint32_t id, const CapturedImage& captured) {
    auto image = std::make_shared<WindowImage>();
    image->pixelWidth = captured.width;
    image->pixelHeight = captured.height;
    if (!captured.png.empty()) {
        auto encoded = std::make_shared<ui::EncodedImage>();
        encoded->bytes = captured.png;
        image->encoded = std::move(encoded);
    }
    cache[id] = {image, MainQueue::shared().now()};
    return image;
}

std::size_t WindowSnapshots::samplingStep(std::size_t byteCount) {
    // Rounding down to a multiple of 4 keeps samples on the same byte of a pixel: 1,000,000 bytes
    // give 15625, then 15624. The floor of 511 gives 7, then 4.
    const std::size_t step = (std::max<std::size_t>(byteCount, 511) / 64) / 4 * 4;
    return std::max<std::size_t>(step, 4);
}

bool WindowSnapshots::isBlank(const CapturedImage& image) {
    const auto& bytes = image.pixels;
    // Pictures that cannot be judged count as not blank and are kept.
    if (bytes.size() < 4 || image.bitsPerPixel != 32)
        return false;
    const std::size_t step = samplingStep(bytes.size());
    // Starts at the fourth byte of the first pixel, which is read as its alpha.
    for (std::size_t offset = 3; offset < bytes.size(); offset += step) {
        if (bytes[offset] != 0)
            return false;
    }
    return true;
}

} // namespace harbex
