/*
 * Installs the status-line tool into Claude Code's settings and removes it again, editing the
 * settings as text so that the rest keeps its form. Installing copies the tool into place, backs
 * up the settings, notes the replaced values in a record, and writes the settings last. Removal
 * reads that record to put the old values back, and deletes our files only after the settings are
 * written. Steps run in this order because each one returns its error at once, and whatever was
 * done before must leave a working setup. The state lives in files, not in the object, which holds
 * just the paths.
 */
#include "Usage/History/ClaudeIntegration.h"

#include "Foundation/FileSystem.h"
#include "Usage/History/JSONObjectText.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace harbex {

const char* const ClaudeIntegration::notAnObjectMessage =
    "Claude Code's settings file is not a JSON object, so it was left as it is.";

namespace {

// Backups and our own records may hold what the user keeps in their settings.
constexpr mode_t privateFile = 0600;
constexpr mode_t privateFolder = 0700;
// Also used for the folder that holds the tool, since a folder needs the execute bit to be
// entered.
constexpr mode_t executable = 0755;

// Looks for the tool's name anywhere in the command, so a quoted path, another folder or added
// arguments still count as ours. A value of any other shape counts as somebody else's.
bool runsTool(const nlohmann::json& statusLine) {
    if (!statusLine.is_object())
        return false;
    const auto command = statusLine.find("command");
    return command != statusLine.end() && command->is_string() &&
           command->get_ref<const std::string&>().find("harbex-statusline") != std::string::npos;
}

// The pointer leads into `object` and is good only while that lives, so callers that keep it hold
// the object in a local. A JSON null is returned as a value; only a missing name gives a null
// pointer.
const nlohmann::json* member(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    return found == object.end() ? nullptr : &*found;
}

// The whole-number part of a JSON number (not a Boolean), for comparing with 3650.
std::optional<double> integerValue(const nlohmann::json* value) {
    if (!value || !value->is_number())
        return std::nullopt;
    // Cuts off the fraction, so 3650.9 compares as 3650.
    return std::trunc(value->get<double>());
}

Error notAnObject() { return makeError(ClaudeIntegration::notAnObjectMessage); }

// A missing file reads as empty text; so does one we cannot read (install only).
std::string readText(const std::string& path) {
    auto text = FileSystem::readFile(path);
    return text ? std::move(*text) : std::string();
}

void removeIgnoringFailure(const std::string& path) { (void)::unlink(path.c_str()); }

// The bridge folder holds the chained command that the tool runs, so nobody
// else may write in it. An older, looser folder of ours is tightened.
harbex::Status createBridgeFolder(const std::string& folder) {
    if (auto created = FileSystem::createDirectories(folder, privateFolder); !created)
        return created;
    struct stat info {};
    // Changes the mode only of a folder we own that gives group or others any right: 0755 & 077
    // leaves 055, so it becomes 0700.
    if (::stat(folder.c_str(), &info) == 0 && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
        (void)::chmod(folder.c_str(), privateFolder);
    return {};
}

// Puts `text` under the first free name of "<stem>.json", "<stem> 2.json",
// "<stem> 3.json"… and never replaces a file: names go to the second, and two
// changes within one second must not overwrite the backup of the user's own
// settings with a text we had already changed. The text is written whole to a
// temporary file and then linked into place, which fails when the name is taken.
Expected<std::string> writeBackup(const std::string& folder, const std::string& stem, const std::string& text) {
    // Lies in the same folder as the backups because a hard link cannot cross file systems.
    // mkstemp replaces the X's in this string, which then holds the real name.
    std::string temporary = folder + "/.backup-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return makeError("Could not create a temporary file in \"" + folder +
                         "\": " + std::error_code(errno, std::system_category()).message() + ".");
    ::close(fd);
    if (auto written = FileSystem::writeAtomically(temporary, text, privateFile); !written) {
        removeIgnoringFailure(temporary);
        return written.error();
    }
    constexpr int maxNames = 1000; // backups of one second; more means something is looping
    for (int number = 1; number <= maxNames; ++number) {
        const std::string name = stem + (number == 1 ? "" : " " + std::to_string(number)) + ".json";
        // A hard link is a second name for the same file, so the backup stays when the temporary
        // name is removed. A taken name moves on to the next number; any other error ends the
        // search.
        if (::link(temporary.c_str(), name.c_str()) == 0) {
            removeIgnoringFailure(temporary);
            return name;
        }
        if (errno != EEXIST) {
            // The message is made before the clean-up, as unlink may change errno.
            const auto message = std::error_code(errno, std::system_category()).message();
            removeIgnoringFailure(temporary);
            return makeError("Could not write the backup \"" + name + "\": " + message + ".");
        }
    }
    removeIgnoringFailure(temporary);
    return makeError("Could not find a free name for another backup \"" + stem + ".json\".");
}

} // namespace

// Unset values are left out altogether. The previous values are raw JSON text stored as strings,
// so a setting of 30 is kept as "30" and can go back exactly as it was spelled.
nlohmann::json ClaudeIntegration::InstallRecord::json() const {
    nlohmann::json json{{"changedCleanupPeriod", changedCleanupPeriod}};
    if (previousStatusLine)
        json["previousStatusLine"] = *previousStatusLine;
    if (previousCleanupPeriodDays)
        json["previousCleanupPeriodDays"] = *previousCleanupPeriodDays;
    return json;
}

// A missing or null previous value means there was none to restore, but one of the wrong type
// rejects the whole record, as does a missing flag.
std::optional<ClaudeIntegration::InstallRecord> ClaudeIntegration::InstallRecord::decode(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    const auto* changed = member(json, "changedCleanupPeriod");
    if (!changed || !changed->is_boolean())
        return std::nullopt;
    InstallRecord record;
    record.changedCleanupPeriod = changed->get<bool>();
    // Pairs each name with the field it fills, so both go through the same checks.
    for (auto [name, field] : {std::pair{"previousStatusLine", &record.previousStatusLine},
                               std::pair{"previousCleanupPeriodDays", &record.previousCleanupPeriodDays}}) {
        const auto* value = member(json, name);
        if (!value || value->is_null())
            continue;
        if (!value->is_string())
            return std::nullopt;
        *field = value->get<std::string>();
    }
    return record;
}

ClaudeIntegration::ClaudeIntegration(ClaudePaths paths) : paths_(std::move(paths)) {}

// Judges by the settings alone and does not look for the tool's file. Settings that cannot be read
// or are not an object count as not installed.
bool ClaudeIntegration::isInstalled() const {
    const auto text = FileSystem::readFile(paths_.settings());
    if (!text)
        return false;
    const auto document = JSONObjectText::make(*text);
    if (!document)
        return false;
    const auto object = document->object();
    const auto* statusLine = member(object, "statusLine");
    return statusLine && runsTool(*statusLine);
}

ClaudeIntegration::Status ClaudeIntegration::status(const std::optional<ClaudeLimitSnapshot>& snapshot,
                                                    Date now) const {
    if (!isInstalled())
        return Status::notInstalled;
    if (!snapshot || !snapshot->updatedAt)
        return Status::waitingForData;
    // A snapshot 1799 seconds old is active, one of 1800 seconds is merely installed. An update
    // time later than `now` gives a negative age and counts as active.
    return now - *snapshot->updatedAt < activeWithin ? Status::active : Status::installed;
}

// Nothing is special to the shell between single quotes except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty text
// becomes '', still one argument.
std::string ClaudeIntegration::shellQuote(std::string_view text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

harbex::Status ClaudeIntegration::installBridge(const std::string& from) const {
    const std::string installed = paths_.bridgeExecutable();
    const std::string folder = FileSystem::deletingLastPathComponent(installed);
    if (auto created = createBridgeFolder(paths_.bridgeFolder()); !created)
        return created;
    if (auto created = FileSystem::createDirectories(folder, executable); !created)
        return created;
    // The copy is finished under a neighbouring name and then renamed over the old tool, so Claude
    // Code finds either the old file or the complete new one, never half of one.
    const std::string temporary = installed + ".new";
    removeIgnoringFailure(temporary);

    std::error_code error;
    std::filesystem::copy_file(from, temporary, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        return makeError("Could not copy the status-line tool from \"" + from + "\": " + error.message() + ".");
    if (::chmod(temporary.c_str(), executable) != 0) {
        removeIgnoringFailure(temporary);
        return makeError("Could not make the status-line tool executable: " +
                         std::error_code(errno, std::system_category()).message() + ".");
    }
    if (::rename(temporary.c_str(), installed.c_str()) != 0) {
        const auto message = std::error_code(errno, std::system_category()).message();
        removeIgnoringFailure(temporary);
        return makeError("Could not put the status-line tool in place at \"" + installed + "\": " + message + ".");
    }
    return {};
}

// Empty text needs no backup, which also covers missing settings, since install reads those as
// empty.
Expected<std::optional<std::string>> ClaudeIntegration::backUp(const std::string& text, Date now) const {
    if (text.empty())
        return std::optional<std::string>();
    if (auto created = createBridgeFolder(paths_.bridgeFolder()); !created)
        return created.error();
    if (auto created = FileSystem::createDirectories(backupsFolder(), privateFolder); !created)
        return created.error();
    std::string stamp = formatISO8601(now);
    // The time 14:30:05 appears in the file name as 14-30-05.
    std::replace(stamp.begin(), stamp.end(), ':', '-');
    auto backup = writeBackup(backupsFolder(), backupsFolder() + "/settings " + stamp, text);
    if (!backup)
        return backup.error();
    return std::optional<std::string>(std::move(*backup));
}

harbex::Status ClaudeIntegration::writeChained(const std::string& command) const {
    if (auto created = createBridgeFolder(paths_.bridgeFolder()); !created)
        return created;
    return FileSystem::writeAtomically(paths_.chainedStatusLine(), JSONObjectText::json({{"command", command}}),
                                       privateFile);
}

// Parses the edited text once more before it replaces the user's file, so an edit that broke the
// JSON ends in an error with the settings untouched.
harbex::Status ClaudeIntegration::write(const JSONObjectText& document) const {
    const auto parsed = nlohmann::json::parse(document.text(), nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_object())
        return notAnObject();
    if (auto created = FileSystem::createDirectories(paths_.claudeHome(), privateFolder); !created)
        return created;
    return FileSystem::writeAtomically(paths_.settings(), document.text());
}

// Gives nothing for a missing, unreadable or malformed record alike. A failed parse yields a
// discarded value, which is no object and so is refused by decode.
std::optional<ClaudeIntegration::InstallRecord> ClaudeIntegration::readRecord() const {
    const auto bytes = FileSystem::readFile(installRecord());
    if (!bytes)
        return std::nullopt;
    return InstallRecord::decode(nlohmann::json::parse(*bytes, nullptr, /*allow_exceptions=*/false));
}

Expected<std::optional<std::string>> ClaudeIntegration::install(const std::string& bridge, Date now) const {
    // The tool comes first, so that the settings never name a program that is not there yet.
    if (auto installed = installBridge(bridge); !installed)
        return installed.error();

    const std::string text = readText(paths_.settings());
    auto made = JSONObjectText::make(text);
    if (!made)
        return notAnObject();
    JSONObjectText document = std::move(*made);

    const auto backup = backUp(text, now);
    if (!backup)
        return backup.error();

    // An earlier record is carried on: when installing again, the settings already hold our
    // values, and the user's own are known only from here.
    InstallRecord record = readRecord().value_or(InstallRecord{});
    // A copy from before the edits, so `statusLine` still points at the user's value after the
    // document has changed.
    const auto object = document.object();
    const nlohmann::json* statusLine = member(object, "statusLine");

    // What becomes of the chained command; done below, before the settings change.
    enum class Chained { keep, write, remove } chained = Chained::keep;
    std::string chainedCommand;
    if (!statusLine || !runsTool(*statusLine)) {
        record.previousStatusLine = document.rawValue("statusLine");
        const nlohmann::json* type = statusLine && statusLine->is_object() ? member(*statusLine, "type") : nullptr;
        const nlohmann::json* command =
            statusLine && statusLine->is_object() ? member(*statusLine, "command") : nullptr;
        // Only a status line of type "command" with a string command can be run by the tool. For
        // any other, a chained command left from before is removed, so that it does not run in
        // place of what the user last had.
        if (type && type->is_string() && type->get_ref<const std::string&>() == "command" && command &&
            command->is_string()) {
            chained = Chained::write;
            chainedCommand = command->get<std::string>();
        } else {
            chained = Chained::remove;
        }
    }

    nlohmann::json newStatusLine{{"type", "command"}, {"command", shellQuote(paths_.bridgeExecutable())}};
    if (statusLine && statusLine->is_object()) {
        // Padding is the one key taken over from the old status line; the others survive in the
        // record's raw text.
        if (const auto* padding = member(*statusLine, "padding"))
            newStatusLine["padding"] = *padding;
    }
    document.set("statusLine", JSONObjectText::json(newStatusLine), /*exact=*/false);

    const auto cleanup = integerValue(member(document.object(), "cleanupPeriodDays"));
    // A missing, non-numeric or smaller value is raised to 3650, so 30 changes while 5000 stays.
    if (!cleanup || *cleanup < retentionDays) {
        // Noted the first time only. A repeated install would otherwise take a value from after
        // our change for the user's original one.
        if (!record.changedCleanupPeriod) {
            record.previousCleanupPeriodDays = document.rawValue("cleanupPeriodDays");
            record.changedCleanupPeriod = true;
        }
        document.set("cleanupPeriodDays", std::to_string(retentionDays), /*exact=*/false);
    }

    // Everything removal needs is written before the settings change: were the
    // record written after and then to fail, the user's previous status line
    // would be gone for good.
    if (!nlohmann::json::parse(document.text(), nullptr, false).is_object())
        return notAnObject();
    if (chained == Chained::write) {
        if (auto written = writeChained(chainedCommand); !written)
            return written.error();
    } else if (chained == Chained::remove) {
        removeIgnoringFailure(paths_.chainedStatusLine());
    }
    if (auto written = FileSystem::writeAtomically(installRecord(), record.json().dump(), privateFile); !written)
        return written.error();
    if (auto written = write(document); !written)
        return written.error();
    return *backup;
}

Expected<std::optional<std::string>> ClaudeIntegration::uninstall(Date now) const {
    auto text = FileSystem::readFile(paths_.settings());
    if (!text)
        return std::optional<std::string>();
    auto made = JSONObjectText::make(*text);
    if (!made)
        return notAnObject();
    JSONObjectText document = std::move(*made);

    const auto backup = backUp(*text, now);
    if (!backup)
        return backup.error();

    const auto record = readRecord();
    const auto object = document.object();
    // A status line that the user has since replaced with another is left alone. Ours gives way to
    // the recorded text, or is removed when none is known.
    if (const auto* statusLine = member(object, "statusLine"); statusLine && runsTool(*statusLine)) {
        if (record && record->previousStatusLine)
            document.set("statusLine", *record->previousStatusLine, /*exact=*/true);
        else
            document.remove("statusLine");
    }
    if (record && record->changedCleanupPeriod) {
        const auto cleanup = integerValue(member(object, "cleanupPeriodDays"));
        // Restored only while it still holds our 3650; any other number was set after us and
        // stays.
        if (cleanup && *cleanup == retentionDays) {
            if (record->previousCleanupPeriodDays)
                document.set("cleanupPeriodDays", *record->previousCleanupPeriodDays, /*exact=*/true);
            else
                document.remove("cleanupPeriodDays");
        }
    }

    // Until this write succeeds the record, chained command and tool all stay, so after a failure
    // the status line keeps working and removal can be tried again.
    if (auto written = write(document); !written)
        return written.error();
    removeIgnoringFailure(installRecord());
    removeIgnoringFailure(paths_.chainedStatusLine());
    removeIgnoringFailure(paths_.bridgeExecutable());
    return *backup;
}

} // namespace harbex
