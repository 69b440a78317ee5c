#pragma once

#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// One section of a grouped settings form: a header, rows on a rounded
// backing, and a footer in the secondary style.
struct FormSection {
    std::string header;       // empty: none
    ui::View headerAccessory; // a control at the header's trailing end (EmptyView: none)
    std::vector<ui::View> rows;
    std::optional<std::string> footer;
    std::string testId;

    ui::View body() const;
};

// A labelled row: the label, a flexible space, the control.
ui::View formRow(const std::string& label, ui::View control);
// A segmented choice drawn in the form's own colours, readable on dark and
// light popup surfaces alike; each segment is a button titled with its option.
ui::View segmentedChoice(const std::vector<std::string>& options, int selection, std::function<void(int)> onSelect,
                         const std::string& testId = {});
// A pop-up menu picker that stays readable on a dark surface.
ui::View menuChoice(const std::vector<std::string>& options, int selection, std::function<void(int)> onSelect);
// A destructive action's button: red text without a box, readable on any surface.
ui::View destructiveButton(const std::string& title, std::function<void()> action);
// A grouped form: the sections one below the other.
ui::View groupedForm(const std::vector<FormSection>& sections);

} // namespace harbex
