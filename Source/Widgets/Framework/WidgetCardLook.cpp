/*
 * Turns stored look settings into card backgrounds and supplies a few small drawing helpers for
 * widgets. Settings become plain colours and opacities in WidgetCardLayers::make, and
 * widgetCardBackground stacks these as views, sharing recent results within a thread. The grain
 * comes from one image made on first use. The gauge, scroll fade and symbol helpers keep no state
 * and work from their arguments alone.
 */
#include "Widgets/Framework/WidgetCardLook.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace harbex {

using namespace ui;

std::string_view rawValue(WidgetCardStyle style) {
    switch (style) {
    case WidgetCardStyle::glass: return "glass";
    case WidgetCardStyle::frosted: return "frosted";
    case WidgetCardStyle::plain: return "plain";
    }
    // Reached only by a value outside the three named styles.
    return "glass";
}

std::optional<WidgetCardStyle> widgetCardStyleNamed(std::string_view raw) {
    // Matching goes through rawValue, so the spellings live in one place. A new style has to join
    // this list too, or its stored name is not recognised.
    for (auto style : {WidgetCardStyle::glass, WidgetCardStyle::frosted, WidgetCardStyle::plain})
        if (rawValue(style) == raw)
            return style;
    return std::nullopt;
}

namespace {

// Gives nothing for a missing value, one that is neither real nor integer, or one that is not
// finite, so the caller keeps its default.
std::optional<double> storedNumber(const UserDefaults& defaults, const SettingKey& key) {
    const auto value = key.object(defaults);
    if (!value || !(value->isReal() || value->isInteger()))
        return std::nullopt;
    const double number = key.doubleValue(defaults);
    return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
}

} // namespace

WidgetCardLookSettings WidgetCardLookSettings::read(const UserDefaults& defaults) {
    // Starts from the default settings and replaces each field only when its stored value is
    // usable; an unknown style name leaves the default style.
    WidgetCardLookSettings settings;
    if (const auto raw = WidgetSettings::widgetCardStyle.string(defaults))
        if (const auto style = widgetCardStyleNamed(*raw))
            settings.style = *style;
    if (const auto n = storedNumber(defaults, WidgetSettings::widgetCardTint))
        settings.tintDarkness = *n;
    if (const auto n = storedNumber(defaults, WidgetSettings::widgetCardSheen))
        settings.sheen = *n;
    if (const auto n = storedNumber(defaults, WidgetSettings::widgetCardGrain))
        settings.grain = *n;
    if (const auto n = storedNumber(defaults, WidgetSettings::widgetCardEdge))
        settings.edge = *n;
    return settings;
}

WidgetCardLayers WidgetCardLayers::make(const WidgetCardLookSettings& s, ColorScheme scheme, double lift) {
    const bool dark = scheme == ColorScheme::dark;
    WidgetCardLayers layers;
    // Zero or negative lift leaves liftOpacity unset, which drops that layer from the card
    // altogether.
    if (lift > 0)
        layers.liftOpacity = std::min(lift, 1.0);
    switch (s.style) {
    case WidgetCardStyle::glass:
    case WidgetCardStyle::frosted:
        // The ultra-thin material: a thin veil over what is behind.
        layers.pane = dark ? Color(0.16, 0.16, 0.18, 0.42) : Color(0.96, 0.96, 0.97, 0.42);
        layers.paneIsMaterial = true;
        break;
    case WidgetCardStyle::plain:
        layers.pane = dark ? Color::black.opacity(0.2) : Color::white.opacity(0.3);
        layers.paneIsMaterial = false;
        break;
    }
    // The light tint is slightly weaker: a tintDarkness of 0.4 gives black at 0.4 in dark and
    // white at 0.34 in light.
    layers.tint = dark ? Color::black.opacity(s.tintDarkness) : Color::white.opacity(s.tintDarkness * 0.85);
    layers.sheenStart = Color::white.opacity(s.sheen);
    layers.sheenEnd = Color::white.opacity(s.sheen * 0.2);
    if (s.grain > 0)
        layers.grainOpacity = s.grain;
    const Color c = dark ? Color::white : Color::black;
    // Light cards get a fainter edge. With edge at 0.5, dark stops are 0.5, 0.15 and 0.325, while
    // light ones are 0.15, 0.045 and 0.0975.
    const double e = dark ? s.edge : s.edge * 0.3;
    layers.edgeStops[0] = c.opacity(e);
    layers.edgeStops[1] = c.opacity(e * 0.3);
    layers.edgeStops[2] = c.opacity(e * 0.65);
    layers.shadow = Color::black.opacity(dark ? 0.2 : 0.12);
    return layers;
}

std::shared_ptr<const EncodedImage> widgetGrainImage() {
    // Initialised once, even if several threads ask together. The seed is random, so the pattern
    // differs between runs but stays fixed within one.
    static const std::shared_ptr<const EncodedImage> image = [] {
        constexpr int side = 128;
        std::vector<double> noise(side * side);
        std::mt19937 random(std::random_device{}());
        std::uniform_real_distribution<double> uniform(-1, 1);
        for (auto& n : noise)
            n = uniform(random);
        auto bytes = std::make_shared<EncodedImage>();
        // A binary PGM header: width, height and largest value, then one byte per pixel. The size
        // written here has to match side.
        const std::string header = "P5\n128 128\n255\n";
        bytes->bytes.assign(header.begin(), header.end());
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                double sum = 0;
                // Averages each pixel with its eight neighbours, wrapping at the borders so that
                // opposite edges blend when tiled. At x 0 and dx -1 the column is (0 - 1 + 128) %
                // 128 = 127; adding side keeps the index from going negative.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        sum += noise[((y + dy + side) % side) * side + (x + dx + side) % side];
                // Centres the noise on mid grey: a mean of 0.25 gives 128 + 40 = 168. The clamp
                // matters near the extremes, where a mean of 1 would give 288 and overflow the
                // byte.
                const double grey = std::clamp(128 + 160 * (sum / 9), 0.0, 255.0);
                bytes->bytes.push_back(static_cast<unsigned char>(grey));
            }
        return std::shared_ptr<const EncodedImage>(bytes);
    }();
    return image;
}

namespace {
View makeWidgetCardBackground(double r, const WidgetCardLookSettings& settings, ColorScheme scheme, double lift);
} // namespace

View widgetCardBackground(double r, const WidgetCardLookSettings& settings, ColorScheme scheme, double lift) {
    // The dock builds its cards' faces every second, and the backgrounds come
    // out the same: the views are immutable, so the last few are shared.
    struct Kept {
        double r, lift;
        WidgetCardLookSettings settings;
        ColorScheme scheme;
        View view;
    };
    thread_local std::vector<Kept> kept;
    for (const Kept& k : kept)
        if (k.r == r && k.lift == lift && k.scheme == scheme && k.settings == settings)
            return k.view;
    // Holds at most eight entries and drops the one added first, even if it was used recently. The
    // list is per thread, so it needs no lock.
    if (kept.size() >= 8)
        kept.erase(kept.begin());
    kept.push_back({r, lift, settings, scheme, makeWidgetCardBackground(r, settings, scheme, lift)});
    return kept.back().view;
}

namespace {
// Stacks the layers from back to front: lift, pane, tint, sheen, grain, edge. The order matters
// because the grain is blended over what lies beneath it, and the edge has to stay on top.
View makeWidgetCardBackground(double r, const WidgetCardLookSettings& settings, ColorScheme scheme, double lift) {
    const auto layers = WidgetCardLayers::make(settings, scheme, lift);
    auto shape = [r] { return RoundedRectangle(r, CornerStyle::continuous); };
    std::vector<View> stack;
    if (layers.liftOpacity)
        stack.push_back(
            shape()
                .fill(Color::clear)
                .material(scheme == ColorScheme::dark ? Color(0.1, 0.1, 0.12, 0.6) : Color(0.95, 0.95, 0.96, 0.6))
                .opacity(*layers.liftOpacity));
    stack.push_back(
        layers.paneIsMaterial
            ? shape().fill(layers.pane).material(layers.pane).clipShape(RoundedRectangle(r, CornerStyle::continuous))
            : shape().fill(layers.pane));
    stack.push_back(shape().fill(layers.tint));
    stack.push_back(shape().fill(LinearGradient{{{layers.sheenStart, 0}, {layers.sheenEnd, 1}}, {0, 0}, {1, 1}}));
    if (layers.grainOpacity)
        stack.push_back(Image(widgetGrainImage())
                            .resizable()
                            .scaledToFill()
                            .opacity(*layers.grainOpacity)
                            .blendMode(BlendMode::overlay)
                            .clipShape(shape()));
    stack.push_back(shape().strokeBorder(
        LinearGradient{
            {{layers.edgeStops[0], 0}, {layers.edgeStops[1], 0.5}, {layers.edgeStops[2], 1}}, {0, 0}, {1, 1}},
        1));
    return ZStack(std::move(stack)).shadow(Shadow{layers.shadow, layers.shadowRadius, 0, layers.shadowY});
}
} // namespace

double smallGaugeArc(double fraction) {
    if (!std::isfinite(fraction))
        return 0;
    // Very small shares still show a visible sliver: 0.01 becomes 0.02, while 0.003 stays as it
    // is. Values above 1 fill the ring and negative ones give 0.
    return std::max(std::min(fraction, 1.0), fraction > 0.004 ? 0.02 : 0.0);
}

View smallGaugeTile(double fraction, const Paint& color, const std::string& value, const std::string& label,
                    double size) {
    const double u = size / 52, d = 27 * u, w = 0.12 * d;
    return VStack(Alignment::center, 3 * u,
                  {
                      ZStack({
                                 Circle().stroke(Paint(Style::primary).opacity(0.22), w).padding(w / 2),
                                 Arc(0, 360 * smallGaugeArc(fraction))
                                     .stroke(color, w)
                                     .padding(w / 2)
                                     .animation(Animation::spring(0.5, 1), std::to_string(fraction)),
                                 Text(value)
                                     .font(Font::rounded(std::max(0.3 * d, 8.0), Weight::semibold).monospacedDigits())
                                     .lineLimit(1)
                                     .minimumScaleFactor(0.6)
                                     .padding(0.14 * d),
                             })
                          .frame(d, d),
                      Text(label)
                          .font(Font::system(8.5 * u, Weight::semibold))
                          .foregroundStyle(Paint(Style::primary).opacity(0.82))
                          .lineLimit(1),
                  })
        .padding(Edge::top, 4 * u)
        .maxWidth();
}

SoftScrollOverflow SoftScrollOverflow::of(double offset, double containerLength, double contentLength) {
    // One point of slack at either end keeps rounding from raising a fade. With offset 10 and
    // container 100, content of 111 shows no end fade, but 112 does.
    return {offset > 1, containerLength + offset < contentLength - 1};
}

View softScrollEdges(View scrollView, Axis axis, SoftScrollOverflow fades) {
    // A zero length collapses the band, so an end with nothing beyond it stays fully opaque.
    const double start = fades.start ? 36 : 0, end = fades.end ? 36 : 0;
    const bool vertical = axis == Axis::vertical;
    auto fade = [vertical](bool towardsEdgeAtStart, double length) {
        const Point a = vertical ? Point{0.5, 0} : Point{0, 0.5}, b = vertical ? Point{0.5, 1} : Point{1, 0.5};
        View band = Rectangle().fill(LinearGradient{{{towardsEdgeAtStart ? Color::clear : Color::black, 0},
                                                     {towardsEdgeAtStart ? Color::black : Color::clear, 1}},
                                                    a,
                                                    b});
        return vertical ? band.frameHeight(length) : band.frameWidth(length);
    };
    View along =
        vertical ? VStack(Alignment::center, 0, {fade(true, start), Rectangle().fill(Color::black), fade(false, end)})
                 : HStack(Alignment::center, 0, {fade(true, start), Rectangle().fill(Color::black), fade(false, end)});
    // In a mask, black keeps the content and clear hides it. The 14 point strip along the trailing
    // or bottom side is solid black, so that part of the scroll view does not fade.
    View mask = vertical ? HStack(Alignment::center, 0, {along, Rectangle().fill(Color::black).frameWidth(14)})
                         : VStack(Alignment::center, 0, {along, Rectangle().fill(Color::black).frameHeight(14)});
    return scrollView.mask(mask);
}

View weatherSymbolStyle(View symbol, bool hasWhite, ColorScheme scheme) {
    // Only white parts on a light background get the shadows. Otherwise both remain attached at
    // zero opacity, so the view's structure is the same in either scheme.
    const bool shadows = scheme == ColorScheme::light && hasWhite;
    return symbol.shadow(Shadow{Color::black.opacity(shadows ? 0.5 : 0), 0.6, 0, 0})
        .shadow(Shadow{Color::black.opacity(shadows ? 0.25 : 0), 1.5, 0, 0.5});
}

} // namespace harbex
