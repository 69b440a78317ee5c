#include "Widgets/Framework/WidgetRegistry.h"

#include "Widgets/Framework/AIFittingText.h"

#include <algorithm>
#include <string>

namespace harbex {

using namespace ui;

WidgetRegistry& WidgetRegistry::shared() {
    static WidgetRegistry registry;
    return registry;
}

void WidgetRegistry::registerCard(DockWidgetKind kind, WidgetCardBuilder builder, WidgetCardUpdates updates) {
    builders[static_cast<std::size_t>(kind)] = std::move(builder);
    updates_[static_cast<std::size_t>(kind)] = updates;
}

bool WidgetRegistry::hasCard(DockWidgetKind kind) const {
    return static_cast<bool>(builders[static_cast<std::size_t>(kind)]);
}

WidgetCardGeometry WidgetCardGeometry::of(Size l) {
    const double larger = std::max(l.width, l.height), smaller = std::min(l.width, l.height);
    // A side of 1 or less is not divided by, which keeps a zero size from producing an infinite or
    // NaN ratio.
    const double ratio = smaller <= 1 ? larger : larger / smaller;
    WidgetCardGeometry g;
    // Wide layouts get insets, scaled from a height of 52; squarish and tall ones use the full
    // size. 114.4 by 52 has ratio 2.2, so insets of 10 and 4 leave 94.4 by 44, while 52 by 114.4
    // stays whole.
    if (!(ratio < 1.5 || l.height > 1.5 * l.width)) {
        g.verticalInset = 4 * l.height / 52;
        g.horizontalInset = 10 * l.height / 52;
    }
    g.contentSize = {l.width - 2 * g.horizontalInset, l.height - 2 * g.verticalInset};
    return g;
}

// For these three kinds a stored style is ignored, so a stale or foreign value in the
// configuration cannot change their face.
std::optional<WidgetStyle> WidgetRegistry::resolvedStyle(const WidgetConfiguration& configuration) {
    switch (configuration.kind) {
    case DockWidgetKind::cpu: return WidgetStyle::cpu;
    case DockWidgetKind::memory: return WidgetStyle::memory;
    case DockWidgetKind::network: return WidgetStyle::network;
    default: break;
    }
    if (configuration.style)
        return configuration.style;
    // A kind without faces resolves to no style, which callers must allow for.
    const auto& faces = styles(configuration.kind);
    if (faces.empty())
        return std::nullopt;
    return faces.front();
}

// The two 824 factors cancel, leaving s * 185 / 1024: a length of 52 gives about 9.39.
double WidgetRegistry::previewCornerRadius(double s) { return s * 824.0 / 1024.0 * 185.0 / 824.0; }

View WidgetRegistry::content(const WidgetCardContext& context) const {
    if (const auto& builder = builders[static_cast<std::size_t>(context.configuration.kind)])
        return builder(context);
    return standInCard(context);
}

View WidgetRegistry::standInCard(const WidgetCardContext& c) {
    // The floor of 0.1 keeps font and symbol sizes above zero on a tiny or empty card. A content
    // size of 94.4 by 44 gives u = 44 / 52, about 0.85, and so a symbol of about 13.5 points.
    const double u = std::max(0.1, std::min(c.size.width, c.size.height) / 52);
    const std::string kindTitle(title(c.configuration.kind));
    std::string detail(rawValue(c.configuration.size));
    if (c.style)
        detail += " · " + std::string(title(*c.style));
    // Wide cards put the symbol beside the texts and take 26 u off the text width for it; others
    // stack them and take off 6 u. The second line also offers the size alone as a shorter text.
    const bool wide = c.size.width > 1.5 * c.size.height;
    View symbolView = Symbol(std::string(symbol(c.configuration.kind)))
                          .symbolSize(16 * u, Weight::medium)
                          .foregroundStyle(Paint(Style::primary).opacity(0.82));
    View texts = VStack(wide ? Alignment::leading : Alignment::center, 1.5 * u,
                        {
                            AIFittingText{{kindTitle}, Font::system(9 * u, Weight::semibold)}
                                .body(c.size.width - (wide ? 26 * u : 6 * u))
                                .foregroundStyle(Style::primary),
                            AIFittingText{{detail, std::string(rawValue(c.configuration.size))},
                                          Font::system(7.5 * u, Weight::medium)}
                                .body(c.size.width - (wide ? 26 * u : 6 * u))
                                .foregroundStyle(Style::secondary),
                        })
                     .layoutPriority(1);
    if (wide)
        return HStack(Alignment::center, 6 * u, {symbolView, texts, Spacer(0)}).frame(c.size.width, c.size.height);
    return VStack(Alignment::center, 3 * u, {symbolView, texts}).frame(c.size.width, c.size.height);
}

View WidgetRegistry::view(const WidgetConfiguration& configuration, Size size, std::optional<Size> layoutSize,
                          double contentOpacity, double cornerRadius, const WidgetCardEnvironment& environment) const {
    // Without a layout size the card is laid out at its drawn size. With one, insets and content
    // follow the layout size, while the outer frame, clip and background follow the drawn size.
    const Size l = layoutSize.value_or(size);
    const auto geometry = WidgetCardGeometry::of(l);
    const Size c = geometry.contentSize;
    const WidgetCardContext context{configuration, resolvedStyle(configuration), c, environment.isPreview,
                                    environment.lift};
    const auto shape = [cornerRadius] { return RoundedRectangle(cornerRadius, CornerStyle::continuous); };
    // The top padding sits inside the content frame, so it shifts the content without enlarging
    // the card: 1.76 points for content 44 high. Opacity comes before the background is added, so
    // fading the content leaves the card's background at full strength.
    return content(context)
        .padding(Edge::top, 0.04 * std::min(c.width, c.height))
        .frame(c.width, c.height)
        .padding(EdgeInsets{geometry.verticalInset, geometry.horizontalInset, geometry.verticalInset,
                            geometry.horizontalInset})
        .opacity(contentOpacity)
        .frame(size.width, size.height)
        .clipShape(shape())
        .background(widgetCardBackground(cornerRadius, environment.look, environment.scheme, environment.lift))
        .colorScheme(environment.scheme)
        .testId("widget.card." + configuration.id.uuidString());
}

} // namespace harbex
