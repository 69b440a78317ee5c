#include "UI/Qt/LayerCaches.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"
#include "UI/View.h"

#include <QPainter>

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
