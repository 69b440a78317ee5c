/*
 * Builds the views of a grouped settings form from plain values. groupedForm stacks the bodies of
 * its sections, and a section's rows are usually made with formRow around a control such as
 * segmentedChoice or menuChoice. Nothing here keeps state: the caller passes the current selection
 * in, hears of a change through a callback, and builds the form anew to show it.
 */
#include "Widgets/Framework/FormSection.h"

namespace harbex {

using namespace ui;

View FormSection::body() const {
    std::vector<View> column;
    // The accessory is drawn inside the header line, so a section with an empty header shows no
    // accessory either.
    if (!header.empty())
        column.push_back(HStack(Alignment::center, 8,
                                {
                                    Text(header)
                                        .font(Font::system(11, Weight::semibold))
                                        .foregroundStyle(Style::secondary)
                                        .lineLimit(1)
                                        .layoutPriority(1),
                                    Spacer(),
                                    headerAccessory,
                                })
                             .padding(Edge::leading, 8));
    if (!rows.empty()) {
        std::vector<View> lines;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0)
                lines.push_back(Divider().padding(Edge::leading, 10));
            // FormReorder::pitch counts on this layout: 7 above and 7 below make its 14, the
            // divider its 1, and the stack adds no spacing. Change any of these and the reorder
            // model's row frames no longer match the rows on screen.
            lines.push_back(rows[i].padding(EdgeInsets{7, 10, 7, 10}));
        }
        column.push_back(
            VStack(Alignment::leading, 0, std::move(lines))
                .maxWidth()
                .background(RoundedRectangle(8, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.06)))
                .overlay(RoundedRectangle(8, CornerStyle::continuous)
                             .strokeBorder(Paint(Style::primary).opacity(0.08), 0.5)
                             .allowsHitTesting(false)));
    }
    // An absent footer adds nothing, whereas one holding an empty string still adds a text line.
    if (footer)
        column.push_back(
            Text(*footer).font(Font::system(11)).foregroundStyle(Style::secondary).padding(EdgeInsets{0, 8, 0, 8}));
    View view = VStack(Alignment::leading, 6, std::move(column));
    return testId.empty() ? view : view.testId(testId);
}

View formRow(const std::string& label, View control) {
    return HStack(Alignment::center, 8,
                  {Text(label).font(Font::body()).lineLimit(1).layoutPriority(1), Spacer(), control});
}

View segmentedChoice(const std::vector<std::string>& options, int selection, std::function<void(int)> onSelect,
                     const std::string& testId) {
    std::vector<View> segments;
    for (std::size_t i = 0; i < options.size(); ++i) {
        // A selection outside the options, such as -1, matches no segment, so none is highlighted.
        const bool selected = static_cast<int>(i) == selection;
        View label =
            Text(options[i])
                .font(Font::body().weighted(selected ? Weight::semibold : Weight::regular))
                .lineLimit(1)
                .minimumScaleFactor(0.7)
                .foregroundStyle(selected ? Paint(Style::primary) : Paint(Style::secondary))
                .padding(EdgeInsets{4, 8, 4, 8})
                .maxWidth()
                .background(selected
                                ? RoundedRectangle(5, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.16))
                                : RoundedRectangle(5).fill(Color::clear));
        const int index = static_cast<int>(i);
        View button = Button(label, [onSelect, index] {
            if (onSelect)
                onSelect(index);
        });
        // With the test id "options.units" the segments become "options.units.0" and
        // "options.units.1"; with an empty one they stay unnamed.
        segments.push_back(testId.empty() ? button : button.testId(testId + "." + std::to_string(i)));
    }
    return HStack(Alignment::center, 2, std::move(segments))
        .padding(2)
        .background(RoundedRectangle(7, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.07)));
}

View menuChoice(const std::vector<std::string>& options, int selection, std::function<void(int)> onSelect) {
    // The renderer draws pop-up buttons as light boxes; light text rules keep the title readable on them.
    return Picker(options, selection, std::move(onSelect), PickerStyle::menu).colorScheme(ColorScheme::light);
}

View destructiveButton(const std::string& title, std::function<void()> action) {
    return Button(Text(title).font(Font::body().weighted(Weight::medium)).foregroundStyle(Color::red),
                  std::move(action), ButtonStyle::borderless);
}

// Each section adds a view even when it has nothing to show, so callers leave empty sections out
// of the list.
View groupedForm(const std::vector<FormSection>& sections) {
    std::vector<View> column;
    for (const auto& section : sections)
        column.push_back(section.body());
    return VStack(Alignment::leading, 16, std::move(column));
}

} // namespace harbex
