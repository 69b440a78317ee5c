/*
 * Builds the option form of the AI-usage widget in three parts and registers a builder for each
 * with the widget frame. When the frame asks for a part, the registered lambda picks the defaults
 * or the long-lived object it needs and calls the matching function, which returns fresh form
 * sections. Controls read their value while the form is built and write it straight back to the
 * defaults; the observed keys then bring about the next build. State that must survive between
 * builds sits in registerAll, not in the sections.
 */
#include "Widgets/AIUsage/Setup/Views/AIUsageOptions.h"

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/FileSystem.h"
#include "Platform/Workspace.h"
#include "UI/Services.h"
#include "Widgets/AIUsage/Setup/AIUsageAdvancedModel.h"
#include "Widgets/AIUsage/Setup/AIUsageAttention.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageAdvancedSettingsView.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageAttentionRow.h"
#include "Widgets/AIUsage/Store/AIUsageShare.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"
#include "Widgets/Framework/StoreObservation.h"

#include <memory>

namespace harbex::AIUsageOptions {

using namespace ui;

namespace {

// The stable id of a setting's control: its key's name.
std::string optionId(const SettingKey& setting) { return std::string("option.") + setting.name; }

// The form is built again when the key changes, by this switch or by any other
// view: a switch that kept its old position would write its old value again.
View toggle(UserDefaults& defaults, const std::string& title, const Setting<bool>& setting) {
    // Observing comes with the read, so a control built here cannot show a key it does not follow.
    observeSetting(defaults, setting);
    // The callback runs long after this function returns. It holds the defaults and the setting by
    // address, so both must outlive the form.
    UserDefaults* d = &defaults;
    const bool on = setting.getOrDeclared(defaults);
    return Toggle(title, on, [d, &setting](bool value) { setting.set(*d, value); }).testId(optionId(setting));
}

} // namespace

// Builds the provider switches, with the attention row last so that it sits under them.
std::vector<FormSection> specific(UserDefaults& defaults, AIUsageAttention& attention) {
    FormSection providers;
    providers.header = "Providers";
    providers.rows = {toggle(defaults, "Claude", WidgetSettings::showClaudeUsage),
                      toggle(defaults, "Codex", WidgetSettings::showCodexUsage),
                      toggle(defaults, "Antigravity", WidgetSettings::showAntigravityUsage)};
    // The row would draw as an empty view when there is nothing to report; checking first keeps an
    // empty row out of the form. No openSetup is passed, so its button falls back to the setup
    // window.
    if (attention.shown())
        providers.rows.push_back(AIUsageAttentionRow(attention));
    providers.testId = "aiUsage.providers";
    return {providers};
}

// The style is stored as text but shown as a segment index: "Rings" is index 1 and stands for
// "gauges", and any other index writes "bars". Picking Rings writes "gauges"; the next build reads
// that back and selects segment 1 again. Reordering the titles means changing both the index test
// and the initial selection.
std::vector<FormSection> appearance(UserDefaults& defaults) {
    FormSection limits;
    limits.header = "Limits";
    UserDefaults* d = &defaults;
    observeSetting(defaults, WidgetSettings::aiUsagePopupStyle);
    const bool gauges = storedVisualization(defaults, WidgetSettings::aiUsagePopupStyle) == AIVisualization::gauges;
    limits.rows = {formRow("Popup Style", segmentedChoice(
                                              {"Bars", "Rings"}, gauges ? 1 : 0,
                                              [d](int index) {
                                                  WidgetSettings::aiUsagePopupStyle.set(
                                                      *d, std::string(index == 1 ? "gauges" : "bars"));
                                              },
                                              optionId(WidgetSettings::aiUsagePopupStyle))
                                              .frameWidth(200)),
                   toggle(defaults, "Show Remaining Instead of Used", WidgetSettings::aiUsageShowsRemaining),
                   toggle(defaults, "Claude Code Details", WidgetSettings::showClaudeCodeDetails),
                   toggle(defaults, "Codex Details", WidgetSettings::showCodexDetails)};
    limits.footer = "Details add today's tokens and costs by model under each provider's limits.";
    limits.testId = "aiUsage.limits";
    return {limits};
}

// Wires the advanced page to the system services and wraps its body as the single row of one
// section. openSetup stays unset, which leaves the page with its own setup window.
std::vector<FormSection> advanced(AIUsageAdvancedModel& model) {
    AIUsageAdvancedSettingsView page;
    page.model = &model;
    page.copy = [](const std::string& text) {
        auto& pasteboard = Services::shared().pasteboard();
        pasteboard.clearContents();
        pasteboard.setText(text);
    };
    // The result is dropped: a path that fails to open shows no message from here.
    page.openFile = [](const std::string& path) { (void)Workspace::shared().open(path); };
    // Opens the folder that holds the file: for "/a/b.db" that is "/a".
    page.revealInFiles = [](const std::string& path) {
        (void)Workspace::shared().open(FileSystem::deletingLastPathComponent(path));
    };
    FormSection section;
    section.rows = {page.body().padding(12)};
    section.testId = "aiUsage.advanced";
    return {section};
}

// The builders keep the store by reference and run later, so it must outlive them. Both objects
// below are made once, over the store of the builder that first runs, and are then reused.
void registerAll(AIUsageStore& store) {
    // The row's working state and the page's messages outlive one drawing of the form.
    static std::unique_ptr<AIUsageAttention> attention;
    static std::unique_ptr<AIUsageAdvancedModel> model;
    KindOptions& options = KindOptions::shared();
    options.registerOptions(KindOptions::Choice::aiUsage, KindOptions::Part::specific,
                            [&store](const KindOptions::Context& context) {
                                // Made on the first request, not at registration, so registering
                                // alone starts nothing.
                                if (!attention)
                                    attention = std::make_unique<AIUsageAttention>(store);
                                // A context may bring its own defaults; without them the form
                                // edits the standard ones.
                                auto defaults = context.defaults ? context.defaults : UserDefaults::standard();
                                return specific(*defaults, *attention);
                            });
    options.registerOptions(KindOptions::Choice::aiUsage, KindOptions::Part::appearance,
                            [](const KindOptions::Context& context) {
                                auto defaults = context.defaults ? context.defaults : UserDefaults::standard();
                                return appearance(*defaults);
                            });
    options.registerOptions(KindOptions::Choice::aiUsage, KindOptions::Part::advanced,
                            [&store](const KindOptions::Context&) {
                                // The context is ignored here: this part works through the model
                                // alone and takes no defaults.
                                if (!model)
                                    model = std::make_unique<AIUsageAdvancedModel>(store);
                                return advanced(*model);
                            });
}

} // namespace harbex::AIUsageOptions
