#pragma once

#include "Dock/Widgets/WidgetConfiguration.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harbex {

class WidgetEditor;

// What a kind's popup content is given.
struct WidgetPopupContext {
    const WidgetConfiguration& configuration;
    std::shared_ptr<WidgetEditor> editor;   // widgetEditor: the popup's editor
    std::optional<double> maxContentHeight; // popupMaxContentHeight: set only for kinds that grow to fit
};

using WidgetPopupBuilder = std::function<ui::View(const WidgetPopupContext&)>;

// The large view a widget popup shows below its header, by kind (and for the
// clock, by style). Every kind has one: kinds whose views are not built yet
// get a plain stand-in.
class WidgetPopupContent {
public:
    // Which popup a configuration opens.
    enum class Popup {
        clock,
        timer,
        pomodoro,
        calendar,
        weather,
        aiUsage,
        temperature,
        network,
        battery,
        media,
        notes,
        clipboard,
        search,
        markets,
        quickToggles,
        shelf,
        reminders,
        screenshots,
        system,
    };
    static Popup popupFor(const WidgetConfiguration& configuration);

    static WidgetPopupContent& shared();
    void registerContent(Popup popup, WidgetPopupBuilder builder);
    bool hasContent(Popup popup) const;

    ui::View content(const WidgetPopupContext& context) const;
    static ui::View standIn(const WidgetPopupContext& context);

private:
    WidgetPopupContent();
    std::vector<WidgetPopupBuilder> builders; // a slot for each popup
};

} // namespace harbex
