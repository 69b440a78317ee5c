#pragma once

#include "Settings/Window/SettingsTransfer.h"

#include <set>
#include <string>
#include <vector>

namespace harbex {

// An alert of the export and import section.
struct TransferMessage {
    std::string title;
    std::string text;
    // After an import that changed something: the alert offers "Undo Import".
    bool offersUndo = false;
    bool operator==(const TransferMessage&) const = default;
};

namespace SettingsTransferMessages {

// After an import, once the AI-usage part has finished: names only what was
// brought back and says what was not, the categories skipped because their
// values in the file don't fit among them, and names the profiles it removed.
TransferMessage imported(const std::set<SettingsCategory>& chosen, const AIUsageImportReport& report,
                         const std::vector<SettingsCategory>& skipped = {},
                         const std::vector<std::string>& removedProfiles = {});
// After "Undo Import"; `usageKept` when the import brought back AI-usage prices or history.
TransferMessage undone(bool usageKept);
// The profile names as a list in a sentence: "Personal", "Personal and Work", "A, B and C".
std::string nameList(const std::vector<std::string>& names);
TransferMessage couldNotOpen(const std::string& description);
TransferMessage couldNotSave(const std::string& description);

} // namespace SettingsTransferMessages

} // namespace harbex
