/*
 * Hands the settings store the defaults of eleven widget settings in a single call, taking key and
 * value from the constants in WidgetSettings.
 */
#include "Dock/Widgets/WidgetDefaults.h"

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/UserDefaults.h"

namespace harbex {

void WidgetDefaults::registerDefaults() {
    using namespace WidgetSettings;
    UserDefaults::standard()->registerDefaults({
        // A key added to this list also needs registeredKeyCount in the header raised by hand, as
        // nothing here ties the two together.
        widgetAddMode.registration(),
        showCodexUsage.registration(),
        showClaudeUsage.registration(),
        showAntigravityUsage.registration(),
        showClaudeCodeDetails.registration(),
        showCodexDetails.registration(),
        claudeBlockBudget.registration(),
        claudeWeeklyBudget.registration(),
        aiUsageShowsRemaining.registration(),
        networkSpeedUnit.registration(),
        useMetricUnits.registration(),
    });
}

} // namespace harbex
