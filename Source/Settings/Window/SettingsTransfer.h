#pragma once

#include "Dock/Core/DockProfile.h"
#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Foundation/PropertyList.h"
#include "Settings/Window/SettingsCategory.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

// A settings file that was read and checked: only the categories it really carries.
struct SettingsFile {
    std::map<SettingsCategory, PlistValue::Dictionary> categories;
    std::string appVersion;
    std::optional<Date> exportedAt;

    // The carried categories in category order.
    std::vector<SettingsCategory> available() const;
};

// What the AI-usage part of an import did. The caller waits for it before it
// tells the user anything, so a failure is never reported as success.
struct AIUsageImportReport {
    bool pricesChosen = false;  // the widgets were chosen and the file had a price list
    bool historyChosen = false; // the history was chosen and the file had one
    std::optional<std::string> pricesFailure;
    std::optional<std::string> historyFailure;
};

// Carries chosen parts of the setup to and from a settings file: the stored
// settings of each category, the profiles with their dock entries, the AI-usage
// prices and, on request, the whole AI-usage history. No state of its own.
// Main thread, except that the usage database is opened and used on the
// calling thread: callers run exportSettings and applyAIUsage off the main
// thread when they want the window to stay responsive.
namespace SettingsTransfer {

inline constexpr const char* formatName = "Harbex Settings";
inline constexpr int formatVersion = 1;
inline constexpr const char* notSettingsFileMessage = "This file doesn't contain Harbex settings.";

// Opens a connection of its own to the usage database.
using UsageDatabaseOpener = std::function<ClaudeUsageDatabase::Result<std::unique_ptr<ClaudeUsageDatabase>>()>;

struct Context {
    UsageDatabaseOpener openUsage;
    std::string appVersion; // "1.4 (Build 212)"
    Date now;
    // The moment of each export, when given; `now` otherwise. A context made
    // once for the window's life must not date every file at its making.
    std::function<Date()> clock;
    // Where the history's database copy is made for a moment; the system's when empty.
    std::string temporaryFolder;
};

// The values the application's own domain stores (registered defaults not included).
PlistValue::Dictionary stored();

// The file's bytes (an XML property list). Fails when the history was chosen
// and cannot be read whole: a file without it must not pass for a backup.
Expected<std::vector<std::uint8_t>> exportSettings(const std::set<SettingsCategory>& categories,
                                                   const Context& context);

// Checks every level of the file's shape; a parse error comes back as the
// parser gave it, any other fault as notSettingsFileMessage.
Expected<SettingsFile> read(const std::vector<std::uint8_t>& bytes);

// The file's categories, in category order, holding a value of the wrong kind
// for its setting (text where a number belongs, a number where the dock's
// widget list belongs) or profile entries of another shape.
std::vector<SettingsCategory> unreadable(const SettingsFile& file);

// Writes the chosen categories back into the settings and the profile store,
// except the unreadable ones, which stay untouched; returns those, in
// category order.
std::vector<SettingsCategory> apply(const SettingsFile& file, const std::set<SettingsCategory>& chosen);

// The names of the current profiles that applying the chosen categories would
// remove: those no entry of the file's profile list stands for (by id, then
// by name). Empty when the profiles are not chosen or are left as they are.
std::vector<std::string> removedProfiles(const SettingsFile& file, const std::set<SettingsCategory>& chosen);

// What an import may change, taken before it: the stored values of the chosen
// categories' keys (none for a key that was not stored) and, when the
// profiles or their docks are among them, the profile list and the active
// profile. The AI-usage prices and history are not in it.
struct ImportUndo {
    std::set<SettingsCategory> categories;
    std::map<std::string, std::optional<PlistValue>> values;
    std::optional<std::vector<DockProfile>> profiles;
    UUID activeID;
};
ImportUndo undoPoint(const std::set<SettingsCategory>& chosen);
// Puts everything back as the undo point found it.
void restore(const ImportUndo& undo);

// Brings back the prices and the history through the database's own checked merge.
AIUsageImportReport applyAIUsage(const SettingsFile& file, const std::set<SettingsCategory>& chosen,
                                 const Context& context);

// "Harbex Settings 2026-12-17.plist" for the local date of `now`.
std::string defaultFileName(Date now);

} // namespace SettingsTransfer

} // namespace harbex
