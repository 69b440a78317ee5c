/*
 * Draws files dropping through the Trash's rim and coming out as strips inside it. A play renders
 * the pictures once and lays out sprites whose place, scale and opacity are functions of time; the
 * timeline view then draws that stored scene from the elapsed seconds alone. Delayed tasks on the
 * main queue report the filling and the end, and later drop the scene. A generation count keeps an
 * older play from clearing a newer one's scene.
 */
#include "Dock/Views/TrashShredder.h"

#include "Dock/Views/DockTileImage.h"
#include "UI/Qt/Snapshot.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace harbex {

namespace {

// A cubic Bézier timing curve from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2).
double bezier(double x1, double y1, double x2, double y2, double progress) {
    const double x = std::clamp(progress, 0.0, 1.0);
    // One coordinate of the curve at parameter s; the end points 0 and 1 are already folded in,
    // which leaves s cubed as the last term.
    auto at = [](double a, double b, double s) {
        return 3 * a * s * (1 - s) * (1 - s) + 3 * b * s * s * (1 - s) + s * s * s;
    };
    // Progress is the curve's x, not its parameter, so s is found by halving the interval 40
    // times; this needs x to rise with s, as it does when x1 and x2 lie between 0 and 1.
    double lo = 0, hi = 1, s = x;
    for (int i = 0; i < 40; ++i) {
        s = (lo + hi) / 2;
        (at(x1, x2, s) < x ? lo : hi) = s;
    }
    return at(y1, y2, s);
}
double easeIn(double p) { return bezier(0.42, 0, 1, 1, p); }
double easeOut(double p) { return bezier(0, 0, 0.58, 1, p); }
double sink(double p) { return bezier(0.3, 0, 0.6, 1, p); }

double lerp(double a, double b, double f) { return a + (b - a) * f; }
Point lerp(Point a, Point b, double f) { return {lerp(a.x, b.x, f), lerp(a.y, b.y, f)}; }

// Linear keyframes at key times over `duration` from `begin`, held at both ends.
double keyframes(const std::vector<double>& values, const std::vector<double>& times, double begin, double duration,
                 double t) {
    // Without a duration the fraction is 1, so the last value holds at once.
    const double f = duration > 0 ? (t - begin) / duration : 1;
    if (f <= times.front())
        return values.front();
    // `times` must rise strictly and match `values` in length, as neighbouring times are
    // subtracted and divided by.
    for (std::size_t i = 1; i < times.size(); ++i)
        if (f <= times[i])
            return lerp(values[i - 1], values[i], (f - times[i - 1]) / (times[i] - times[i - 1]));
    return values.back();
}

// Null stands for both a missing image and a failed rendering, so callers need a single check.
std::shared_ptr<const ui::EncodedImage> render(const DockImageRef& image, double side, double scale) {
    if (!image)
        return nullptr;
    auto png = ui::renderToPng(DockTileImage(*image, side).frame(side, side), {side, side}, scale);
    if (!png || png->empty())
        return nullptr;
    return std::make_shared<const ui::EncodedImage>(ui::EncodedImage{std::move(*png)});
}

ui::View picture(const std::shared_ptr<const ui::EncodedImage>& image, Rect rect) {
    return ui::Image(image).resizable().frame(rect.width(), rect.height()).position(rect.midX(), rect.midY());
}

ui::View sprite(const TrashShredder::Sprite& s, double t) {
    // The whole picture, stretched so that the crop fills the sprite, then cut to it.
    const double fullW = s.size.width / s.crop.width(), fullH = s.size.height / s.crop.height();
    // The crop is in fractions of the picture: a strip 4 points wide showing a fourteenth of it
    // needs the picture 56 wide, slid left until the crop meets the strip's corner.
    ui::View content = ui::Image(s.image)
                           .resizable()
                           .frame(fullW, fullH)
                           .offset(-s.crop.minX() * fullW, -s.crop.minY() * fullH)
                           .frame(s.size.width, s.size.height, ui::Alignment::topLeading);
    content = s.cornerRadius > 0 ? content.clipShape(ui::RoundedRectangle(s.cornerRadius)) : content.clipped();
    const Point p = s.position(t);
    // Sprites keep their rotation in radians; the view takes degrees.
    return content.rotationEffect(s.rotation * 180 / std::numbers::pi)
        .scaleEffect(s.scale(t))
        .opacity(s.opacity(t))
        .position(p.x, p.y);
}

} // namespace

double TrashShredder::Scene::wallOpacity(double t) const {
    if (t < t0 || t > t0 + length)
        return 0;
    // The wall comes up in the first 15 % and goes in the last 18 %: at a fraction of 0.075 it is
    // halfway up, at 0.275.
    return keyframes({0, 0.55, 0.55, 0}, {0, 0.15, 0.82, 1}, t0, length, t);
}

double TrashShredder::Scene::fullOpacity(double t) const {
    if (!fills)
        return 0;
    // The full bin fades in over 0.14 seconds, so 0.07 seconds after it starts it is half there.
    return std::clamp((t - (t0 + fillsAt)) / 0.14, 0.0, 1.0);
}

Rect TrashShredder::overlayFrame(Rect trash, Point drop) {
    const double w = trash.width();
    const Rect around{trash.minX() - 0.6 * w, trash.minY() - 0.2 * w, trash.width() + 1.2 * w,
                      trash.height() + 0.4 * w};
    // The column leaves room above the bin for the hop. For a bin 100 square at the origin, the
    // first two rectangles together span x from -60 to 160 and y from -90 to 120, and the drop's
    // square widens that as needed.
    const Rect column{trash.minX() - 0.1 * w, trash.maxY() - 1.9 * w, 1.2 * w, 1.9 * w};
    const Rect square{drop.x - w / 2, drop.y - w / 2, w, w};
    return around.united(column).united(square);
}

std::vector<TrashShredder::Sprite>
TrashShredder::feed(const std::vector<std::shared_ptr<const ui::EncodedImage>>& icons, Rect bin, Point drop,
                    double t0) {
    const double w = bin.width();
    const double rim = bin.minY() + 0.2 * bin.height();
    const double l = 0.6 * w;
    const double startY = std::min(drop.y, rim - 0.3 * l); // never starts below the rim
    std::vector<Sprite> sprites;
    // Built from the last icon to the first, so the first file's picture is drawn on top. Each
    // further icon starts 0.04 seconds later and goes in 0.06 of the bin's width further right.
    for (std::size_t back = icons.size(); back-- > 0;) {
        const double k = static_cast<double>(back);
        const double d = 0.06 * w * k;
        const Point start{drop.x, startY};
        const Point apex{bin.midX() + d, rim - (0.42 * l + 0.4 * d)};
        // For a bin 100 wide the icon's centre ends 36 below the rim while half its side, at scale
        // 0.94, is 28.2: it has sunk wholly out of the mask and needs no fade.
        const Point end{bin.midX() + d, rim + 0.6 * l};
        const double begin = t0 + 0.04 * k, duration = 0.48;
        Sprite s;
        s.image = icons[back];
        s.size = {l, l};
        s.rotation = (back % 2 == 0 ? -1 : 1) * k * 0.07; // alternately either way
        // The hop takes 0.24 of the 0.48 seconds, about 0.115, and the sinking the rest; the
        // scale's middle key sits at the same fraction.
        s.position = [=](double t) {
            const double f = std::clamp((t - begin) / duration, 0.0, 1.0);
            return f <= 0.24 ? lerp(start, apex, easeOut(f / 0.24)) : lerp(apex, end, sink((f - 0.24) / 0.76));
        };
        s.scale = [=](double t) { return keyframes({1.15, 1, 0.94}, {0, 0.24, 1}, begin, duration, t); };
        sprites.push_back(std::move(s));
    }
    return sprites;
}

std::vector<TrashShredder::Sprite> TrashShredder::strips(const std::shared_ptr<const ui::EncodedImage>& icon, int count,
                                                         Rect bin, double t0) {
    const double w = bin.width();
    const double rim = bin.minY() + 0.2 * bin.height();
    const double floor = bin.minY() + 0.88 * bin.height();
    const int n = count <= 1 ? 11 : 14;
    const double pitch = 0.6 * w / n;
    std::vector<Sprite> sprites;
    for (int i = 0; i < n; ++i) {
        // Varies the strips without random numbers, so each play looks alike. As 37 leaves 1 when
        // divided by 9, q climbs by 0.125 from 0.25 at i = 0 to 1 at i = 6, then starts again from
        // 0. It sets length, drift, resting depth and delay.
        const double q = ((37 * i + 11) % 9) * 0.125;
        const double h = w * (0.16 * q + 0.32);
        // The strip's lower end starts exactly at the rim, so the body's mask hides it until it
        // moves down.
        const Point start{bin.midX() - 0.3 * w + pitch * (i + 0.5), rim - h / 2};
        // The lower end comes to rest below the floor, where the mask cuts it: by 0.3 of its
        // length at q = 0, by 0.15 at q = 1.
        const Point end{start.x + 0.06 * w * (q - 0.5), floor - (0.3 * q + 0.4) * h / 2};
        const double begin = t0 + 0.13 + 0.07 * q + 0.015 * (i % 3);
        // Strips begin at different times, but taking what is left of the play as the span makes
        // their fades end together.
        const double show = t0 + length - begin;
        Sprite s;
        s.image = icon;
        // The 0.7 taken from the pitch leaves a gap between strips; a very small bin still gets
        // strips one point wide.
        s.size = {std::max(pitch - 0.7, 1.0), h};
        s.cornerRadius = std::min(pitch / 3, 1.0);
        s.crop = {static_cast<double>(i) / n, 0, 1.0 / n, 0.75};
        s.position = [=](double t) { return lerp(start, end, easeIn(std::clamp((t - begin) / 0.36, 0.0, 1.0))); };
        s.opacity = [=](double t) { return keyframes({1, 1, 0}, {0, 0.7, 1}, begin, show, t); };
        sprites.push_back(std::move(s));
    }
    return sprites;
}

// `self` is owned here alone, so weak copies of it expire with the shredder and tell delayed tasks
// that it is gone.
TrashShredder::TrashShredder(double scale)
    : scale(scale > 0 ? scale : 2), self(std::make_shared<TrashShredder*>(this)) {}

std::shared_ptr<const ui::EncodedImage> TrashShredder::bitmap(const DockImageRef& image, double side) {
    if (!image)
        return nullptr;
    for (const Entry& entry : cache)
        if (entry.image == image && entry.side == side)
            return entry.bitmap;
    auto made = render(image, side, scale);
    if (!made)
        return nullptr;
    // A full cache is emptied as a whole; pictures still in a scene live on through their shared
    // pointers. Failures are not stored, so they are tried again.
    if (cache.size() >= cacheLimit)
        cache.clear();
    cache.push_back({image, side, made});
    return made;
}

void TrashShredder::play(const TrashShred& shred, Rect trash, Point dropPoint, const DockImageRef& before,
                         const DockImageRef& after, bool reduceMotion, std::function<void()> onFull,
                         std::function<void()> afterDone) {
    std::vector<std::shared_ptr<const ui::EncodedImage>> icons;
    // Just the first three files are drawn, and one that fails to render is left out rather than
    // replaced by a fourth.
    for (std::size_t i = 0; i < shred.icons.size() && i < 3; ++i)
        if (auto icon = render(shred.icons[i], 128, scale))
            icons.push_back(std::move(icon));
    const double w = trash.width();
    auto beforeBitmap = bitmap(before, w);
    // With nothing to show, both callbacks still run, before this returns, so a caller waiting for
    // the end is not left hanging.
    if (icons.empty() || !beforeBitmap) {
        if (onFull)
            onFull();
        if (afterDone)
            afterDone();
        return;
    }

    Scene next;
    next.frame = overlayFrame(trash, dropPoint);
    // From here on, positions count from the overlay's top-left corner instead of the screen's.
    next.bin = trash.offsetBy(-next.frame.minX(), -next.frame.minY());
    const Point drop{dropPoint.x - next.frame.minX(), dropPoint.y - next.frame.minY()};
    next.before = beforeBitmap;
    next.after = bitmap(after, w);
    // A Trash that was already full has no change to show.
    next.fills = next.after && !shred.wasFull;
    next.rim = next.bin.minY() + 0.2 * next.bin.height();
    next.floor = next.bin.minY() + 0.88 * next.bin.height();
    if (reduceMotion) {
        // One icon replaces feed and strips: within 0.3 seconds it goes from the drop to the bin's
        // centre, shrinks to half and fades out, and it is unseen before and after.
        const Point centre = next.bin.center();
        const double t0 = next.t0;
        Sprite s;
        s.image = icons.front();
        s.size = {0.7 * w, 0.7 * w};
        s.position = [=](double t) { return lerp(drop, centre, easeIn(std::clamp((t - t0) / 0.3, 0.0, 1.0))); };
        s.scale = [=](double t) { return t < t0 || t > t0 + 0.3 ? 0.5 : lerp(1, 0.5, easeIn((t - t0) / 0.3)); };
        s.opacity = [=](double t) { return t < t0 || t > t0 + 0.3 ? 0.0 : lerp(1, 0, easeIn((t - t0) / 0.3)); };
        next.strips.push_back(std::move(s)); // sinks into the bin's body like a strip
    } else {
        next.icons = feed(icons, next.bin, drop, next.t0);
        next.strips = strips(icons.front(), shred.count, next.bin, next.t0);
    }
    scene = std::move(next);
    started = MainQueue::shared().now();
    const std::uint64_t mine = ++generation_;

    MainQueue::shared().postAfter(fillsAt, [onFull = std::move(onFull)] {
        if (onFull)
            onFull();
    });
    // The tasks may run after the shredder is gone, so they hold no `this`; `afterDone` runs even
    // then.
    std::weak_ptr<TrashShredder*> weak = self;
    MainQueue::shared().postAfter(length, [weak, mine, afterDone = std::move(afterDone)] {
        if (afterDone)
            afterDone();
        // The scene outlasts `afterDone` a little, giving the caller time to take its overlay down
        // before the picture goes empty.
        MainQueue::shared().postAfter(cleanUpAfter, [weak, mine] {
            // A newer play owns the picture now; only this play's own is cleared.
            if (auto owner = weak.lock(); owner && (*owner)->generation_ == mine) {
                (*owner)->scene.reset();
                (*owner)->started.reset();
            }
        });
    });
}

ui::View TrashShredder::view(const Scene& s, double t) {
    const double W = s.frame.width(), H = s.frame.height();
    // Later layers cover earlier ones: the empty bin, the full bin fading in, the icons, the
    // strips, then the front wall.
    std::vector<ui::View> layers{picture(s.before, s.bin)};
    if (s.fills)
        layers.push_back(picture(s.after, s.bin).opacity(s.fullOpacity(t)));

    std::vector<ui::View> icons, strips;
    for (const Sprite& sprite_ : s.icons)
        icons.push_back(sprite(sprite_, t));
    for (const Sprite& sprite_ : s.strips)
        strips.push_back(sprite(sprite_, t));
    // Masks are shapes in unit coordinates of the overlay.
    using Op = ui::PathElement::Op;
    auto unit = [&](double x, double y) { return Point{x / W, y / H}; };
    auto band = [&](double top, double bottom) {
        return ui::Path({{Op::move, {unit(0, top)}},
                         {Op::line, {unit(W, top)}},
                         {Op::line, {unit(W, bottom)}},
                         {Op::line, {unit(0, bottom)}},
                         {Op::close, {}}})
            .fill(Color::black);
    };
    // Each group is framed to the whole overlay, so that a mask given in the overlay's fractions
    // lines up with its sprites.
    auto whole = [&](std::vector<ui::View> views) {
        return ui::ZStack(ui::Alignment::topLeading, std::move(views)).frame(W, H, ui::Alignment::topLeading);
    };
    // Icons vanish as they sink below the rim.
    layers.push_back(whole(std::move(icons)).mask(band(0, s.rim)).testId("shred.icons"));
    // Strips show only inside the bin's tapering body.
    const double w = s.bin.width(), mid = s.bin.midX();
    // The body narrows from 0.7 of the bin's width at the rim to 0.5 at the floor. The strips span
    // 0.6, so they enter uncut and the outermost are trimmed as they fall.
    const ui::View body = ui::Path({{Op::move, {unit(mid - 0.35 * w, s.rim)}},
                                    {Op::line, {unit(mid + 0.35 * w, s.rim)}},
                                    {Op::line, {unit(mid + 0.25 * w, s.floor)}},
                                    {Op::line, {unit(mid - 0.25 * w, s.floor)}},
                                    {Op::close, {}}})
                              .fill(Color::black);
    layers.push_back(whole(std::move(strips)).mask(body).testId("shred.strips"));
    // The front wall: the bin's lower 80 %, half seen, over everything.
    layers.push_back(whole({picture(s.before, s.bin)})
                         .mask(band(s.bin.minY() + 0.2 * s.bin.height(), s.bin.maxY()))
                         .opacity(s.wallOpacity(t))
                         .testId("shred.wall"));
    return ui::ZStack(ui::Alignment::topLeading, std::move(layers))
        .frame(W, H, ui::Alignment::topLeading)
        .allowsHitTesting(false);
}

ui::View TrashShredder::view() const {
    if (!scene || !started)
        return ui::EmptyView();
    // The timeline gets its own copy of the scene, so it can go on drawing after the cleanup
    // resets the member.
    const Scene s = *scene;
    const double origin = started->secondsSince1970;
    return ui::TimelineView(false, [s, origin](double now) { return view(s, now - origin); });
}

} // namespace harbex
