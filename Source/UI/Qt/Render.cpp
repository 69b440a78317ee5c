#include "UI/Qt/Render.h"

#include "UI/ChartTicks.h"
#include "UI/Qt/Canvas.h"
#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/DrawPrimitives.h"
#include "UI/Qt/DrawnGeometry.h"
#include "UI/Qt/ElementLook.h"
#include "UI/Qt/HashedTable.h"
#include "UI/Qt/ImageCache.h"
#include "UI/Qt/LayerCache.h"
#include "UI/Qt/PaintRecords.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Qt/Startup.h"
#include "UI/Qt/SymbolGlyphs.h"
#include "UI/Qt/TextEngine.h"
#include "UI/Symbols.h"

#include <QBuffer>
#include <QConicalGradient>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace harbex::ui {

namespace raster {

// ---- Layer caches ----------------------------------------------------------------

struct Layer {
    QImage image;
    QRectF rect;        // where the image goes, in fractions of the frame it is drawn for
    bool exact = false; // made at the frame's own pixel size: drawn unscaled
};

// What a kept layer or picture holds: its pixels.
struct PixelBytes {
    std::size_t operator()(const QImage& image) const {
        return std::size_t(std::max<qsizetype>(0, image.sizeInBytes()));
    }
    std::size_t operator()(const Layer& layer) const { return (*this)(layer.image); }
};

template <class Value>
using KeptPixels = LayerCache<Value, PixelBytes>;

// The renderer painting now: what its frames make or ask for is kept as its own.
const void* paintingFor = nullptr;

// Frames of window renderers, for telling a size at rest from one that moves.
std::uint64_t renderFrameNumber = 1;
int exactLayerBudget = 0;
constexpr int exactLayersPerFrame = 1; // the rest wait: a frame must not stall on a row of fresh layers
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

// The renderer's view of the frame being painted: records for culling; none off screen.
const PaintRecords* activeRecords = nullptr;
QRect activeCull;

void paintNode(QPainter& p, const LayoutNode& ln, const PaintState& state);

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

void paintContent(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const Node& node = *ln.node;
    const Decoration& d = node.decoration;
    if (d.material)
        paintMaterial(p, ln);
    const bool clips = d.clips || d.clipShape;
    if (clips) {
        p.save();
        if (d.clipShape && d.clipShape->shape->shape != ShapeKind::rectangle)
            p.setClipPath(shapePath(*d.clipShape->shape, ln.frame), Qt::IntersectClip);
        else
            p.setClipRect(qrect(ln.frame), Qt::IntersectClip);
    }
    drawOwnContent(p, ln, state);
    if (!layersChildren(ln)) {
        for (const LayoutNode& child : ln.children)
            paintNode(p, child, state);
    } else {
        // Siblings with a higher z-index draw later, the rest in their order.
        std::vector<const LayoutNode*> order;
        for (const LayoutNode& child : ln.children)
            order.push_back(&child);
        std::stable_sort(order.begin(), order.end(), [](const LayoutNode* a, const LayoutNode* b) {
            return a->node->drawing.zIndex < b->node->drawing.zIndex;
        });
        for (const LayoutNode* child : order)
            paintNode(p, *child, state);
    }
    if (clips)
        p.restore();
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

// A shadow or blur layer for `ln`, kept per look. At rest (the same size as the last
// frame) it is made at the frame's exact pixel size and goes down unscaled. While the
// size moves (a tile growing under the pointer) a layer per size bucket is scaled by a
// few per cent instead; shadows of those are made at half resolution, as they are soft.
const Layer& effectLayer(QPainter& p, const LayoutNode& ln, const PaintState& state, bool shadow) {
    const Decoration& d = ln.node->decoration;
    const double devicePixelsPerPoint = layerPixelsPerPoint(p);
    const double radius = shadow ? d.shadow->radius : d.blurRadius;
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
    // At rest: asked for in each of the last few frames (a slowly growing tile passes through sizes).
    struct Streak {
        std::uint64_t lastFrame = 0;
        int frames = 0;
    };
    static std::unordered_map<std::uint64_t, Streak> streaks;
    Streak& streak = streaks[exactKey.value()];
    streak.frames =
        streak.lastFrame + 1 >= renderFrameNumber ? streak.frames + (streak.lastFrame != renderFrameNumber) : 1;
    streak.lastFrame = renderFrameNumber;
    const bool atRest = activeFrame == nullptr || (streak.frames >= framesAtRest && exactLayerBudget > 0);
    if (streaks.size() > 4096)
        streaks.clear();
    if (atRest) {
        if (activeFrame)
            --exactLayerBudget;
        return makeLayer(cache, exactKey.value(), ln, state, shadow, exactPixels, devicePixelsPerPoint, true);
    }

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

QPainter::CompositionMode compositionOf(BlendMode mode) {
    switch (mode) {
    case BlendMode::normal: return QPainter::CompositionMode_SourceOver;
    case BlendMode::multiply: return QPainter::CompositionMode_Multiply;
    case BlendMode::screen: return QPainter::CompositionMode_Screen;
    case BlendMode::overlay: return QPainter::CompositionMode_Overlay;
    case BlendMode::darken: return QPainter::CompositionMode_Darken;
    case BlendMode::lighten: return QPainter::CompositionMode_Lighten;
    case BlendMode::colorDodge: return QPainter::CompositionMode_ColorDodge;
    case BlendMode::colorBurn: return QPainter::CompositionMode_ColorBurn;
    case BlendMode::difference: return QPainter::CompositionMode_Difference;
    case BlendMode::plusLighter: return QPainter::CompositionMode_Plus;
    case BlendMode::destinationOut: return QPainter::CompositionMode_DestinationOut;
    }
    return QPainter::CompositionMode_SourceOver;
}

// Applies colour filters to premultiplied pixels in place.
void applyFilters(QImage& image, const ImageFilters& f) {
    const double brightness = std::clamp(f.brightness, -1.0, 1.0) * 255;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(line[x]);
            if (a == 0)
                continue;
            if (f.alphaShade) {
                const Color c = *f.alphaShade;
                const double coverage = a * c.alpha;
                line[x] = qRgba(int(c.redComponent * coverage), int(c.greenComponent * coverage),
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
            line[x] = qRgba(int(channel(r) * rescale), int(channel(g) * rescale), int(channel(b) * rescale), alpha);
        }
    }
}

KeptPixels<Layer>& filterCache() {
    static auto& cache = *new KeptPixels<Layer>(4 << 20);
    return cache;
}

// A subtree painted at its exact pixel size with the node's filters applied, kept per look.
const Layer& filteredLayer(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const double pixelsPerPoint = layerPixelsPerPoint(p);
    const QSize pixels(std::max(1, int(std::lround(ln.frame.width() * pixelsPerPoint))),
                       std::max(1, int(std::lround(ln.frame.height() * pixelsPerPoint))));
    Hasher key;
    key.add(relativeLook(ln, ln.frame, state)), key.add(pixels.width()), key.add(pixels.height());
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

void dropKeptPixelsOf(const void* owner) {
    shadowCache().dropOwnedBy(owner);
    blurCache().dropOwnedBy(owner);
    materialCache().dropOwnedBy(owner);
    filterCache().dropOwnedBy(owner);
    pictureCache().dropOwnedBy(owner);
}

// Draws `ln` (a node that keeps its picture) from its picture: made the first time it looks
// so at this fraction of a pixel, then copied pixel for pixel. Over is associative, so the
// copy lands as the subtree's own drawing would, as long as nothing outside it fades or
// blends the whole. False where it must be drawn as it is.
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
        QImage made(pixels, QImage::Format_ARGB32_Premultiplied);
        made.setDotsPerMeterX(3780);
        made.setDotsPerMeterY(3780);
        made.fill(Qt::transparent);
        QPainter lp(&made);
        lp.setRenderHints(p.renderHints());
        lp.setFont(p.font());
        lp.setWorldTransform(t * QTransform::fromTranslate(-left, -top));
        const PaintRecords* records = std::exchange(activeRecords, nullptr); // the picture is drawn whole
        paintContent(lp, ln, state);
        activeRecords = records;
        lp.end();
        picture = &pictureCache().insert(h.value(), std::move(made), paintingFor);
    }
    p.save();
    p.resetTransform();
    p.drawImage(QPointF(left, top), *picture);
    p.restore();
    return true;
}

// The ring around the control the keyboard is on, in the accent colour, as the system draws one.
void paintFocusRing(QPainter& p, const LayoutNode& ln) {
    // Within the control's overhang (3 points): 1.5 out, with half the pen beyond.
    const QRectF around = qrect(ln.frame).adjusted(-1.5, -1.5, 1.5, 1.5);
    const double radius = std::min(8.0, std::min(around.width(), around.height()) / 2);
    const Color accent = Paint(Style::accent).resolved(ln.environment.scheme);
    QPen pen(
        QColor::fromRgbF(float(accent.redComponent), float(accent.greenComponent), float(accent.blueComponent), 0.75f));
    pen.setWidthF(2.5);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(1);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(around, radius, radius);
    p.restore();
}

void paintNode(QPainter& p, const LayoutNode& ln, const PaintState& state) {
    const Node& node = *ln.node;
    const Decoration& d = node.decoration;
    if (drawsNothing(ln))
        return;
    if (activeRecords) {
        const PaintRecord* record = activeRecords->find(recordKey(ln));
        if (!record || !record->treeBounds.intersects(activeCull))
            return;
    }
    if (node.drawing.keepsPicture && paintKeptPicture(p, ln, state))
        return;
    // A disabled control (and its label) is drawn faded, as the system draws one.
    const double opacity = d.opacity * ln.animatedOpacity * (node.control && ln.environment.disabled ? 0.45 : 1.0);
    const double scale = d.scale * ln.animatedScale;
    const bool transforms =
        scale != 1 || ln.placedScale != 1 || d.scaleX != 1 || d.scaleY != 1 || d.rotationDegrees != 0;
    const bool sized = ln.frame.width() > 0 && ln.frame.height() > 0;
    const bool effects =
        sized && ((d.shadow && state.shadows) || d.blurRadius > 0 || node.drawing.filters.any() || node.drawing.mask);
    // A container that sets nothing on the painter (no opacity, transform, blend, effect or
    // material, nothing drawn of its own) leaves it as it found it: each child undoes its own
    // changes, and a clip is undone where it is set. Saving the state allocates, and most of
    // a frame's nodes are such containers.
    if (opacity == 1 && !transforms && node.drawing.blendMode == BlendMode::normal && !effects && !d.material &&
        !drawsOwnContent(node)) {
        paintContent(p, ln, state);
        return;
    }
    p.save();
    p.setOpacity(p.opacity() * opacity);
    if (transforms)
        p.setWorldTransform(decorationTransform(ln, p.worldTransform()));
    if (node.drawing.blendMode != BlendMode::normal)
        p.setCompositionMode(compositionOf(node.drawing.blendMode));
    if (d.shadow && sized && state.shadows)
        drawLayer(p, effectLayer(p, ln, state, true), ln.frame, d.shadow->x, d.shadow->y);
    if (d.blurRadius > 0 && sized)
        drawLayer(p, effectLayer(p, ln, state, false), ln.frame, 0, 0);
    else if ((node.drawing.filters.any() || node.drawing.mask) && sized)
        drawLayer(p, filteredLayer(p, ln, state), ln.frame, 0, 0);
    else
        paintContent(p, ln, state);
    if (node.control && !state.focusedKey.empty() && state.focusedKey == ln.key)
        paintFocusRing(p, ln);
    p.restore();
}

} // namespace raster

void forEachBand(const QRect& area, const std::function<void(const QRect&)>& each) {
    // Qt's raster engine hands a fill or copy of about a hundred rows or more to its thread
    // pool; for the few rows of a dock's frame, waking the pool (and waiting for it on a
    // busy machine) costs more than the work.
    constexpr int rows = 64;
    for (int top = area.top(); top <= area.bottom(); top += rows)
        each(QRect(area.left(), top, area.width(), std::min(rows, area.bottom() + 1 - top)));
}

namespace {

// Groups the rectangles of `region` into a few non-overlapping areas of near neighbours; the
// bounding rectangle when they are spread too widely for that to pay.
std::vector<QRect> clustered(const QRegion& region) {
    constexpr int gap = 24;         // pixels between rectangles that still paint together
    constexpr std::size_t most = 6; // areas at most; each walks the tree once
    std::vector<QRect> clusters;
    for (const QRect& r : region) {
        QRect grown = r;
        // Absorb every cluster it touches (which may join clusters), until none is left near it.
        for (bool merged = true; merged;) {
            merged = false;
            for (auto it = clusters.begin(); it != clusters.end(); ++it)
                if (it->adjusted(-gap, -gap, gap, gap).intersects(grown)) {
                    grown |= *it;
                    clusters.erase(it);
                    merged = true;
                    break;
                }
        }
        clusters.push_back(grown);
    }
    if (clusters.size() > most)
        return {region.boundingRect()};
    return clusters;
}

} // namespace

void paint(QPainter& painter, const LayoutNode& root, const PaintState& state) {
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (root.node)
        raster::paintNode(painter, root, state);
}

namespace {

// One task on Qt's global pool that paints every frame handed to it, for as long as
// frames keep coming. Qt keeps its fonts per thread: frames started one by one landed
// on whichever pool thread was idle (a burst of frames made new ones), and each thread
// matched and loaded its fonts again, most of a popup's painting each second.
class PaintingLoop {
public:
    static PaintingLoop& shared() {
        static PaintingLoop* loop = [] {
            auto* made = new PaintingLoop; // never destroyed: the pool may still hold its task
            // The pool waits for its tasks when the application ends: the loop leaves first.
            if (QCoreApplication::instance())
                qAddPostRoutine([] { PaintingLoop::shared().stop(); });
            return made;
        }();
        return *loop;
    }

    // Whether `work` was painted on the loop's thread; false once the application ends.
    bool run(const std::function<void()>& work) {
        std::unique_lock lock(mutex);
        idle.wait(lock, [&] { return job == nullptr; }); // one frame at a time
        if (stopped)
            return false;
        failure = nullptr;
        finished = false;
        job = &work;
        if (!looping) {
            looping = true;
            QThreadPool::globalInstance()->start([this] { loop(); });
        } else {
            wake.notify_all();
        }
        done.wait(lock, [&] { return finished; });
        job = nullptr;
        const std::exception_ptr thrown = std::exchange(failure, nullptr);
        idle.notify_all();
        lock.unlock();
        if (thrown)
            std::rethrow_exception(thrown);
        return true;
    }

    // Starts the loop's thread with `work` (unless it runs already) and returns at once;
    // a frame handed over meanwhile is painted after it.
    void begin(std::function<void()> work) {
        std::lock_guard lock(mutex);
        if (stopped || looping)
            return;
        looping = true;
        QThreadPool::globalInstance()->start([this, work = std::move(work)] {
            try {
                work();
            } catch (...) {
                // A failed preparation leaves the frames to load what they need themselves.
            }
            loop();
        });
    }

    void stop() {
        std::lock_guard lock(mutex);
        stopped = true;
        wake.notify_all();
    }

private:
    void loop() {
        std::unique_lock lock(mutex);
        for (;;) {
            // A pause in the frames gives the thread back to the pool.
            if (!wake.wait_for(lock, std::chrono::seconds(2), [&] { return (job && !finished) || stopped; }) ||
                (stopped && !(job && !finished))) {
                looping = false;
                return;
            }
            const std::function<void()>* work = job;
            lock.unlock();
            std::exception_ptr thrown;
            try {
                (*work)();
            } catch (...) {
                thrown = std::current_exception();
            }
            lock.lock();
            failure = thrown;
            finished = true;
            done.notify_all();
        }
    }

    std::mutex mutex;
    std::condition_variable wake, done, idle;
    const std::function<void()>* job = nullptr;
    bool finished = false, looping = false, stopped = false;
    std::exception_ptr failure;
};

} // namespace

void prepareForPainting() {
    if (QThreadPool::globalInstance()->maxThreadCount() < 2)
        return;
    PaintingLoop::shared().begin([] {
        // Qt keeps its font engines per thread: the ones a first frame draws with are
        // matched and loaded here, while the caller builds that frame.
        QImage image(96, 24, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
        for (const Font& font : {Font::body(), Font::headline(), Font::caption(), Font::title3()}) {
            painter.setFont(qtFont(font));
            painter.drawText(QPointF(0, 18), QStringLiteral("0123456789:. Ag"));
        }
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(2, 2, 20, 20), 5, 5);
        painter.fillPath(rounded, QColor(0, 0, 0, 128));
    });
}

void onPaintingThread(const std::function<void()>& work) {
    // Qt's raster engine splits any fill of more than about a hundred spans (an antialiased
    // shape a few dozen rows high) across its global thread pool and waits for the pieces,
    // unless the painting thread is one of that pool's own. For a window's frame the
    // hand-offs cost several times the painting itself, so a frame is painted whole on one
    // pool thread while the caller waits: one hand-off a frame, and Qt fills inline.
    QThreadPool* pool = QThreadPool::globalInstance();
    if (pool->contains(QThread::currentThread())) {
        work();
        return;
    }
    // The loop keeps a pool thread while frames come; a pool of one thread keeps it free
    // for Qt's own pieces, and each frame goes to it on its own.
    if (pool->maxThreadCount() > 1 && PaintingLoop::shared().run(work))
        return;
    QSemaphore done;
    std::exception_ptr failure;
    pool->start([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.release();
    });
    done.acquire();
    if (failure)
        std::rethrow_exception(failure);
}

QImage Renderer::newImage(QSize pixels) const {
    QImage image = memory.make ? memory.make(pixels) : QImage();
    if (image.isNull())
        image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    return image;
}

Renderer::~Renderer() { raster::dropKeptPixelsOf(this); }

void Renderer::release() {
    // The layers and pictures its frames were the last to ask for go with the image: a closed
    // launcher's shadows, filtered panes and backing blur are megabytes.
    raster::dropKeptPixelsOf(this);
    image_ = QImage();
    previous.reset();
    spareRecords.reset();
    changed_ = {};
}

void Renderer::setImageMemory(ImageMemory made) {
    memory = std::move(made);
    if (image_.isNull())
        return;
    QImage moved = newImage(image_.size());
    for (int y = 0; y < image_.height(); ++y)
        std::memcpy(moved.scanLine(y), image_.constScanLine(y), std::size_t(image_.width()) * 4);
    image_ = std::move(moved);
}

QRegion Renderer::render(const LayoutNode& root, Size size, double scale, const PaintState& state,
                         std::uint64_t unchangedSince) {
    const QSize pixels(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale)));
    bool whole = false;
    if (image_.size() != pixels || scale != scale_) {
        image_ = newImage(pixels);
        scale_ = scale;
        whole = true;
    }
    beginImageFrame();
    ++raster::renderFrameNumber;
    raster::exactLayerBudget = raster::exactLayersPerFrame;
    // The same laid-out tree again, where only spinners follow the clock: the last frame's
    // records stand but for theirs, and only a spinner that stepped is painted again. Walking
    // and hashing a popup's whole tree twelve times a second cost more than the spinner.
    if (auto* kept = static_cast<raster::PaintRecords*>(std::const_pointer_cast<void>(previous).get());
        kept && !whole && unchangedSince != 0 && unchangedSince == collectedFor && &root == collectedRoot &&
        kept->onlySpinnersTurn && raster::sameFrameState(kept->state, state)) {
        QRegion changed = raster::spinnersStepped(*kept, state, lastCollected_);
        changed &= image_.rect();
        if (changed.isEmpty())
            return changed;
        return paintChanged(root, changed, kept, scale, state);
    }
    const std::shared_ptr<raster::PaintRecords> records = raster::recordsToFill(spareRecords);
    if (previous)
        records->reserve(static_cast<const raster::PaintRecords*>(previous.get())->size());
    const auto* before = static_cast<const raster::PaintRecords*>(previous.get());
    records->state = state;
    if (root.node)
        lastCollected_ =
            raster::collectRecords(root, QTransform::fromScale(scale, scale), image_.rect(), *records, before);
    collectedFor = unchangedSince;
    collectedRoot = &root;
    QRegion changed;
    if (whole || !before) {
        changed = image_.rect();
    } else {
        changed = raster::changedArea(*records, *before, changed_);
        changed &= image_.rect();
    }
    spareRecords = std::const_pointer_cast<void>(std::exchange(previous, records));
    if (changed.isEmpty())
        return changed;
    return paintChanged(root, changed, records.get(), scale, state);
}

QRegion Renderer::paintChanged(const LayoutNode& root, const QRegion& changed, const void* frameRecords, double scale,
                               const PaintState& state) {
    const auto* records = static_cast<const raster::PaintRecords*>(frameRecords);
    // Few rectangles paint one by one, many in a few clusters of neighbours (a growing bar's two ends
    // and the tiles under the pointer), a material's readback as one.
    const bool material = records->any(
        [&](const raster::PaintRecord& record) { return record.material && changed.intersects(record.bounds); });
    std::vector<QRect> areas;
    if (material)
        areas.push_back(changed.boundingRect());
    else if (changed.rectCount() <= 6)
        areas.assign(changed.begin(), changed.end());
    else
        areas = clustered(changed);
    if (memory.beforePainting)
        memory.beforePainting();
    const auto paintHere = [&] {
        const void* owner = std::exchange(raster::paintingFor, this);
        paintAreas(root, areas, records, scale, state);
        raster::paintingFor = owner;
    };
    // A few small areas (dots that step, a spinner) are filled by Qt on this thread anyway:
    // handing them to the painting thread and waiting cost more than painting them.
    constexpr qint64 smallArea = 64 * 64;
    qint64 pixelsChanged = 0;
    for (const QRect& area : areas)
        pixelsChanged += qint64(area.width()) * area.height();
    if (pixelsChanged <= smallArea &&
        std::all_of(areas.begin(), areas.end(), [](const QRect& area) { return area.height() <= 32; }))
        paintHere();
    else
        onPaintingThread(paintHere);
    ++framesPainted_;
    QRegion painted;
    for (const QRect& area : areas)
        painted |= area;
    return painted;
}

void Renderer::paintAreas(const LayoutNode& root, const std::vector<QRect>& areas, const void* frameRecords,
                          double scale, const PaintState& state) {
    auto* records = static_cast<const raster::PaintRecords*>(frameRecords);
    QPainter painter(&image_);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    for (const QRect& area : areas) {
        painter.save();
        painter.setClipRect(area);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        forEachBand(area, [&](const QRect& band) { painter.fillRect(band, Qt::transparent); });
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.scale(scale, scale);
        raster::activeRecords = records;
        raster::activeFrame = this;
        raster::activeCull = area;
        if (root.node)
            raster::paintNode(painter, root, state);
        raster::activeRecords = nullptr;
        raster::activeFrame = nullptr;
        painter.restore();
    }
    painter.end();
}

QPainterPath shapeOutline(const ShapeProps& shape, const Rect& frame) { return raster::shapePath(shape, frame); }

QImage renderToImage(const View& view, Size size, double scale) {
    QImage image(QSize(int(std::ceil(size.width * scale)), int(std::ceil(size.height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::transparent);
    const LayoutNode root = layout(view, size);
    QPainter painter(&image);
    painter.scale(scale, scale);
    paint(painter, root);
    painter.end();
    return image;
}

Expected<std::vector<unsigned char>> renderToPng(const View& view, Size size, double scale) {
    if (size.width <= 0 || size.height <= 0 || scale <= 0)
        return makeError("The picture of a view needs a size and a scale above zero.");
    const QImage image = renderToImage(view, size, scale);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return makeError("The picture of a view could not be encoded as PNG.");
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

Status writePng(const View& view, Size size, double scale, const std::string& path) {
    auto data = renderToPng(view, size, scale);
    if (!data)
        return data.error();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(data->data()), qint64(data->size())) != qint64(data->size()))
        return makeError("The picture could not be written to " + path + ".");
    return {};
}

} // namespace harbex::ui
