#pragma once

#include "Dock/Widgets/WidgetConfiguration.h"
#include "UI/View.h"
#include "Widgets/Gallery/WidgetGalleryState.h"

#include <functional>
#include <string>
#include <vector>

namespace harbex {

// What the gallery's card is drawn from. The widget list and the lock come from
// the settings, so a change anywhere redraws the checkmarks and the footer.
struct WidgetGalleryInputs {
    WidgetGalleryState* state = nullptr;
    std::vector<WidgetConfiguration> widgets;
    bool locked = false;
    std::function<void()> close;
    // The registry's card of a configuration at a card size (a preview: no clicks).
    std::function<ui::View(const WidgetConfiguration&, Size)> card;
    // The popup surface behind the whole card, in its rounded rectangle.
    std::function<ui::View(ui::View shape)> surface;
};

// The 900 × 600 card with its 24-point margin (948 × 648 in all).
ui::View WidgetGalleryView(const WidgetGalleryInputs& inputs);

ui::View GalleryTile(bool isDisabled, bool isAdded, const std::string& help, ui::View content,
                     std::function<void()> add, const std::string& identity);
ui::View GallerySearchField(const std::string& text, std::function<void(const std::string&)> onChange);

} // namespace harbex
