#include "Dock/System/SystemDockController.h"

#include "Foundation/UserDefaults.h"
#include "Platform/PreferencesDomains.h"

namespace harbex {

std::optional<PlistValue> SystemDockController::userValue(const std::string& key) {
    if (auto backup = UserDefaults::standard()->dictionary(backupKey)) {
        if (auto it = backup->find(key); it != backup->end()) {
            if (it->second.asString() == unsetMarker)
                return std::nullopt;
            return it->second;
        }
    }
    return PreferencesDomains::shared().copyValue(domain, key);
}

} // namespace harbex
