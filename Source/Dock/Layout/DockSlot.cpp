/*
 * Holds what a slot shows as a kind plus payloads that outlive a change of kind. The factories
 * build fresh contents, while the setters refill an existing one in place. Since old payloads may
 * linger, the accessors and the comparison look at the kind first, and title relies on those
 * accessors.
 */
#include "Dock/Layout/DockSlot.h"

namespace harbex {

DockSlotContent DockSlotContent::app(DizeDoem item) {
    DockSlotContent content;
    content.kind_ = Kind::app;
    content.item_ = std::move(item);
    return content;
}

DockSlotContent DockSlotContent::trash(DizeDoem item) {
    DockSlotContent content;
    content.kind_ = Kind::trash;
    content.item_ = std::move(item);
    return content;
}

DockSlotContent DockSlotContent::widget(WidgetConfiguration configuration) {
    DockSlotContent content;
    content.kind_ = Kind::widget;
    content.widget_ = std::move(configuration);
    return content;
}

DockSlotContent DockSlotContent::launcher() {
    DockSlotContent content;
    content.kind_ = Kind::launcher;
    return content;
}

// A default-constructed content already has the separator kind.
DockSlotContent DockSlotContent::separator() { return {}; }

const DizeDoem* DockSlotContent::item() const { return kind_ == Kind::app || kind_ == Kind::trash ? &item_ : nullptr; }

// Also null when setKind chose the widget kind before any configuration was stored.
const WidgetConfiguration* DockSlotContent::widget() const {
    return kind_ == Kind::widget && widget_ ? &*widget_ : nullptr;
}

// Pass app or trash: under any other kind item() hides what was stored. The widget payload is left
// in place.
void DockSlotContent::setItem(Kind kind, const DizeDoem& item) {
    kind_ = kind;
    item_ = item; // copy-assignment keeps the strings' capacity
}

void DockSlotContent::setWidget(const WidgetConfiguration& configuration) {
    kind_ = Kind::widget;
    // Assigning to the configuration already held lets its storage be reused; only the first use
    // constructs one.
    if (widget_)
        *widget_ = configuration;
    else
        widget_.emplace(configuration);
}

bool DockSlotContent::operator==(const DockSlotContent& other) const {
    if (kind_ != other.kind_)
        return false;
    // Only the payload in use counts, so an app slot turned into a separator equals a fresh
    // separator despite its leftover item.
    switch (kind_) {
    case Kind::app:
    case Kind::trash: return item_ == other.item_;
    case Kind::widget: return widget_ == other.widget_;
    case Kind::launcher:
    case Kind::separator: return true;
    }
    return true;
}

std::optional<std::string> DockSlot::title(std::optional<std::string_view> launcherProfileName) const {
    switch (content.kind()) {
    case DockSlotContent::Kind::app:
    case DockSlotContent::Kind::trash: return content.item()->name;
    case DockSlotContent::Kind::widget:
        // The AI-usage card names its own providers.
        if (content.widget()->kind == DockWidgetKind::aiUsage)
            return std::nullopt;
        // The qualifier is needed because the member title hides the free function of that name.
        return std::string(harbex::title(content.widget()->kind));
    case DockSlotContent::Kind::launcher:
        // A present name is always appended, so an empty one still leaves the dot.
        if (!launcherProfileName)
            return "Tilegrove";
        return "Tilegrove · " + std::string(*launcherProfileName);
    case DockSlotContent::Kind::separator: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace harbex
