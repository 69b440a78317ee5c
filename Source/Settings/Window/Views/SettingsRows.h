#pragma once

#include "Shell/SettingsReorder.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// The rows every settings page is built from.
namespace SettingsRows {

// A symbol name of the settings data, as the closest symbol the drawing layer has.
std::string drawable(std::string_view name);

struct Icon {
    enum class Kind { symbol, image, view, separator } kind = Kind::symbol;
    std::string name; // a symbol name, or an image's path
    std::optional<ui::View> view;
    static Icon symbol(std::string name) { return {Kind::symbol, std::move(name), std::nullopt}; }
    static Icon image(std::string path) { return {Kind::image, std::move(path), std::nullopt}; }
    static Icon custom(ui::View view) { return {Kind::view, {}, std::move(view)}; }
    static Icon separator() { return {Kind::separator, {}, std::nullopt}; }
};

ui::View rowLabel(const Icon& icon, const std::string& title,
                  const std::optional<std::string>& subtitle = std::nullopt);
ui::View orderedRow(std::optional<ui::View> handle, ui::View label, ui::View trailing);
ui::View sectionHeader(const std::string& title, ui::View trailing = ui::EmptyView());
ui::View removeButton(const std::string& help, std::function<void()> action);
ui::View dragHandle();
// A form section: a header, rows on a rounded backing, and an optional footer.
ui::View section(const std::string& header, std::vector<ui::View> rows, const std::string& footer = {});
// A labelled row of a form: the label at the leading edge, the content at the trailing one.
ui::View labelledRow(const std::string& label, ui::View content);

// A reorderable list of rows `pitch` points apart: each row is dimmed while
// dragged, shows the drop line above or below it, and gets a handle (passed to
// `build`) that drives the list's model. Frames are recorded in the list's own
// coordinates, and drags measured in them.
template <class Id>
ui::View reorderableList(SettingsReorder<Id>& reorder, double rowHeight, double spacing,
                         const std::function<std::string(const Id&)>& key,
                         const std::function<ui::View(const Id&, ui::View handle)>& build) {
    using namespace ui;
    const double pitch = rowHeight + spacing;
    std::vector<View> rows;
    for (std::size_t i = 0; i < reorder.order.size(); ++i) {
        const Id id = reorder.order[i];
        const double top = pitch * static_cast<double>(i);
        reorder.record(id, Rect(0, top, 1, rowHeight));
        View handle = dragHandle().onDragGesture(
            [&reorder, id, top, rowHeight](const DragGestureValue& drag) {
                if (drag.phase == DragGestureValue::Phase::ended)
                    reorder.drop();
                else
                    reorder.drag(id, top + rowHeight / 2 + drag.translation().y);
            },
            3);
        const auto line = [] { return Capsule().fill(Paint(Style::accent)).frameHeight(2).allowsHitTesting(false); };
        View row = build(id, handle).frameHeight(rowHeight).opacity(reorder.rowOpacity(id));
        if (const auto above = reorder.lineAbove(id))
            row = row.overlay(Alignment::top, line().offset(0, *above - 1));
        if (const auto below = reorder.lineBelow(id))
            row = row.overlay(Alignment::bottom, line().offset(0, *below + 1));
        rows.push_back(row.id(key(id)));
    }
    return VStack(Alignment::leading, spacing, rows);
}

// A header that folds a section open and shut; `key` names it in the open-sections memory.
ui::View disclosure(const std::string& key, ui::View label, ui::View content,
                    std::optional<ui::View> accessory = std::nullopt, double spacing = 8);
// A slider row whose header shows the value and folds the slider out beneath it.
ui::View sliderReveal(const std::string& title, const std::string& value, const std::string& key, bool isDefault,
                      std::function<void()> reset, ui::View slider);
// Marks a row as the target of a settings deep link: a search result that
// names `id` scrolls to it and flashes it.
ui::View anchor(const std::string& id, ui::View content);
// Rows set as a grouped form inside a section.
ui::View inlineForm(std::vector<ui::View> rows);

// A text field for a number. What the user types stays in the field while it
// still stands for the stored value ("2." on the way to "2.3" is not shown as
// "2"); the locale's decimal comma is read as well as the point. `store` writes
// a typed number and gives back what it stored (clamped, rounded).
ui::View numberField(const std::string& identity, const std::string& placeholder, double stored,
                     const std::string& shown, std::function<double(double typed)> store);

} // namespace SettingsRows

} // namespace harbex
