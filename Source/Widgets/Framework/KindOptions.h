#pragma once

#include "Dock/Widgets/DockWidgetKind.h"
#include "Foundation/UserDefaults.h"
#include "Widgets/Framework/FormSection.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace harbex {

// The settings rows of one widget kind, drawn three times in the settings
// panel: the kind's own options, its appearance rows, its advanced rows.
// Rows bind the standard user defaults and write each change at once.
class KindOptions {
public:
    enum class Part { specific, appearance, advanced };

    // What the `specific` part shows, by kind and resolved style.
    enum class Choice {
        none,
        pomodoro,
        worldClock,
        weather,
        aiUsage,
        network,
        battery,
        notes,
        clipboard,
        search,
        markets,
        quickToggles,
        shelf,
        reminders,
        screenshots,
    };
    static Choice specificChoice(DockWidgetKind kind, std::optional<WidgetStyle> style);

    struct Context {
        DockWidgetKind kind;
        bool inPopup = false;
        std::optional<WidgetStyle> style;
        Part part = Part::specific;
        std::shared_ptr<UserDefaults> defaults; // the standard defaults when none
    };
    using Builder = std::function<std::vector<FormSection>(const Context&)>;

    static KindOptions& shared();

    // A kind's own subsystem registers the rows this frame cannot draw itself
    // (AI usage, Pomodoro, clipboard, search, markets, toggles, shelf,
    // reminders, screenshots). A registered builder replaces the built-in rows.
    void registerOptions(Choice choice, Part part, Builder builder);

    std::vector<FormSection> sections(const Context& context) const;

private:
    KindOptions();
    std::vector<FormSection> builtIn(Choice choice, const std::shared_ptr<UserDefaults>& defaults) const;
    std::vector<std::vector<Builder>> builders; // by choice, then by part
};

} // namespace harbex
