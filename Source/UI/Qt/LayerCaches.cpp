#include "UI/Qt/LayerCaches.h"

#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/ElementLook.h"
#include "UI/Qt/LayerCache.h"
#include "UI/Qt/PaintTree.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace harbex::ui::raster {

// The renderer painting now: what its frames make or ask for is kept as its own.
const void* paintingFor = nullptr;

// Frames of window renderers, for telling a size at rest from one that moves.
std::uint64_t renderFrameNumber = 1;
int exactLayerBudget = 0;

namespace {

// What a kept layer or picture holds: its pixels.
struct PixelBytes {
    std::size_t operator()(const QImage& image) const {
        return std::size_t(std::max<qsizetype>(0, image.sizeInBytes()));
    }
    std::size_t operator()(const Layer& layer) const { return (*this)(layer.image); }
};

template <class Value>
using KeptPixels = LayerCache<Value, PixelBytes>;

constexpr int framesAtRest = 4;

// The kept layers and pictures are never destroyed: a renderer that outlives them at exit lets its own go.
KeptPixels<Layer>& shadowCache() {
    static auto& cache = *new KeptPixels<Layer>(8 << 20);
    return cache;
}

KeptPixels<Layer>& blurCache() {
    static auto& cache = *new KeptPixels<Layer>(4 << 20);
    return cache;
}

bool allClear(const QImage& image, const QRect& rect) {
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)) + rect.left();
        std::uint32_t any = 0;
        for (int x = 0; x < rect.width(); ++x)
            any |= line[x];
        if (any)
            return false;
    }
    return true;
}

std::uint64_t pixelHash(const QImage& image, const QRect& rect) {
    // Four independent lanes keep the multiplications from waiting on each other.
    std::uint64_t lanes[4] = {1469598103934665603ull, 7, 11, 13};
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)) + rect.left();
        for (int x = 0; x < rect.width(); ++x)
            lanes[x & 3] = (lanes[x & 3] ^ line[x]) * 1099511628211ull;
    }
    return lanes[0] ^ (lanes[1] << 1) ^ (lanes[2] << 2) ^ (lanes[3] << 3);
}

// A frosted backing's blur, made from the pixels beneath it.
struct Backing {
    QImage image;
    std::uint64_t beneath = 0; // the hash of those pixels
};

struct BackingBytes {
    std::size_t operator()(const Backing& backing) const { return PixelBytes{}(backing.image); }
};

// One blur per place a backing lies: a window that fades in over the desktop meets new
// pixels beneath at every frame of the fade, and a blur of each frame's pixels was never
// asked for again.
LayerCache<Backing, BackingBytes>& materialCache() {
    static auto& cache = *new LayerCache<Backing, BackingBytes>(8 << 20);
    return cache;
}

// Paints a subtree into a layer of `pixelSize`, with the node's frame mapped onto
// the layer minus `margin` points (scaled alike) on every side.
QImage layerOf(const LayoutNode& ln, const PaintState& state, double margin, QSize pixelSize, double pixelsPerPoint) {
    QImage layer(pixelSize, QImage::Format_ARGB32_Premultiplied);
    layer.setDotsPerMeterX(3780);
    layer.setDotsPerMeterY(3780);
    layer.fill(Qt::transparent);
    QPainter lp(&layer);
    lp.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    const double sx = (pixelSize.width() - 2 * margin * pixelsPerPoint) / std::max(1e-6, ln.frame.width());
    const double sy = (pixelSize.height() - 2 * margin * pixelsPerPoint) / std::max(1e-6, ln.frame.height());
    lp.translate(margin * pixelsPerPoint, margin * pixelsPerPoint);
    lp.scale(sx, sy);
    lp.translate(-ln.frame.minX(), -ln.frame.minY());
    const PaintRecords* records = std::exchange(activeRecords, nullptr); // a layer is painted whole
    paintContent(lp, ln, state);
    activeRecords = records;
    lp.end();
    return layer;
}

// The device pixels a point of the painter's coordinates covers, for a layer made to be
// drawn unscaled: a view drawn scaled down (a card laid out at its largest size and shown
// smaller) has fewer than one, and a layer made finer than that drawn as it is would be
// too large.
double layerPixelsPerPoint(const QPainter& p) {
    return std::max(1.0 / 64, std::sqrt(std::abs(p.worldTransform().determinant())));
}

// A shadow or blur layer for `ln`, kept per look and per size bucket: a tile growing
// under the pointer reuses its layer, scaled by a few per cent, until it crosses a bucket.
const Layer& makeLayer(KeptPixels<Layer>& cache, std::uint64_t key, const LayoutNode& ln, const PaintState& state,
                       bool shadow, QSize pixels, double pixelsPerPoint, bool exact) {
    const Decoration& d = ln.node->decoration;
    const double radius = shadow ? d.shadow->radius : d.blurRadius;
    // Three box blurs of half the radius reach one and a half radii: the layer needs no more room.
    const double margin = shadow ? radius * 1.5 + 0.5 : radius * 2;
    const int pad = int(std::ceil(margin * pixelsPerPoint));
    QImage image =
        layerOf(ln, state, margin, QSize(pixels.width() + 2 * pad, pixels.height() + 2 * pad), pixelsPerPoint);
    image = shadow ? shadowOf(image, qtColor(d.shadow->color), radius * pixelsPerPoint)
                   : blurred(image, radius * pixelsPerPoint);
    const double px = pad / double(pixels.width()), py = pad / double(pixels.height());
    return cache.insert(key, {image, QRectF(-px, -py, 1 + 2 * px, 1 + 2 * py), exact}, paintingFor);
}

// Whether the layer of `key` is at rest: asked for in each of the last few frames (a slowly
// growing tile passes through sizes), or asked for off screen.
bool layerAtRest(std::uint64_t key) {
    struct Streak {
        std::uint64_t lastFrame = 0;
        int frames = 0;
    };
    static std::unordered_map<std::uint64_t, Streak> streaks;
    Streak& streak = streaks[key];
    streak.frames =
        streak.lastFrame + 1 >= renderFrameNumber ? streak.frames + (streak.lastFrame != renderFrameNumber) : 1;
    streak.lastFrame = renderFrameNumber;
    const bool atRest = activeFrame == nullptr || (streak.frames >= framesAtRest && exactLayerBudget > 0);
    if (streaks.size() > 4096)
        streaks.clear();
    return atRest;
}

// The layer per size bucket, for a size that moves.
const Layer& bucketedLayer(KeptPixels<Layer>& cache, const LayoutNode& ln, const PaintState& state, bool shadow,
                           double devicePixelsPerPoint) {
    const Decoration& d = ln.node->decoration;
    const double radius = shadow ? d.shadow->radius : d.blurRadius;
    const double wanted =
        shadow ? std::min(devicePixelsPerPoint, std::max(1.0, 4 / std::max(radius, 0.1)) * devicePixelsPerPoint / 2)
               : devicePixelsPerPoint;
    // The layer's resolution goes in steps of a sixteenth of an octave: a view drawn scaled
    // (a card laid out at its largest size and shown smaller) meets a new scale at every
    // frame of a sweep, and its layers are shared within a step as a growing tile's are
    // within a size bucket.
    const double pixelsPerPoint = std::exp2(std::round(16 * std::log2(wanted)) / 16);
    auto bucket = [&](double points) {
        // Steps of 6 to 12 % of the size, at least 4 pixels.
        const double pixels = std::max(1.0, points * pixelsPerPoint);
        const double step = std::max(4.0, std::exp2(std::floor(std::log2(pixels))) / 8);
        return int(std::ceil(pixels / step) * step);
    };
    const QSize bucketPixels(bucket(ln.frame.width()), bucket(ln.frame.height()));
    // While it moves, the layer of the same drawing at another scale is scaled: a growing
    // tile's corners, fonts and shadow grow with it, and each frame made a layer of its own.
    const double unit = std::max(ln.frame.height(), 1.0);
    Hasher key;
    key.add(relativeLook(ln, ln.frame, state, true)), key.add(shadow);
    if (shadow)
        key.add(d.shadow->color), key.addLength(d.shadow->radius, unit);
    else
        key.addLength(d.blurRadius, unit);
    key.add(bucketPixels.width()), key.add(bucketPixels.height()), key.add(pixelsPerPoint);
    if (Layer* found = cache.find(key.value(), paintingFor))
        return *found;
    return makeLayer(cache, key.value(), ln, state, shadow, bucketPixels, pixelsPerPoint, false);
}

// Applies colour filters to premultiplied pixels in place.
void applyFilters(QImage& image, const ImageFilters& f) {
    const double brightness = std::clamp(f.brightness, -1.0, 1.0) * 255;
    const int width = image.width(), height = image.height();
    // An icon's flat areas repeat a pixel along the line: it filters to what it did last.
    QRgb lastIn = 0, lastOut = 0;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int a = qAlpha(line[x]);
            if (a == 0)
                continue;
            if (line[x] == lastIn) {
                line[x] = lastOut;
                continue;
            }
            lastIn = line[x];
            if (f.alphaShade) {
                const Color c = *f.alphaShade;
                const double coverage = a * c.alpha;
                line[x] = lastOut = qRgba(int(c.redComponent * coverage), int(c.greenComponent * coverage),
                                          int(c.blueComponent * coverage), int(coverage));
                continue;
            }
            // Work on straight colour, 0…255.
            double r = qRed(line[x]) * 255.0 / a, g = qGreen(line[x]) * 255.0 / a, b = qBlue(line[x]) * 255.0 / a;
            r += brightness, g += brightness, b += brightness;
            const double grey = 0.2126 * r + 0.7152 * g + 0.0722 * b;
            const double keep = f.saturation * (1 - f.grayscale);
            r = grey + (r - grey) * keep, g = grey + (g - grey) * keep, b = grey + (b - grey) * keep;
            if (f.colorMultiply) {
                r *= f.colorMultiply->redComponent, g *= f.colorMultiply->greenComponent,
                    b *= f.colorMultiply->blueComponent;
            }
            auto channel = [&](double v) { return int(std::clamp(v, 0.0, 255.0) * a / 255.0 + 0.5); };
            const int alpha = f.colorMultiply ? int(a * std::clamp(f.colorMultiply->alpha, 0.0, 1.0) + 0.5) : a;
            const double rescale = a ? double(alpha) / a : 0;
            line[x] = lastOut =
                qRgba(int(channel(r) * rescale), int(channel(g) * rescale), int(channel(b) * rescale), alpha);
        }
    }
}

KeptPixels<Layer>& filterCache() {
    static auto& cache = *new KeptPixels<Layer>(4 << 20);
    return cache;
}

// ---- Kept pictures ----------------------------------------------------------------

// A subtree's look for a kept picture: what each node draws, its decoration and its frame
// relative to `origin`, exactly (the picture is copied, never scaled), and in `bounds` the
// points its drawing may reach. False when the subtree draws what a picture cannot keep:
// effects read or spread beyond it, blends and materials read what lies beneath, and
// controls and canvases follow the frame's state and clock.
bool pictureLook(Hasher& h, const LayoutNode& ln, Point origin, const PaintState& state, Rect& bounds) {
    const Node& n = *ln.node;
    const Decoration& d = n.decoration;
    if (d.material || (d.shadow && state.shadows) || d.blurRadius > 0 || n.drawing.blendMode != BlendMode::normal ||
        n.drawing.filters.any() || n.drawing.mask || n.control || n.kind == Kind::canvas || n.kind == Kind::progress ||
        n.kind == Kind::scroll)
        return false;
    if (drawsNothing(ln)) {
        h.add(0);
        return true;
    }
    hashOwnContent(h, ln, state);
    hashDecoration(h, ln);
    h.add(Rect(ln.frame.minX() - origin.x, ln.frame.minY() - origin.y, ln.frame.width(), ln.frame.height()));
    if (drawsOwnContent(n)) {
        const double reach = ownOverhang(ln);
        const Rect drawn = ln.frame.insetBy(-reach, -reach);
        const double minX = std::min(bounds.minX(), drawn.minX()), minY = std::min(bounds.minY(), drawn.minY());
        bounds = Rect(minX, minY, std::max(bounds.maxX(), drawn.maxX()) - minX,
                      std::max(bounds.maxY(), drawn.maxY()) - minY);
    }
    h.add(int(ln.children.size()));
    for (const LayoutNode& child : ln.children)
        if (!pictureLook(h, child, origin, state, bounds))
            return false;
    return true;
}

KeptPixels<QImage>& pictureCache() {
    static auto& cache = *new KeptPixels<QImage>(8 << 20);
    return cache;
}

std::uint64_t picturesMade = 0;

} // namespace

void paintMaterial(QPainter& p, const LayoutNode& ln) {
    const Decoration& d = ln.node->decoration;
    // Frosted backing: blur what is already painted beneath us in this window, then tint it.
    const QPainterPath region =
        d.clipShape ? shapePath(*d.clipShape->shape, ln.frame) : shapePath(ShapeProps{}, ln.frame);
    const PaintRecord* record = activeRecords ? activeRecords->find(recordKey(ln)) : nullptr;
    const bool nothingBeneath = record && !record->material;
    if (auto* image = nothingBeneath ? nullptr : dynamic_cast<QImage*>(p.device())) {
        const QRect pixels = p.transform().mapRect(qrect(ln.frame)).toAlignedRect().intersected(image->rect());
        if (!pixels.isEmpty()) {
            // Nothing beneath (a panel over the desktop) blurs to nothing; otherwise the blur
            // is kept for as long as the pixels beneath and the frame stay the same.
            if (!allClear(*image, pixels)) {
                Hasher key;
                key.add(pixels.x()), key.add(pixels.y()), key.add(pixels.width()), key.add(pixels.height());
                const std::uint64_t beneath = pixelHash(*image, pixels);
                Backing* backing = materialCache().find(key.value(), paintingFor);
                if (!backing || backing->beneath != beneath)
                    backing =
                        &materialCache().insert(key.value(), {blurred(image->copy(pixels), 24), beneath}, paintingFor);
                QBrush texture(backing->image);
                texture.setTransform(QTransform::fromTranslate(pixels.x(), pixels.y()) * p.transform().inverted());
                p.fillPath(region, texture);
            }
        }
    }
    p.fillPath(region, colorOf(*d.material, ln.environment));
}

// A shadow or blur layer for `ln`, kept per look. At rest (the same size as the last
// frame) it is made at the frame's exact pixel size and goes down unscaled. While the
// size moves (a tile growing under the pointer) a layer per size bucket is scaled by a
// few per cent instead; shadows of those are made at half resolution, as they are soft.
const Layer& effectLayer(QPainter& p, const LayoutNode& ln, const PaintState& state, bool shadow) {
    const Decoration& d = ln.node->decoration;
    const double devicePixelsPerPoint = layerPixelsPerPoint(p);
    Hasher look;
    look.add(relativeLook(ln, ln.frame, state));
    look.add(shadow);
    if (shadow)
        look.add(d.shadow->color), look.add(d.shadow->radius);
    else
        look.add(d.blurRadius);
    KeptPixels<Layer>& cache = shadow ? shadowCache() : blurCache();

    const QSize exactPixels(std::max(1, int(std::lround(ln.frame.width() * devicePixelsPerPoint))),
                            std::max(1, int(std::lround(ln.frame.height() * devicePixelsPerPoint))));
    Hasher exactKey;
    exactKey.add(look.value()), exactKey.add(exactPixels.width()), exactKey.add(exactPixels.height()),
        exactKey.add(devicePixelsPerPoint);
    if (Layer* found = cache.find(exactKey.value(), paintingFor))
        return *found;
    if (layerAtRest(exactKey.value())) {
        if (activeFrame)
            --exactLayerBudget;
        return makeLayer(cache, exactKey.value(), ln, state, shadow, exactPixels, devicePixelsPerPoint, true);
    }
    return bucketedLayer(cache, ln, state, shadow, devicePixelsPerPoint);
}

void drawLayer(QPainter& p, const Layer& layer, const Rect& frame, double dx, double dy) {
    const QRectF target(frame.minX() + layer.rect.x() * frame.width() + dx,
                        frame.minY() + layer.rect.y() * frame.height() + dy, layer.rect.width() * frame.width(),
                        layer.rect.height() * frame.height());
    if (layer.exact && p.worldTransform().type() <= QTransform::TxScale) {
        const QRectF device = p.worldTransform().mapRect(target);
        p.save();
        p.resetTransform();
        p.drawImage(QPoint(int(std::lround(device.x())), int(std::lround(device.y()))), layer.image);
        p.restore();
        return;
    }
    if (p.worldTransform().type() <= QTransform::TxScale) {
        drawOnWholePixels(p, p.worldTransform().mapRect(target), layer.image);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, layer.image);
}

namespace {

// What a filtered layer shows: the node's content, filters, mask and clips, and its subtree.
// The node's own opacity, scale and turn are left out: they are applied as the layer is
// drawn, so a tile lifting under the pointer meets its layer again at each pixel size.
std::uint64_t filteredLook(const LayoutNode& ln, const PaintState& state) {
    const Node& n = *ln.node;
    const Decoration& d = n.decoration;
    Hasher h;
    hashOwnContent(h, ln, state);
    h.add(d.clips);
    if (d.material)
        h.add(*d.material, ln.environment.scheme);
    if (d.clipShape)
        h.add(int(d.clipShape->shape->shape)), h.add(d.clipShape->shape->cornerRadius),
            h.add(int(d.clipShape->shape->cornerStyle));
    const ImageFilters& f = n.drawing.filters;
    h.add(f.brightness), h.add(f.saturation), h.add(f.grayscale);
    h.add(f.colorMultiply.value_or(Color::clear)), h.add(f.alphaShade.value_or(Color::clear));
    if (const Node* mask = n.drawing.mask.get()) {
        h.add(int(mask->shape->shape)), h.add(mask->shape->cornerRadius), h.add(int(mask->shape->cornerStyle));
        h.add(mask->shape->fill.value_or(Paint(Color::black)), ln.environment.scheme);
    }
    h.add(int(ln.children.size()));
    for (const LayoutNode& child : ln.children)
        h.add(relativeLook(child, ln.frame, state));
    return h.value();
}

} // namespace

// A subtree painted at its exact pixel size with the node's filters applied, kept per look.
const Layer& filteredLayer(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const double pixelsPerPoint = layerPixelsPerPoint(p);
    const QSize pixels(std::max(1, int(std::lround(ln.frame.width() * pixelsPerPoint))),
                       std::max(1, int(std::lround(ln.frame.height() * pixelsPerPoint))));
    Hasher key;
    key.add(filteredLook(ln, state)), key.add(pixels.width()), key.add(pixels.height());
    // The layer is painted at its frame's size in points stretched over `pixels`.
    key.add(ln.frame.width()), key.add(ln.frame.height());
    if (Layer* found = filterCache().find(key.value(), paintingFor))
        return *found;
    QImage image = layerOf(ln, state, 0, pixels, pixelsPerPoint);
    if (ln.node->drawing.filters.any())
        applyFilters(image, ln.node->drawing.filters);
    if (const Node* mask = ln.node->drawing.mask.get()) {
        // Keep the layer only as far as the mask's fill covers (a gradient fades it).
        // The mask is drawn on its own first: outside its shape nothing may remain.
        QImage coverage(pixels, QImage::Format_ARGB32_Premultiplied);
        coverage.fill(Qt::transparent);
        QPainter cp(&coverage);
        cp.setRenderHint(QPainter::Antialiasing);
        const Rect unit{0, 0, double(pixels.width()), double(pixels.height())};
        cp.fillPath(shapePath(*mask->shape, unit),
                    brushOf(mask->shape->fill.value_or(Paint(Color::black)), ln.environment, unit));
        cp.end();
        QPainter mp(&image);
        mp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mp.drawImage(0, 0, coverage);
        mp.end();
    }
    return filterCache().insert(key.value(), {image, QRectF(0, 0, 1, 1), true}, paintingFor);
}

std::uint64_t keptPicturesMade() { return picturesMade; }

std::size_t keptPictureBytes() { return pictureCache().byteSize(); }

void dropKeptPixelsOf(const void* owner) {
    shadowCache().dropOwnedBy(owner);
    blurCache().dropOwnedBy(owner);
    materialCache().dropOwnedBy(owner);
    filterCache().dropOwnedBy(owner);
    pictureCache().dropOwnedBy(owner);
}

namespace {

// Paints `ln`'s subtree into a new picture of `pixels` with `transform` (points to its pixels).
QImage pictureOf(const QPainter& p, const LayoutNode& ln, const PaintState& state, QSize pixels,
                 const QTransform& transform) {
    QImage made(pixels, QImage::Format_ARGB32_Premultiplied);
    made.setDotsPerMeterX(3780);
    made.setDotsPerMeterY(3780);
    made.fill(Qt::transparent);
    QPainter lp(&made);
    lp.setRenderHints(p.renderHints());
    lp.setFont(p.font());
    lp.setWorldTransform(transform);
    const PaintRecords* records = std::exchange(activeRecords, nullptr); // the picture is drawn whole
    paintContent(lp, ln, state);
    activeRecords = records;
    lp.end();
    ++picturesMade;
    return made;
}

// The scale of the one picture a view drawn at `asked` pixels per point, moving, is copied from:
// twice the window's, or the scale asked to a quarter where that is larger.
double growingPictureScale(double asked) { return std::max(2 * activeScale, std::ceil(asked * 4) / 4); }

// Draws `ln` at a scale that moves from frame to frame (a tile growing and shrinking under the
// pointer) from that picture, smoothed down to the size asked: drawn afresh at each scale, a few
// symbol layers were a thirtieth of a sweep's frame. `look` is the subtree's, `bounds` its reach
// in points.
bool paintGrowingPicture(QPainter& p, const LayoutNode& ln, const PaintState& state, std::uint64_t look,
                         const Rect& bounds) {
    const QTransform& t = p.worldTransform();
    const double made = growingPictureScale(t.m11());
    const QSize pixels(int(std::ceil(bounds.width() * made)), int(std::ceil(bounds.height() * made)));
    if (pixels.isEmpty() || pixels.width() > 1024 || pixels.height() > 1024)
        return false;
    Hasher h;
    h.add(look), h.add(made), h.add(pixels.width()), h.add(pixels.height());
    const QImage* picture = pictureCache().find(h.value(), paintingFor);
    if (!picture) {
        const QTransform transform(made, 0, 0, made, -bounds.minX() * made, -bounds.minY() * made);
        picture = &pictureCache().insert(h.value(), pictureOf(p, ln, state, pixels, transform), paintingFor);
    }
    const QRectF source(0, 0, bounds.width() * made, bounds.height() * made);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.resetTransform();
    p.drawImage(t.mapRect(qrect(bounds)), *picture, source);
    p.restore();
    return true;
}

} // namespace

// Draws `ln` (a node that keeps its picture) from its picture: made the first time it looks
// so at this fraction of a pixel, then copied pixel for pixel. Over is associative, so the
// copy lands as the subtree's own drawing would, as long as nothing outside it fades or
// blends the whole. Drawn larger or smaller than the window's scale, it is copied from a
// picture of it at another scale while that scale moves, and made at its own once it rests.
// False where it must be drawn as it is.
bool paintKeptPicture(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const QTransform& t = p.worldTransform();
    const Decoration& d = ln.node->decoration;
    if (t.type() > QTransform::TxScale || p.opacity() < 1 ||
        p.compositionMode() != QPainter::CompositionMode_SourceOver || d.opacity * ln.animatedOpacity < 1 ||
        d.scale * ln.animatedScale != 1 || ln.placedScale != 1 || d.scaleX != 1 || d.scaleY != 1 ||
        d.rotationDegrees != 0 || d.clips || d.clipShape)
        return false;
    Hasher h;
    Rect bounds = ln.frame;
    if (!pictureLook(h, ln, ln.frame.origin, state, bounds))
        return false;
    const std::uint64_t look = h.value();
    const QRectF frame = t.mapRect(qrect(ln.frame));
    const QRectF reach = t.mapRect(qrect(bounds));
    // The picture starts on the whole pixel at or before the drawing's reach; the frame's
    // fraction of a pixel is part of what the picture shows.
    const double left = std::floor(reach.left()), top = std::floor(reach.top());
    const QSize pixels(int(std::ceil(reach.right() - left)), int(std::ceil(reach.bottom() - top)));
    if (pixels.isEmpty() || pixels.width() > 1024 || pixels.height() > 1024)
        return false;
    h.add(t.m11()), h.add(t.m22());
    // To a 64th of a pixel: a view that keeps moving by odd fractions still meets its pictures.
    h.add(int(std::lround((frame.left() - left) * 64))), h.add(int(std::lround((frame.top() - top) * 64)));
    h.add(pixels.width()), h.add(pixels.height());
    const QImage* picture = pictureCache().find(h.value(), paintingFor);
    if (!picture) {
        // At the larger picture's own scale a copy would be moved by a fraction of a pixel, which
        // Qt rounds away: it is made at its fraction instead.
        const bool rescaled = activeFrame && t.m11() == t.m22() && std::abs(t.m11() - activeScale) > 1e-9 &&
                              std::abs(growingPictureScale(t.m11()) - t.m11()) > 1e-9;
        if (rescaled) {
            if (!layerAtRest(h.value()))
                return paintGrowingPicture(p, ln, state, look, bounds);
            --exactLayerBudget;
        }
        picture = &pictureCache().insert(
            h.value(), pictureOf(p, ln, state, pixels, t * QTransform::fromTranslate(-left, -top)), paintingFor);
    }
    p.save();
    p.resetTransform();
    p.drawImage(QPointF(left, top), *picture);
    p.restore();
    return true;
}

} // namespace harbex::ui::raster
