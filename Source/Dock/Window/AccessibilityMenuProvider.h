#pragma once

#include "Dock/Window/AppCommand.h"

namespace harbex {

// Reads another app's File menu and radio groups through Accessibility and
// presses their items. Keeps no state; safe from any thread.
class AccessibilityMenuProvider final : public AppCommandProvider {
public:
    explicit AccessibilityMenuProvider(AppAccessibility& accessibility = AppAccessibility::shared())
        : ax(accessibility) {}

    std::vector<AppCommand> commands(pid_t pid) override;
    bool perform(const AXElement& target, pid_t pid) override;

    // "⌃⌥⇧⌘" in that order (⌘ unless the no-Command bit is set), then the key in upper case.
    static std::string shortcutText(const std::string& key, int modifiers);

    static constexpr int submenuLimit = 36;

private:
    struct ReadEntry {
        AppMenuEntry entry;
        AXElement element;
        std::vector<ReadEntry> submenu;
    };

    std::optional<ReadEntry> entry(const AXElement& element, std::vector<int> path, bool deep) const;
    std::optional<int> addFileCommands(const std::vector<AXElement>& bar, std::vector<AppCommand>& result) const;
    std::vector<ReadEntry> readFileMenu(const std::vector<AXElement>& items, int index) const;
    std::optional<AppCommand> choiceGroup(const AXElement& menu, int index) const;
    static AppCommand command(const ReadEntry& read, const AppMenuEntry& chosen, AppCommandRules::Role role,
                              const std::string& source);

    AppAccessibility& ax;
};

} // namespace harbex
