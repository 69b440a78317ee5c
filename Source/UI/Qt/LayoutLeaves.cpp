/*
 * Gives the sizes of views that mostly have no children to lay out: spacers, text, images, shapes
 * and controls. Each method answers an offer by taking it, by falling back to a default where
 * proposedOr finds none, or by ignoring it for a natural or fixed size. Buttons are the exception:
 * they measure a label, and placeButton later puts that label, or its pressed look, inside the
 * same padding.
 */
#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/ImageCache.h"
#include "UI/Qt/LayoutEngine.h"
#include "UI/Qt/TextEngine.h"

#include <algorithm>
#include <cmath>

namespace harbex::ui::layoutengine {

namespace {

constexpr double unspecifiedShape = 10; // what a shape chooses when offered nothing

} // namespace

// Only the length along the stack follows the offer, never below minLength; across the stack a
// spacer asks for nothing.
Size Engine::spacerSize(const Node& node, Proposal p, Axis stackAxis) const {
    // Under an infinite proposal a spacer answers infinity: that is how stacks see it is flexible.
    if (stackAxis == Axis::horizontal)
        return {std::max(node.minLength, p.width.value_or(node.minLength)), 0};
    return {0, std::max(node.minLength, p.height.value_or(node.minLength))};
}

Size Engine::dividerSize(Proposal p, Axis stackAxis) const {
    // The line runs across the stack: in a horizontal one it is 1 wide and takes the height
    // offered. With no offer its length falls back to 0, so it does not stretch the stack.
    if (stackAxis == Axis::horizontal)
        return {1, proposedOr(p.height, 0)};
    return {proposedOr(p.width, 0), 1};
}

Size Engine::textSize(const Node& node, Proposal p, const Environment& env) const {
    std::optional<double> width = p.width;
    // An infinite width is handed on as no width at all. The offered height is not consulted, so
    // text can answer taller than its offer.
    if (width && std::isinf(*width))
        width.reset();
    return measureText(node.text, env.font, width).size;
}

Size Engine::imageSize(const Node& node, Proposal p, const Environment& env) const {
    // A symbol is a square 1.2 times its point size, rounded up: 13 points give 15.6, so 16.
    // Without a size of its own it follows the surrounding font.
    if (node.image.source == ImageProps::Source::symbol) {
        const double points = node.image.symbolPoints > 0 ? node.image.symbolPoints : env.font.size;
        return {std::ceil(points * 1.2), std::ceil(points * 1.2)};
    }
    const Size natural = imageNaturalSize(node.image);
    if (!node.image.resizable)
        return natural;
    // Each axis takes its offer independently, so the natural proportions are not kept here.
    return {proposedOr(p.width, natural.width), proposedOr(p.height, natural.height)};
}

Size Engine::shapeSize(Proposal p) const {
    return {proposedOr(p.width, unspecifiedShape), proposedOr(p.height, unspecifiedShape)};
}

Size Engine::chartSize(Proposal p) const { return {proposedOr(p.width, 200), proposedOr(p.height, 100)}; }

Size Engine::progressSize(const Node& node, Proposal p) const {
    const ControlProps& c = *node.control;
    if (c.progressStyle == ProgressStyle::bar)
        return {proposedOr(p.width, ProgressGeometry::barDefaultWidth), ProgressGeometry::barHeight};
    if (c.progressStyle == ProgressStyle::spinner)
        return {ProgressGeometry::spinnerSide, ProgressGeometry::spinnerSide};
    // The ring stays square on its shorter side: an offer of 80 by 50 gives 50. If only one side
    // is offered, the default for the other still takes part in the minimum.
    const double side = std::min(proposedOr(p.width, ProgressGeometry::ringDefaultSide),
                                 proposedOr(p.height, ProgressGeometry::ringDefaultSide));
    return {side, side};
}

Size Engine::buttonSize(const Node& node, Proposal p, const Environment& env) {
    const ControlProps& c = *node.control;
    const bool boxed = c.buttonStyle == ButtonStyle::bordered || c.buttonStyle == ButtonStyle::borderedProminent;
    // These are the paddings on each side, and placeButton insets by the same 12 and 4. Changing
    // them in one place alone would give the label a different space from the one it was measured
    // for.
    const double dx = boxed ? 12 : 0, dy = boxed ? 4 : 0;
    Proposal inner{p.width ? std::optional<double>(std::max(0.0, *p.width - 2 * dx)) : std::nullopt,
                   p.height ? std::optional<double>(std::max(0.0, *p.height - 2 * dy)) : std::nullopt};
    const Size label =
        node.children.empty() ? Size{} : measure(node.children.front().node(), inner, env, Axis::vertical);
    // The label's padding is added back, with a minimum height for boxed styles: a 40 by 14 label
    // gives 64 by 24, since 14 + 8 is only 22.
    return {label.width + 2 * dx, std::max(label.height + 2 * dy, boxed ? 24.0 : 0.0)};
}

void Engine::placeButton(Placing& at) {
    const Node& node = at.node;
    if (node.children.empty())
        return;
    const ControlProps& c = *node.control;
    const bool boxed = c.buttonStyle == ButtonStyle::bordered || c.buttonStyle == ButtonStyle::borderedProminent;
    const Rect inner = boxed ? at.rect.insetBy(12, 4) : at.rect;
    // Held down, a view's own style shows its pressed look in the place of the look at rest.
    const Node& look = c.pressedLook && !state.pressedKey.empty() && state.pressedKey == at.out.key
                           ? *c.pressedLook
                           : node.children.front().node();
    at.addChild(
        look, aligned(Alignment::center, inner, measure(look, {inner.width(), inner.height()}, at.env, Axis::vertical)),
        0);
}

Size Engine::toggleSize(const Node& node, Proposal p, const Environment& env) const {
    const double title =
        node.control->text.empty()
            ? 0
            : measureText(TextProps{node.control->text}, env.font, std::nullopt).size.width + ToggleGeometry::titleGap;
    const double natural = title + ToggleGeometry::trackWidth;
    // A titled toggle widens to the offer but never shrinks below title plus track. Without a
    // title it ignores the offer.
    return {title > 0 ? std::max(natural, proposedOr(p.width, natural)) : natural, ToggleGeometry::trackHeight};
}

Size Engine::sliderSize(Proposal p) const {
    return {proposedOr(p.width, SliderGeometry::defaultWidth), SliderGeometry::height};
}

Size Engine::pickerSize(const Node& node, const Environment& env) const {
    const ControlProps& c = *node.control;
    double width = 0;
    for (const std::string& option : c.options) {
        const double w = measureText(TextProps{option}, env.font, std::nullopt).size.width;
        // Segments lie side by side, so their widths add up; a menu shows one option at a time and
        // needs only the widest. With no options the minimum width below applies.
        width = c.pickerStyle == PickerStyle::segmented ? width + w + PickerGeometry::segmentOptionExtra
                                                        : std::max(width, w + PickerGeometry::menuOptionExtra);
    }
    return {std::max(width, PickerGeometry::minimumWidth), PickerGeometry::height};
}

// No offer is taken: the width is the title with its gap, if there is one, plus the space for the
// buttons.
Size Engine::stepperSize(const Node& node, const Environment& env) const {
    const double title =
        node.control->text.empty()
            ? 0
            : measureText(TextProps{node.control->text}, env.font, std::nullopt).size.width + StepperGeometry::titleGap;
    return {title + StepperGeometry::buttonsSpace, StepperGeometry::height};
}

Size Engine::textFieldSize(Proposal p) const {
    // The minimum also holds against a narrower offer, so a field can answer wider than it was
    // offered.
    return {std::max(TextFieldGeometry::minimumWidth, proposedOr(p.width, TextFieldGeometry::fieldDefaultWidth)),
            TextFieldGeometry::fieldHeight};
}

Size Engine::textEditorSize(Proposal p) const {
    return {
        std::max(TextFieldGeometry::minimumWidth, proposedOr(p.width, TextFieldGeometry::editorDefaultWidth)),
        std::max(TextFieldGeometry::editorMinimumHeight, proposedOr(p.height, TextFieldGeometry::editorDefaultHeight))};
}

} // namespace harbex::ui::layoutengine
