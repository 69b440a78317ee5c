#pragma once

#include "Dock/Model/DockTrash.h"
#include "Foundation/MainQueue.h"
#include "UI/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The short shredder over the Trash tile when files are dropped on it: the
// dropped items' icons hop above the bin and sink into it, strips cut from the
// first icon fall through the bin's body behind a translucent front wall, and
// an empty bin turns into the full one. Every motion is worked out up front
// from the start time, so a frame only evaluates it. The panel controller
// hosts `view()` in a transparent overlay that takes no clicks. Main thread only.
class TrashShredder {
public:
    static constexpr double length = 0.62;  // seconds from the start to the end
    static constexpr double fillsAt = 0.44; // the bin looks full
    static constexpr double cleanUpAfter = 0.05;
    static constexpr std::size_t cacheLimit = 9;

    // One moving picture: where it is (its centre), how large, turned and seen at time t.
    struct Sprite {
        std::shared_ptr<const ui::EncodedImage> image;
        Size size;
        double cornerRadius = 0;
        // The part of the picture shown, in unit coordinates (x, y, width, height).
        Rect crop{0, 0, 1, 1};
        std::function<Point(double t)> position;
        std::function<double(double t)> scale = [](double) { return 1.0; };
        std::function<double(double t)> opacity = [](double) { return 1.0; };
        double rotation = 0; // radians
    };

    // Everything one play draws, in the overlay's coordinates (y down), times
    // in seconds after the play's start.
    struct Scene {
        Rect frame; // the overlay, in screen coordinates
        Rect bin;   // the Trash tile inside it
        double t0 = 0.016;
        std::shared_ptr<const ui::EncodedImage> before, after;
        bool fills = false; // the full bin fades in
        double rim = 0, floor = 0;
        std::vector<Sprite> icons;  // clipped above the rim
        std::vector<Sprite> strips; // clipped to the bin's body
        double wallOpacity(double t) const;
        double fullOpacity(double t) const;
    };

    // The rectangles a play covers (screen coordinates, y down): the Trash
    // grown sideways and upwards, the column above it, and the drop point's square.
    static Rect overlayFrame(Rect trash, Point dropPoint);
    // The hop of the icons: 0.6 of the bin wide, the last given first so that the first ends on top.
    static std::vector<Sprite> feed(const std::vector<std::shared_ptr<const ui::EncodedImage>>& icons, Rect bin,
                                    Point drop, double t0);
    // The strips cut from `icon`: 11 for one item, 14 for more.
    static std::vector<Sprite> strips(const std::shared_ptr<const ui::EncodedImage>& icon, int count, Rect bin,
                                      double t0);

    explicit TrashShredder(double scale = 2);
    TrashShredder(const TrashShredder&) = delete;
    TrashShredder& operator=(const TrashShredder&) = delete;

    // A bitmap of `image` for a square of `side` points, kept for later plays.
    // Each entry holds its image, so an entry always belongs to the image it was made for.
    std::shared_ptr<const ui::EncodedImage> bitmap(const DockImageRef& image, double side);
    std::size_t cachedBitmaps() const { return cache.size(); }

    // Plays `shred` over the Trash at `trash` (screen coordinates) for a drop at
    // `dropPoint`. `onFull` runs at 0.44 s, `afterDone` at 0.62 s; with nothing to
    // draw both run at once. A newer play replaces the older one's picture.
    void play(const TrashShred& shred, Rect trash, Point dropPoint, const DockImageRef& before,
              const DockImageRef& after, bool reduceMotion, std::function<void()> onFull,
              std::function<void()> afterDone);

    // What shows now; none between plays.
    const std::optional<Scene>& current() const { return scene; }
    std::optional<Date> startedAt() const { return started; }
    std::uint64_t generation() const { return generation_; }

    // The overlay's content at `elapsed` seconds after the start.
    static ui::View view(const Scene& scene, double elapsed);
    // The overlay's content, following the main queue's clock while a play lasts.
    ui::View view() const;

private:
    struct Entry {
        DockImageRef image;
        double side = 0;
        std::shared_ptr<const ui::EncodedImage> bitmap;
    };
    double scale;
    std::vector<Entry> cache;
    std::optional<Scene> scene;
    std::optional<Date> started;
    std::uint64_t generation_ = 0;
    std::shared_ptr<TrashShredder*> self;
};

} // namespace harbex
