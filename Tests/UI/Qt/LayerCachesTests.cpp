#include "UI/Qt/LayerCaches.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"

#include <gtest/gtest.h>
#include <string>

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
