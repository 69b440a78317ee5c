/*
 * Supplies the building blocks from which the setup cards are put together: card frame, fact line,
 * status line, button and caption. They hold no state; each call turns its arguments into a view,
 * and the tints chosen by the setup rules become paints in one place. Much of the code settles who
 * gives way when width is short: some texts truncate, some wrap and some keep their size.
 */
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupParts.h"

namespace harbex::AIUsageSetupParts {

using namespace ui;
using AIUsageSetupRules::Tint;

// There is no default case, so a compiler can point out a tint added later. The return after the
// switch covers a value outside the listed ones.
Paint paint(Tint tint) {
    switch (tint) {
    case Tint::secondary: return Style::secondary;
    case Tint::tertiary: return Style::tertiary;
    case Tint::accent: return Style::accent;
    case Tint::green: return Color::green;
    case Tint::orange: return Color::orange;
    case Tint::red: return Color::red;
    case Tint::teal: return Color::teal;
    }
    return Style::secondary;
}

// Padding and full width come before the background, so the rounded fill covers both, however
// narrow the content is.
View ProviderCard(const std::string& title, const std::string& symbol, Paint tint, View content,
                  std::vector<View> actions) {
    std::vector<View> rows{
        HStack(Alignment::center, 7, {Symbol(symbol).foregroundStyle(tint), Text(title).lineLimit(1)})
            .font(Font::headline()),
        std::move(content)};
    // Without actions the row is left out, and with it the gap it would add. The trailing spacer
    // takes up the spare width and keeps the buttons at the leading edge.
    if (!actions.empty()) {
        actions.push_back(Spacer(0));
        rows.push_back(HStack(Alignment::center, 8, std::move(actions)).padding(Edge::top, 2));
    }
    return VStack(Alignment::leading, 8, std::move(rows))
        .padding(14)
        .maxWidth(Alignment::leading)
        .background(RoundedRectangle(12, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.05)));
}

// The value has layout priority, so it gets its width before the label. One too long for the line
// loses its middle, which keeps both ends of a path readable.
View FactRow(const std::string& label, const std::string& value) {
    return HStack(Alignment::top, 0,
                  {Text(label).foregroundStyle(Style::secondary).lineLimit(1), Spacer(12),
                   Text(value).lineLimit(1).truncationMode(Truncation::middle).layoutPriority(1)})
        .font(Font::callout());
}

// The label keeps its natural width on one line; the text takes the rest and wraps downwards. Top
// alignment keeps the symbol and label beside the first line of a long text.
View StatusLine(AIUsageSetupRules::SourceState state, const std::string& text) {
    const auto look = AIUsageSetupRules::look(state);
    return HStack(Alignment::top, 6,
                  {Symbol(look.symbol).font(Font::system(8)).foregroundStyle(paint(look.tint)).padding(Edge::top, 3),
                   Text(look.label).font(Font::callout().weighted(Weight::medium)).lineLimit(1).fixedSize(),
                   Text(text)
                       .font(Font::callout())
                       .foregroundStyle(Style::secondary)
                       .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading})
                       .fixedSize(false, true)
                       .layoutPriority(1)});
}

// The test id comes from the title, as in "button.Repair". Several cards have a Repair button, so
// the id is unique only within its card, and renaming a button changes its id.
View actionButton(const std::string& title, bool prominent, std::function<void()> action, bool disabled) {
    return Button(title, std::move(action), prominent ? ButtonStyle::borderedProminent : ButtonStyle::bordered)
        .lineLimit(1)
        .fixedSize()
        .disabled(disabled)
        .testId("button." + title);
}

View caption(const std::string& text) {
    // The frame first, then the fixed height: the text wraps at the full width and
    // keeps its lines at the leading edge.
    return Text(text)
        .font(Font::caption())
        .foregroundStyle(Style::secondary)
        .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading})
        .fixedSize(false, true);
}

} // namespace harbex::AIUsageSetupParts
