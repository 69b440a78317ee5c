/*
 * Draws a dock menu from its DockMenuModel: body stacks the rows and separators, and panel adds
 * the tinted back and rim around it. Drawing only reads the model. Pointer events travel the other
 * way, through the RowEvents handlers that eventsOn binds to the model, and each one ends in the
 * `changed` callback so the owner can react to the new state.
 */
#include "Dock/Menus/Views/DockMenuContent.h"

namespace harbex::DockMenuContent {

using namespace ui;

namespace {

// Window rows carry a diamond, which the symbol font lacks: drawn as a square
// turned by 45°, outlined, or filled for a minimised window.
View diamond(bool filled) {
    View shape = filled ? Rectangle().fill(Style::primary) : Rectangle().strokeBorder(Style::primary, 1.2);
    // Turned by 45°, the square of side 8 is about 11.3 across its corners, which fits the 15 by
    // 15 box the other images also use.
    return shape.frame(8, 8).rotationEffect(45).frame(15, 15);
}

View image(const DockMenuItem& item) {
    if (item.image.empty())
        return EmptyView();
    if (item.image == "diamond" || item.image == "diamond.fill")
        return diamond(item.image == "diamond.fill");
    // Tested after the diamond names, so a diamond ignores imageColor, while any other named image
    // with a colour becomes a dot and its symbol is not drawn.
    if (item.imageColor) {
        // A profile's dot keeps its own colours whatever the row's ink: lighter at the top, with a faint rim.
        const Color base = *item.imageColor;
        return ZStack({Circle().fill(LinearGradient{{{base.mixed(Color::white, 0.22), 0}, {base, 1}}}),
                       Circle().strokeBorder(Color::black.opacity(0.12), 0.5)})
            .frame(12, 12)
            .testId("dockMenu.profileDot")
            .frame(15, 15);
    }
    return Symbol(item.image).symbolSize(14).frame(15, 15);
}

View separatorRow() {
    return Rectangle()
        .fill(Paint(Style::primary).opacity(0.14))
        .frameHeight(1)
        .paddingHorizontal(14)
        .paddingVertical(6);
}

View row(const DockMenuModel& model, const DockMenuRow& shown, const RowEvents& events) {
    const DockMenuItem& item = *shown.item;
    // A disabled row keeps its plain look even when the model has it highlighted.
    const bool highlighted = model.highlighted() == shown.id && item.enabled;
    std::vector<View> parts;
    // The model decides the columns for the whole menu, not row by row. An unchecked row therefore
    // keeps an invisible checkmark, and a row without an image an empty 16-point cell, so that all
    // titles start at the same place.
    if (model.hasStateColumn())
        parts.push_back(Symbol("checkmark")
                            .font(Font::system(12, Weight::semibold))
                            .opacity(item.state == DockMenuItemState::on ? 1 : 0)
                            .frameWidth(14));
    if (model.hasImageColumn())
        parts.push_back(image(item).frameWidth(16));
    parts.push_back(Text(item.title).font(Font::system(13.5)).lineLimit(1));
    parts.push_back(Spacer(24));
    if (item.hasSubmenu())
        parts.push_back(Symbol("chevron.right").font(Font::system(11, Weight::semibold)));

    // The highlight is tested first, since white ink is meant for the accent fill; `highlighted`
    // already implies an enabled row.
    const Paint foreground = highlighted    ? Paint(Color::white)
                             : item.enabled ? Paint(Style::primary)
                                            : Paint(Style::secondary).opacity(0.6);
    // Copied out because the handlers below outlive this call and must not hold on to `shown`.
    // Disabled rows get handlers too, so how their taps are treated is up to the model.
    const int id = shown.id;
    return HStack(Alignment::center, 6, std::move(parts))
        .foregroundStyle(foreground)
        .paddingHorizontal(10)
        .frame(Frame{.minWidth = rowMinimumWidth,
                     .maxWidth = infinity,
                     .minHeight = rowMinimumHeight,
                     .alignment = Alignment::leading})
        // The whole rectangle takes the pointer, not only what is drawn.
        .background(RoundedRectangle(12, CornerStyle::continuous)
                        .fill(highlighted ? Paint(Style::accent) : Paint(Color::clear)))
        .onHover([hover = events.hover, id](bool inside) { hover(id, inside); })
        .onTap([tap = events.tap, id] { tap(id); })
        .testId(rowTestId(id));
}

} // namespace

std::string rowTestId(int rowID) { return "dockMenu.row." + std::to_string(rowID); }

// The handlers keep a reference to the model, which must outlive them and every view built with
// them, and their own copies of `changed`, which must hold a callable because it is invoked
// unchecked.
RowEvents eventsOn(DockMenuModel& model, std::function<void()> changed) {
    RowEvents events;
    events.hover = [&model, changed](int id, bool inside) {
        if (inside)
            model.pointerEntered(id);
        else
            model.pointerLeft(id);
        // Runs after the model has taken the event, so a redraw started from here sees the new
        // highlight.
        changed();
    };
    events.tap = [&model, changed](int id) {
        model.tapped(id);
        changed();
    };
    return events;
}

View body(const DockMenuModel& model, ColorScheme scheme, const RowEvents& events) {
    std::vector<View> rows;
    // Ids come from the model's row ids rather than from positions, with a prefix telling
    // separators from rows, so a row keeps its identity when the body is built again.
    for (const auto& shown : model.rows())
        rows.push_back(shown.isSeparator() ? separatorRow().id("separator." + std::to_string(shown.id))
                                           : row(model, shown, events).id("row." + std::to_string(shown.id)));
    return VStack(Alignment::leading, 0, std::move(rows))
        .padding(inset)
        .fixedSize()
        .background(RoundedRectangle(cornerRadius, CornerStyle::continuous)
                        .fill(scheme == ColorScheme::light ? Color::white.opacity(0.6) : Color::clear))
        .colorScheme(scheme);
}

View panel(const DockMenuModel& model, ColorScheme scheme, const RowEvents& events) {
    // What the menu material gives a window: a frosted, slightly grey body with a hairline rim.
    const Color tint = scheme == ColorScheme::light ? Color(0.93, 0.93, 0.94, 0.97) : Color(0.16, 0.16, 0.17, 0.97);
    const Color rim = scheme == ColorScheme::light ? Color::black.opacity(0.12) : Color::white.opacity(0.16);
    // The tint goes behind the body, whose own light-scheme wash of 60% white therefore lies over
    // it; in the dark scheme that wash is clear. The rim is laid over the rows and must let the
    // pointer through, or it could take hovers and taps meant for them.
    return body(model, scheme, events)
        .background(RoundedRectangle(cornerRadius, CornerStyle::continuous).fill(tint))
        .overlay(
            RoundedRectangle(cornerRadius, CornerStyle::continuous).strokeBorder(rim, 0.5).allowsHitTesting(false));
}

} // namespace harbex::DockMenuContent
