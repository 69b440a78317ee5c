#include "UI/Qt/Render.h"
#include "UI/Qt/Snapshot.h"

#include <QImage>

#include <filesystem>
#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

// Every control with a face of its own, laid out as a settings form lays them out.
View controlSheet() {
    auto none = [] {};
    return VStack(Alignment::leading, 12,
                  {
                      Button("Open Login Items…", none).testId("button"),
                      Picker(
                          {"Centre", "Top", "Top Left"}, 0, [](int) {}, PickerStyle::menu)
                          .frame(160, 24)
                          .testId("menu"),
                      Picker({"Bars", "Rings"}, 1, [](int) {}).frame(160, 26).testId("segmented"),
                      HStack(Alignment::center, 8,
                             {
                                 TextField("X", "-50", [](const std::string&) {}).frame(58, 22).testId("field"),
                                 Stepper("", none, none).frame(46, 22).testId("stepper"),
                             }),
                      Toggle("Always on Top", true, [](bool) {}).frame(220, 22),
                      Slider(0.4, 0, 1, [](double) {}).frame(220, 22),
                  })
        .padding(16)
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading})
        .background(Style::windowBackground);
}

double brightness(const QImage& image, double x, double y, double scale) {
    const QColor c = image.pixelColor(int(x * scale), int(y * scale));
    return (c.red() + c.green() + c.blue()) / 3.0;
}

} // namespace

// Bordered controls used to draw white faces whatever the scheme; on a dark window they
// must be darker than mid grey, and on a light one still white.
TEST(ControlScheme, ControlFacesFollowTheColourScheme) {
    const Size size{260, 240};
    const double scale = 2;
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const bool dark = scheme == ColorScheme::dark;
        SCOPED_TRACE(dark ? "dark" : "light");
        const View view = controlSheet().colorScheme(scheme);
        const QImage image = renderToImage(view, size, scale);
        ASSERT_FALSE(image.isNull());
        const std::string png = std::string(HARBEX_PNG_DIR) + "/controls-" + (dark ? "dark" : "light") + ".png";
        std::filesystem::create_directories(HARBEX_PNG_DIR);
        ASSERT_TRUE(writePng(view, size, scale, png));

        // Probe just inside each control's left edge, clear of its text.
        const std::vector<std::pair<const char*, Point>> faces = {
            {"button", {19, 26}},
            {"menu", {19, 50}},
            {"field", {19, 122}},
            {"stepper", {80, 125}},
        };
        for (const auto& [name, at] : faces) {
            SCOPED_TRACE(name);
            const double level = brightness(image, at.x, at.y, scale);
            if (dark)
                EXPECT_LT(level, 128);
            else
                EXPECT_GT(level, 235);
        }
    }
}
