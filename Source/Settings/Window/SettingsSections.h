#pragma once

#include "Foundation/Published.h"

#include <map>
#include <string>

namespace harbex {

// Which folding sections of the settings pages are open. Kept in memory only
// and forgotten when the settings window closes. Keys carry a prefix per
// family of rows ("slider." for slider rows, "menuBar." for menu-bar items).
class SettingsSections {
public:
    static SettingsSections& shared() {
        static SettingsSections* sections = new SettingsSections();
        return *sections;
    }
    Published<std::map<std::string, bool>> open;

    bool isOpen(const std::string& key) const {
        const auto found = open.get().find(key);
        return found != open.get().end() && found->second;
    }
    void set(const std::string& key, bool value) {
        open.modify([&](std::map<std::string, bool>& map) { map[key] = value; });
    }
    void toggle(const std::string& key) { set(key, !isOpen(key)); }
    void forget() { open = std::map<std::string, bool>{}; }

private:
    SettingsSections() = default;
};

} // namespace harbex
