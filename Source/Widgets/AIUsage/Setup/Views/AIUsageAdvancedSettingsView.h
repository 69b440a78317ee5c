#pragma once

#include "UI/View.h"

#include <functional>
#include <string>

namespace harbex {

class AIUsageAdvancedModel;

// The advanced AI-usage settings: Diagnostics, Integrations, Prices, Data and
// "What the Numbers Cover", with the price editor over them while a row is
// open. The settings page hosts it; it reads and acts through the model.
struct AIUsageAdvancedSettingsView {
    static constexpr double priceScrollHeight = 294; // points, from seven rows on
    static constexpr double editorWidth = 380;

    AIUsageAdvancedModel* model = nullptr;
    std::function<void()> openSetup;                       // the setup window unless set
    std::function<void(const std::string&)> copy;          // puts text on the pasteboard
    std::function<void(const std::string&)> openFile;      // the log, with its default application
    std::function<void(const std::string&)> revealInFiles; // the database, selected in its folder

    ui::View body() const;

    ui::View diagnostics() const;
    ui::View integrations() const;
    ui::View pricesGroup() const;
    ui::View data() const;
    ui::View coverage() const;
    ui::View priceEditor() const; // empty while no row is open
};

// The lines under the diagnostics buttons take this height: 17 points a line and 16 more, at most 140.
double AIUsageDiagnosticsHeight(std::size_t lines);

} // namespace harbex
