#pragma once

#include "Foundation/Published.h"

#include <map>
#include <set>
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
    void forget() {
        built.clear();
        open = std::map<std::string, bool>{};
    }

    // Sections whose content is in the view tree: once opened, a section keeps
    // its content when it closes (only its height goes), so what was typed in
    // it survives. Forgotten with the open sections.
    bool isBuilt(const std::string& key) const { return built.count(key) > 0; }
    void markBuilt(const std::string& key) { built.insert(key); }

private:
    SettingsSections() = default;
    std::set<std::string> built;
};

} // namespace harbex
