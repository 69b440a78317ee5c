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
    bool operator==(const TransferMessage&) const = default;
};

namespace SettingsTransferMessages {

// After an import, once the AI-usage part has finished: names only what was
// brought back and says what was not, the categories skipped because their
// values in the file don't fit among them.
TransferMessage imported(const std::set<SettingsCategory>& chosen, const AIUsageImportReport& report,
                         const std::vector<SettingsCategory>& skipped = {});
TransferMessage couldNotOpen(const std::string& description);
TransferMessage couldNotSave(const std::string& description);

} // namespace SettingsTransferMessages

} // namespace harbex
