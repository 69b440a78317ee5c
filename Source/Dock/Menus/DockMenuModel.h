#pragma once

#include "Dock/Menus/DockMenuItem.h"
#include "Foundation/Geometry.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace harbex {

// One row of a shown menu level. `id` is the item's index in the menu (hidden
// items use up their index too); a row without item is a separator.
struct DockMenuRow {
    int id = 0;
    const DockMenuItem* item = nullptr;

    bool isSeparator() const { return item == nullptr; }
    bool operator==(const DockMenuRow&) const = default;
};

// One level of a dock menu as the dock shows it: its rows, the highlight, the
// Option alternates and the frames of the rows. The menu is never changed.
// Main thread only.
class DockMenuModel {
public:
    DockMenuModel(std::shared_ptr<const DockMenu> menu, bool optionHeld);

    // The rows of `menu`: hidden items left out, separators never first, last
    // or doubled, and with `alternates` each alternate replacing the row before it.
    static std::vector<DockMenuRow> rows(const DockMenu& menu, bool alternates);

    const DockMenu& menu() const { return *menu_; }
    const std::vector<DockMenuRow>& rows() const { return rows_; }
    std::optional<int> highlighted() const { return highlighted_; }
    void setHighlighted(std::optional<int> id) { highlighted_ = id; }
    bool alternatesShown() const { return alternatesShown_; }
    bool hasStateColumn() const { return hasStateColumn_; }
    bool hasImageColumn() const { return hasImageColumn_; }

    // The rows with an enabled item, in order.
    std::vector<DockMenuRow> selectable() const;
    const DockMenuRow* row(int id) const;
    const DockMenuRow* highlightedRow() const;
    // Moves the highlight by `delta` selectable rows, wrapping around; down
    // with nothing highlighted goes to the first, up to the last.
    void move(int delta);
    // True when the rows changed; the highlight stays on the same place when
    // an item and its alternate swap.
    bool showAlternates(bool shown);

    // The pointer and the row views.
    void pointerEntered(int id);
    void pointerLeft(int id);
    void tapped(int id);
    void recordFrame(int id, Rect frame) { rowFrames.try_emplace(id, frame); }

    std::map<int, Rect> rowFrames;
    std::function<void(const DockMenuRow&)> perform = [](const DockMenuRow&) {};
    std::function<void(const DockMenuRow&)> onHover = [](const DockMenuRow&) {};

private:
    std::shared_ptr<const DockMenu> menu_;
    std::vector<DockMenuRow> rows_;
    std::optional<int> highlighted_;
    bool alternatesShown_ = false;
    bool hasStateColumn_ = false;
    bool hasImageColumn_ = false;
};

} // namespace harbex
