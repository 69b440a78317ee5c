#pragma once

#include "Foundation/Expected.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// One application as a Linux desktop describes it: the "[Desktop Entry]" group
// of a ".desktop" file in an "applications" folder of the XDG data folders.
// Texts are already localised for the locale the entry was read with.
struct DesktopEntry {
    // The desktop file id: the path below the "applications" folder with "/"
    // turned into "-" ("org.example.Editor.desktop"). The app's stable identity.
    std::string id;
    std::string path; // the file it was read from

    std::string type; // "Application", "Link", "Directory"
    std::string name;
    std::optional<std::string> genericName;
    std::optional<std::string> comment;
    std::optional<std::string> icon; // a theme icon name or an absolute path
    std::optional<std::string> exec;
    std::optional<std::string> tryExec;
    std::optional<std::string> workingDirectory; // "Path"
    std::optional<std::string> startupWMClass;
    bool terminal = false;
    bool noDisplay = false;
    bool hidden = false;
    bool startupNotify = false;
    std::vector<std::string> onlyShowIn;
    std::vector<std::string> notShowIn;
    std::vector<std::string> categories;
    std::vector<std::string> mimeTypes;
    std::vector<std::string> keywords;

    // The app's own commands beside its main one ("[Desktop Action id]"
    // groups), in the order its Actions key lists them; an action without a
    // Name or a group is left out.
    struct Action {
        std::string id;
        std::string name;
        std::optional<std::string> icon;
        std::optional<std::string> exec;

        bool operator==(const Action&) const = default;
    };
    std::vector<Action> actions;
    // The entry with the action's Exec in place of its own, to start it the
    // way the entry starts; none for an unknown action or one without Exec.
    std::optional<DesktopEntry> forAction(const std::string& actionID) const;

    // Parses the text of a desktop file. `locale` is a POSIX locale name
    // ("de_CH.UTF-8@euro"); localised keys are chosen for it. Fails without a
    // "[Desktop Entry]" group, or when it has no Type or no Name.
    static Expected<DesktopEntry> parse(std::string_view text, std::string_view locale = {});
    static Expected<DesktopEntry> read(const std::string& path, std::string id, std::string_view locale = {});

    // The id a desktop file has when it lies at `relativePath` below an
    // "applications" folder: "kde/editor.desktop" is "kde-editor.desktop".
    static std::string idForRelativePath(std::string_view relativePath);
    // The locale whose texts the user reads: LC_ALL, else LC_MESSAGES, else LANG.
    static std::string userLocale();

    // Exec split into its arguments, quoting and escapes undone, field codes
    // left in place; fails on unbalanced quotes or a reserved character
    // outside quotes.
    Expected<std::vector<std::string>> execArguments() const;
    // The command lines that open `items` (paths or URLs): one command for an
    // Exec with %F or %U, one per item for %f or %u (one without items when
    // there are none); %i, %c and %k filled in, deprecated codes dropped, "%%"
    // a percent sign. A value inside a quoted argument is quoted for the shell
    // that reads it there, so that no item runs as a command.
    Expected<std::vector<std::vector<std::string>>> commandLines(const std::vector<std::string>& items) const;
    // The program Exec starts: its first argument after "env VAR=value" pairs.
    std::optional<std::string> program() const;
};

} // namespace harbex
