/*
 * Copies a setting's value to a dated key, choosing the first key that is free or already holds an
 * equal value.
 */
#include "Dock/Model/UnreadableSetting.h"

#include "Foundation/Date.h"
#include "Foundation/Log.h"
#include "Foundation/UserDefaults.h"

namespace harbex {

std::string UnreadableSetting::keepCopy(const std::string& key, const PlistValue& value, std::string_view reason) {
    auto& defaults = *UserDefaults::standard();
    const std::string base = key + ".unreadable-" + formatISO8601(Date::systemNow()).substr(0, 10);
    std::string copyKey = base;
    // If the base key holds a different value, "-2" is tried next, then "-3", so no earlier copy
    // is overwritten.
    for (int n = 2;; ++n) {
        auto existing = defaults.object(copyKey);
        if (!existing || *existing == value)
            break;
        copyKey = base + "-" + std::to_string(n);
    }
    // The loop stopped at an equal value, so a repeated call writes and logs nothing.
    if (defaults.contains(copyKey))
        return copyKey; // kept and logged already
    defaults.set(copyKey, value);
    static const Log log = Log::make("Dock");
    log.error("The stored \"" + key + "\" could not be read (" + std::string(reason) + "); it is kept as \"" + copyKey +
              "\".");
    return copyKey;
}

} // namespace harbex
