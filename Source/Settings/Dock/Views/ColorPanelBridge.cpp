/*
 * Runs one shared colour picker. open() installs the receiver and the starting colour and brings
 * the panel up; a click on a palette cell goes through changed(), which updates the shown colour
 * and then passes its text to the receiver. The bridge and the window are each built on first use
 * and then kept, so later openings reuse them.
 */
#include "Settings/Dock/Views/ColorPanelBridge.h"

#include "Look/HexColor.h"
#include "UI/Qt/Windows.h"

#include <cmath>
#include <memory>

namespace harbex {

using namespace ui;

namespace {

// Hands out the owning pointer itself so that resetForTesting can empty it; the next shared() then
// builds a fresh bridge.
std::unique_ptr<ColorPanelBridge>& instance() {
    static std::unique_ptr<ColorPanelBridge> bridge;
    return bridge;
}

// Hue, saturation and brightness in 0…1.
Color fromHSB(double hue, double saturation, double brightness) {
    // The remainder makes hue 1 the same as hue 0. A hue of 1/12 at full saturation and brightness
    // gives h = 0.5, sector 0 and t = 0.5, which is the orange (1, 0.5, 0).
    const double h = std::fmod(hue, 1.0) * 6;
    const int sector = static_cast<int>(std::floor(h)) % 6;
    const double f = h - std::floor(h);
    // Within a sector one channel stays at full brightness and one at p, while the third falls
    // along q or rises along t.
    const double p = brightness * (1 - saturation), q = brightness * (1 - saturation * f),
                 t = brightness * (1 - saturation * (1 - f));
    switch (sector) {
    case 0: return Color(brightness, t, p);
    case 1: return Color(q, brightness, p);
    case 2: return Color(p, brightness, t);
    case 3: return Color(p, q, brightness);
    case 4: return Color(t, p, brightness);
    default: return Color(brightness, p, q);
    }
}

constexpr int hues = 12;
constexpr double cell = 22; // points

// Shades from light to deep, then a grey ramp.
std::vector<std::vector<Color>> palette() {
    // Pairs of saturation and brightness: the first three rows gain saturation, the last three
    // lose brightness.
    const std::vector<std::pair<double, double>> shades{{0.25, 1}, {0.5, 1}, {1, 1}, {1, 0.8}, {1, 0.6}, {1, 0.4}};
    std::vector<std::vector<Color>> rows;
    for (const auto& [saturation, brightness] : shades) {
        std::vector<Color> row;
        for (int i = 0; i < hues; ++i)
            row.push_back(fromHSB(double(i) / hues, saturation, brightness));
        rows.push_back(std::move(row));
    }
    std::vector<Color> greys;
    for (int i = 0; i < hues; ++i) {
        // Dividing by hues - 1 lets the ramp reach both ends: 1 at the first cell and 0 at the
        // twelfth.
        const double level = 1 - double(i) / (hues - 1);
        greys.push_back(Color(level, level, level));
    }
    rows.push_back(std::move(greys));
    return rows;
}

std::unique_ptr<ui::Window>& panelWindow() {
    static std::unique_ptr<ui::Window> window;
    // The comma expression registers the release once, on the first call, and gives the static a
    // value to hold.
    static const bool released = (ui::releaseAtQuit([] { window.reset(); }), true);
    (void)released;
    return window;
}

void showPanelWindow() {
    auto& window = panelWindow();
    if (!window) {
        window = std::make_unique<ui::Window>("Colors", [] { return ColorPanelView(ColorPanelBridge::shared()); });
        const Size size = sizeThatFits(ColorPanelView(ColorPanelBridge::shared()), Proposal{});
        // Rounded up, so that a fractional size does not cut off the content's edge.
        window->resize(int(std::ceil(size.width)), int(std::ceil(size.height)));
        // Above the settings window, which raises itself over the dock while a popup of its own is open.
        window->setLevel(WindowLevel::dock + 4);
    }
    window->show();
    window->orderFront();
    window->activateWindow();
}

} // namespace

ColorPanelBridge& ColorPanelBridge::shared() {
    auto& bridge = instance();
    if (!bridge)
        bridge = std::make_unique<ColorPanelBridge>();
    return *bridge;
}

// References obtained from shared() before this must not be used afterwards.
void ColorPanelBridge::resetForTesting() { instance().reset(); }

void ColorPanelBridge::open(const std::string& hex, std::function<void(const std::string&)> receiver) {
    onChange = std::move(receiver);
    // Set directly and not through changed(), so the new receiver does not hear of a colour nobody
    // picked.
    color = colorFromHex(hex).value_or(Color::indigo);
    if (show)
        show();
    else
        showPanelWindow();
}

void ColorPanelBridge::changed(const Color& picked) {
    color = picked;
    if (onChange)
        onChange(hexString(picked));
}

ui::View ColorPanelView(ColorPanelBridge& bridge) {
    const Color current = bridge.color.get();
    const std::string currentHex = hexString(current);
    std::vector<View> rows;
    for (const auto& row : palette()) {
        std::vector<View> cells;
        for (const Color& c : row) {
            const std::string hex = hexString(c);
            // Compared as text; a current colour outside the palette marks no cell.
            const bool chosen = hex == currentHex;
            // The colour is captured by value because c refers into a palette that is gone after
            // the loop.
            cells.push_back(Button(RoundedRectangle(4)
                                       .fill(Paint(c))
                                       .overlay(RoundedRectangle(4).strokeBorder(
                                           Paint(chosen ? Color::white : Color::black.opacity(0.12)), chosen ? 2 : 0.5))
                                       .frame(cell, cell),
                                   [&bridge, c] { bridge.changed(c); })
                                .help(hex)
                                .testId("colorPanel." + hex));
        }
        rows.push_back(HStack(Alignment::center, 3, cells));
    }
    return VStack(
               Alignment::leading, 10,
               {HStack(Alignment::center, 10,
                       {RoundedRectangle(6).fill(Paint(current)).frame(44, 28),
                        Text(currentHex).font(Font::system(13).monospacedDigits()).testId("colorPanel.hex"), Spacer()}),
                VStack(Alignment::leading, 3, rows)})
        .padding(14)
        .background(Paint(Style::windowBackground));
}

} // namespace harbex
