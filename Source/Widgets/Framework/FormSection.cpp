#include "Widgets/Framework/FormSection.h"

namespace harbex {

using namespace ui;

View FormSection::body() const {
    std::vector<View> column;
    if (!header.empty())
        column.push_back(HStack(Alignment::center, 8, {
            Text(header).font(Font::system(11, Weight::semibold)).foregroundStyle(Style::secondary),
            Spacer(),
            headerAccessory,
        }).padding(Edge::leading, 8));
    if (!rows.empty()) {
        std::vector<View> lines;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (i > 0)
                lines.push_back(Divider().padding(Edge::leading, 10));
            lines.push_back(rows[i].padding(EdgeInsets{7, 10, 7, 10}));
        }
        column.push_back(VStack(Alignment::leading, 0, std::move(lines))
                             .maxWidth()
                             .background(RoundedRectangle(8, CornerStyle::continuous)
                                             .fill(Paint(Style::primary).opacity(0.06)))
                             .overlay(RoundedRectangle(8, CornerStyle::continuous)
                                          .strokeBorder(Paint(Style::primary).opacity(0.08), 0.5)));
    }
    if (footer)
        column.push_back(Text(*footer).font(Font::system(11)).foregroundStyle(Style::secondary)
                             .padding(EdgeInsets{0, 8, 0, 8}));
    View view = VStack(Alignment::leading, 6, std::move(column));
    return testId.empty() ? view : view.testId(testId);
}

View formRow(const std::string& label, View control) {
    return HStack(Alignment::center, 8, {Text(label).font(Font::body()), Spacer(), control});
}

View groupedForm(const std::vector<FormSection>& sections) {
    std::vector<View> column;
    for (const auto& section : sections)
        column.push_back(section.body());
    return VStack(Alignment::leading, 16, std::move(column));
}

} // namespace harbex
