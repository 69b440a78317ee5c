#pragma once

#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace harbex {

// Other programs' preferences domains ("com.apple.dock", "com.apple.WindowManager")
// the way the preferences functions reach them: copy a value, set or remove one,
// synchronize, export the whole domain. Each domain is a UserDefaults persisted as
// "<domain>.plist" in the preferences folder (~/Library/Preferences unless given);
// a domain whose file does not exist yet starts from the world's seeded values.
// Safe to use from any thread.
class PreferencesDomains {
public:
    // The user's domains, as HOME is now.
    static PreferencesDomains& shared();

    PreferencesDomains() = default; // follows HOME
    explicit PreferencesDomains(std::string folder) : fixedFolder(std::move(folder)) {}

    std::string folder() const;
    std::shared_ptr<UserDefaults> domain(const std::string& name);

    // Reads the file again first, so values another process wrote are seen.
    std::optional<PlistValue> copyValue(const std::string& domain, const std::string& key);
    // nullopt removes the key.
    void setValue(const std::string& domain, const std::string& key, std::optional<PlistValue> value);
    void synchronize(const std::string& domain);
    // The stored values of the domain (registered ones do not count).
    PlistValue::Dictionary exportDomain(const std::string& domain);

private:
    std::optional<std::string> fixedFolder;
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<UserDefaults>> domains; // by file path
};

} // namespace harbex
