#pragma once

#include "UI/View.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// One section of a grouped settings form: a header, rows on a rounded
// backing, and a footer in the secondary style.
struct FormSection {
    std::string header;             // empty: none
    ui::View headerAccessory;       // a control at the header's trailing end (EmptyView: none)
    std::vector<ui::View> rows;
    std::optional<std::string> footer;
    std::string testId;

    ui::View body() const;
};

// A labelled row: the label, a flexible space, the control.
ui::View formRow(const std::string& label, ui::View control);
// A grouped form: the sections one below the other.
ui::View groupedForm(const std::vector<FormSection>& sections);

} // namespace harbex
