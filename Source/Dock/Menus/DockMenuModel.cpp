/*
 * Flattens one menu level into visible rows and keeps a highlight on them for keyboard and
 * pointer. Rows are identified by their index in the menu, so an item and its alternate have
 * different ids, and switching alternates has to carry the highlight over. Row items point into
 * the menu, which the model keeps alive through its shared pointer.
 */
#include "Dock/Menus/DockMenuModel.h"

#include <algorithm>

namespace harbex {

DockMenuModel::DockMenuModel(std::shared_ptr<const DockMenu> menu, bool optionHeld)
    : menu_(std::move(menu)), alternatesShown_(optionHeld) {
    rows_ = rows(*menu_, alternatesShown_);
    for (const auto& row : rows_) {
        if (!row.item)
            continue;
        // A mixed state draws no mark, so it does not make the column.
        hasStateColumn_ = hasStateColumn_ || row.item->state == DockMenuItemState::on;
        hasImageColumn_ = hasImageColumn_ || !row.item->image.empty();
    }
}

std::vector<DockMenuRow> DockMenuModel::rows(const DockMenu& menu, bool alternates) {
    std::vector<DockMenuRow> result;
    for (int i = 0; i < static_cast<int>(menu.size()); ++i) {
        const DockMenuItem& item = menu[static_cast<std::size_t>(i)];
        if (item.hidden)
            continue;
        if (item.isAlternate) {
            // The alternate's own index becomes the row's id. Of several alternates in a row the
            // last one wins, and one with no row before it, or a separator there, is left out.
            if (alternates && !result.empty() && !result.back().isSeparator())
                result.back() = DockMenuRow{i, &item};
            continue;
        }
        if (item.isSeparator) {
            if (!result.empty() && !result.back().isSeparator())
                result.push_back(DockMenuRow{i, nullptr});
            continue;
        }
        result.push_back(DockMenuRow{i, &item});
    }
    while (!result.empty() && result.back().isSeparator())
        result.pop_back();
    return result;
}

std::vector<DockMenuRow> DockMenuModel::selectable() const {
    std::vector<DockMenuRow> result;
    for (const auto& row : rows_)
        if (row.item && row.item->enabled)
            result.push_back(row);
    return result;
}

// The pointer goes into rows_, so it must not be kept across showAlternates(), which replaces the
// rows.
const DockMenuRow* DockMenuModel::row(int id) const {
    auto found = std::find_if(rows_.begin(), rows_.end(), [id](const DockMenuRow& row) { return row.id == id; });
    return found == rows_.end() ? nullptr : &*found;
}

const DockMenuRow* DockMenuModel::highlightedRow() const { return highlighted_ ? row(*highlighted_) : nullptr; }

void DockMenuModel::move(int delta) {
    auto candidates = selectable();
    int count = static_cast<int>(candidates.size());
    if (count == 0)
        return;
    // The target when no selectable row is highlighted: with 3 candidates, +1 gives 0 and -1 gives
    // 2.
    int target = delta > 0 ? delta - 1 : delta + count;
    if (highlighted_) {
        for (int i = 0; i < count; ++i)
            if (candidates[static_cast<std::size_t>(i)].id == *highlighted_)
                target = i + delta;
    }
    // The remainder of a negative number is negative in C++, hence the added count: with 3
    // candidates, -1 becomes 2, and 3 becomes 0.
    int position = ((target % count) + count) % count;
    highlighted_ = candidates[static_cast<std::size_t>(position)].id;
}

bool DockMenuModel::showAlternates(bool shown) {
    if (alternatesShown_ == shown)
        return false;
    alternatesShown_ = shown;
    // The title is read before rows_ is replaced, while the highlighted id can still be looked up.
    std::optional<std::string> rememberedTitle;
    if (const DockMenuRow* current = highlightedRow())
        rememberedTitle = current->item ? current->item->title : std::string();
    else if (highlighted_)
        rememberedTitle = std::string();
    rows_ = rows(*menu_, shown);
    if (!highlighted_ || row(*highlighted_))
        return true;
    // An alternate replaces a row without moving the others, so a position in the old rows names
    // the same place in the new ones. With an item at index 0 and its alternate at 1, a highlight
    // of 0 becomes 1.
    auto before = rows(*menu_, !shown);
    for (std::size_t i = 0; i < before.size(); ++i) {
        std::string title = before[i].item ? before[i].item->title : std::string();
        if (rememberedTitle && title == *rememberedTitle) {
            if (i < rows_.size())
                highlighted_ = rows_[i].id;
            break;
        }
    }
    return true;
}

// A disabled row or a separator clears the highlight but is still reported to onHover, after the
// highlight has been updated.
void DockMenuModel::pointerEntered(int id) {
    const DockMenuRow* entered = row(id);
    if (!entered)
        return;
    std::optional<int> wanted;
    if (entered->item && entered->item->enabled)
        wanted = id;
    if (wanted != highlighted_)
        highlighted_ = wanted;
    onHover(*entered);
}

// The id is compared so that a leave arriving after the next row's enter does not clear the new
// highlight.
void DockMenuModel::pointerLeft(int id) {
    const DockMenuRow* left = row(id);
    // A row whose submenu may be open keeps its highlight.
    if (left && highlighted_ == id && left->item && !left->item->hasSubmenu())
        highlighted_.reset();
}

void DockMenuModel::tapped(int id) {
    // A disabled row and a separator take the tap and do nothing.
    const DockMenuRow* tappedRow = row(id);
    if (tappedRow && tappedRow->item && tappedRow->item->enabled)
        perform(*tappedRow);
}

} // namespace harbex
