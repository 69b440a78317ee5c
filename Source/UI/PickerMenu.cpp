/*
 * Builds a picker's menu from its options; choosing an item passes its index to the picker's
 * handler.
 */
#include "UI/PickerMenu.h"

namespace harbex::ui {

std::vector<MenuItem> pickerMenu(const ControlProps& picker) {
    std::vector<MenuItem> items;
    for (std::size_t i = 0; i < picker.options.size(); ++i) {
        // Copied into the closure, so that an item does not depend on `picker` still existing.
        auto onSelect = picker.onSelect;
        items.push_back(MenuItem{
            picker.options[i], [onSelect, i] {
                if (onSelect)
                    onSelect(int(i));
            }}.checked(int(i) == picker.selection));
    }
    return items;
}

} // namespace harbex::ui
