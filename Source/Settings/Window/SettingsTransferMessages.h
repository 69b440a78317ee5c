#pragma once

#include "Settings/Window/SettingsTransfer.h"

#include <set>
#include <string>

namespace harbex {

// An alert of the export and import section.
struct TransferMessage {
    std::string title;
    std::string text;
    bool operator==(const TransferMessage&) const = default;
};

namespace SettingsTransferMessages {

// After an import, once the AI-usage part has finished: names only what was
// brought back and says what was not.
TransferMessage imported(const std::set<SettingsCategory>& chosen, const AIUsageImportReport& report);
TransferMessage couldNotOpen(const std::string& description);
TransferMessage couldNotSave(const std::string& description);

} // namespace SettingsTransferMessages

} // namespace harbex
