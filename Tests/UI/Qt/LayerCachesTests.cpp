#include "UI/Qt/LayerCaches.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"
#include "UI/View.h"

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>

using namespace harbex;
using namespace harbex::ui;

// A label kept as a picture that follows the pointer along 40 tiles, back and forth: each
// title's picture is made once for each fraction of a pixel it lands on, copied at every other
// place, and the pictures of every title together stay within a small bound.
TEST(KeptPictures, ALabelSweptAlongFortyTitlesIsMadeOncePerTitleAndFraction) {
    const Size size{400, 60};
    auto scene = [&](const std::string& title, double x, double y) {
        View label =
            Text(title)
                .font(Font::system(13))
                .lineLimit(1)
                .paddingHorizontal(12)
                .paddingVertical(5)
                .background(ZStack(
                    {Capsule().fill(Color(0.12, 0.12, 0.14, 0.8)),
                     Capsule().fill(LinearGradient{
                         {{Color::white.opacity(0.16), 0}, {Color::white.opacity(0), 0.6}}, {0.5, 0}, {0.5, 1}})}))
                .keptAsPicture();
        return ZStack(Alignment::topLeading, {label.fixedSize().offset(x, y)})
            .frame(size.width, size.height, Alignment::topLeading);
    };
    const double steps[][2] = {{20, 10}, {23.5, 10}, {31, 10.5}, {40.5, 12.5}, {52, 15}}; // four fractions
    Renderer renderer;
    const std::uint64_t before = raster::keptPicturesMade();
    for (int sweep = 0; sweep < 2; ++sweep) {
        for (int tile = 0; tile < 40; ++tile) {
            const std::string title = "Application " + std::to_string(tile + 1);
            for (const auto& step : steps)
                renderer.render(layout(scene(title, step[0] + tile * 5, step[1]), size), size, 1);
        }
        EXPECT_EQ(raster::keptPicturesMade() - before, 40u * 4) << "sweep " << sweep;
        EXPECT_LE(raster::keptPictureBytes(), std::size_t(3) << 20) << raster::keptPictureBytes();
    }
}

namespace {

// A tile drawn the way the Trash is (a few shapes kept as one picture), scaled by its parent
// as the pointer magnifies the dock, at a place off the pixel grid.
View growingTile(double scale, bool kept) {
    View shapes = ZStack({Circle().fill(Color(0.94, 0.94, 0.96)).frame(30, 30),
                          RoundedRectangle(4).fill(Color(0.16, 0.16, 0.18)).frame(16, 20),
                          Capsule().fill(Color::red).frame(22, 4).offset(0, -12)});
    if (kept)
        shapes = shapes.keptAsPicture();
    return ZStack(Alignment::topLeading, {ZStack({shapes}).frame(40, 40).scaleEffect(scale, {0, 0}).offset(10.3, 7.6)})
        .frame(120, 100, Alignment::topLeading);
}

struct Difference {
    double mean = 0; // of every channel of every pixel, in 255ths
    int largest = 0;
};

Difference difference(const QImage& a, const QImage& b) {
    Difference d;
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column) {
            const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
            for (const int shift : {0, 8, 16, 24}) {
                const int delta = std::abs(int((p >> shift) & 0xff) - int((q >> shift) & 0xff));
                sum += delta;
                d.largest = std::max(d.largest, delta);
            }
        }
    d.mean = sum / (4.0 * x.width() * x.height());
    return d;
}

} // namespace

// Growing and shrinking under the pointer, a kept picture is copied from one picture made
// larger, landing where the drawing itself would at every step; resting at one scale, it is
// made at that scale and drawn as sharp as the drawing itself.
TEST(KeptPictures, ATileGrowingAndShrinkingIsCopiedFromOnePictureAndMadeAgainAtRest) {
    const Size size{120, 100};
    Renderer renderer;
    const std::uint64_t before = raster::keptPicturesMade();
    for (int step = 0; step <= 40; ++step) {
        const double scale = 1 + 0.05 * (step <= 20 ? step : 40 - step);
        renderer.render(layout(growingTile(scale, true), size), size, 1);
        const QImage drawn = renderToImage(growingTile(scale, false), size, 1);
        const Difference d = difference(renderer.image(), drawn);
        EXPECT_LT(d.mean, 1) << "at " << scale;
        EXPECT_LT(d.largest, 128) << "at " << scale;
    }
    // One at its size, one made larger for every scale it passed, one at the larger one's own scale.
    EXPECT_EQ(raster::keptPicturesMade() - before, 3u);
    for (int frame = 0; frame < 5; ++frame) {
        renderer.invalidate();
        renderer.render(layout(growingTile(1.5, true), size), size, 1);
    }
    EXPECT_EQ(raster::keptPicturesMade() - before, 4u) << "made at the scale it rests at";
    const Difference d = difference(renderer.image(), renderToImage(growingTile(1.5, false), size, 1));
    EXPECT_LE(d.largest, 2);
}

namespace {

// The first node of the tree that filters what it draws.
const LayoutNode* filtered(const LayoutNode& node) {
    if (node.node->drawing.filters.any())
        return &node;
    for (const LayoutNode& child : node.children)
        if (const LayoutNode* found = filtered(child))
            return found;
    return nullptr;
}

// A tile as the dock lifts it: a coloured square, brightened.
View tile(Color color, double brightness) {
    return RoundedRectangle(6).fill(color).frame(40, 40).brightness(brightness);
}

// The filtered layer of `view`'s filtered node, with `changed` applied to that node first.
QImage layerImage(const View& view, const std::function<void(Node&)>& changed = {}) {
    LayoutNode laidOut = layout(view, {40, 40});
    const LayoutNode* found = filtered(laidOut);
    EXPECT_NE(found, nullptr);
    LayoutNode shown = *found;
    auto copy = std::make_shared<Node>(*shown.node);
    if (changed)
        changed(*copy);
    shown.node = copy.get();
    QImage target(80, 80, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter p(&target);
    return raster::filteredLayer(p, shown, PaintState{}).image;
}

} // namespace

// A tile lifting under the pointer scales and fades, which the layer's drawing applies:
// its filtered layer is the one kept, not made again at each step.
TEST(LayerCaches, AFilteredLayerIsKeptWhileOnlyItsNodesScaleAndOpacityMove) {
    static const int owner = 0;
    const void* const painting = std::exchange(raster::paintingFor, &owner);
    raster::dropKeptPixelsOf(&owner);
    const View view = tile(Color::blue, 0.07);
    const QImage atRest = layerImage(view);
    const QImage lifting = layerImage(view, [](Node& n) {
        n.decoration.scale = 1.013;
        n.decoration.opacity = 0.8;
    });
    EXPECT_EQ(lifting.cacheKey(), atRest.cacheKey());
    // And it is what a layer made afresh for the lifting node shows.
    raster::dropKeptPixelsOf(&owner);
    const QImage afresh = layerImage(view, [](Node& n) { n.decoration.scale = 1.013; });
    EXPECT_NE(afresh.cacheKey(), atRest.cacheKey());
    EXPECT_EQ(afresh, atRest);
    raster::dropKeptPixelsOf(&owner);
    raster::paintingFor = painting;
}

// What the layer shows is made again when it changes: a highlighted tile's icon changing,
// or its highlight leaving it.
TEST(LayerCaches, AFilteredLayerIsMadeAgainWhenWhatItShowsChanges) {
    static const int owner = 0;
    const void* const painting = std::exchange(raster::paintingFor, &owner);
    raster::dropKeptPixelsOf(&owner);
    const QImage blue = layerImage(tile(Color::blue, 0.07));
    struct Case {
        const char* name;
        View view;
    };
    const Case cases[] = {
        {"another icon", tile(Color::red, 0.07)},
        {"another brightness", tile(Color::blue, 0.2)},
        {"a mask", tile(Color::blue, 0.07).mask(Circle())},
    };
    for (const Case& c : cases) {
        const QImage other = layerImage(c.view);
        EXPECT_NE(other.cacheKey(), blue.cacheKey()) << c.name;
        EXPECT_NE(other, blue) << c.name;
    }
    // The tile as it was meets its layer again.
    EXPECT_EQ(layerImage(tile(Color::blue, 0.07)).cacheKey(), blue.cacheKey());
    raster::dropKeptPixelsOf(&owner);
    raster::paintingFor = painting;
}
