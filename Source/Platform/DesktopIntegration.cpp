/*
 * Generates the small files that make Linux file managers and the URL handler lookup call the
 * finder executable, and puts them in the user's folders or takes them out again. The text
 * builders and files() write nothing; install() compares their result with the disk and writes
 * what differs, and uninstall() removes or edits the same paths. Two of the files, Thunar's
 * actions and mimeapps.list, are shared with other programs, so they are edited as text around our
 * own part. A failure on one file does not stop the work on the others: the last error is logged
 * and returned.
 */
#include "Platform/DesktopIntegration.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Platform/MainBundle.h"
#include "Platform/ShellQuoting.h"
#include "Platform/SystemPaths.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <sys/stat.h>

namespace harbex::DesktopIntegration {

namespace {

// Besides being the menu text, this is the file name of the Nautilus script, which uninstall()
// looks for. Changing it would leave a script installed under the earlier name behind.
constexpr const char* commandTitle = "Add to Harbex";

// A variable that is unset, empty or holds a relative path gives the fallback.
std::string environmentFolder(const char* name, const std::string& fallback) {
    if (const char* value = std::getenv(name); value && *value == '/')
        return value;
    return fallback;
}

} // namespace

// Works in two passes, since two sets of rules apply. The first doubles "%" and puts a backslash
// before the characters that stay special inside quotes; the second adds the quotes and doubles
// each backslash for the entry's string value. The path /opt/My $App becomes /opt/My \$App and
// then "/opt/My \\$App". Each character that gets a backslash also asks for quotes, so the early
// return without quotes has no backslash in it. An empty path becomes a pair of quotes.
std::string execArgument(const std::string& path) {
    std::string quoted;
    bool needsQuotes = path.empty();
    for (const char c : path) {
        if (c == '%') {
            quoted += "%%";
            continue;
        }
        if (std::string_view(" \t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos)
            needsQuotes = true;
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    if (!needsQuotes)
        return quoted;
    // Inside the entry's string value every backslash is written twice.
    std::string value = "\"";
    for (const char c : quoted) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value + "\"";
}

namespace {

// Goes through the source text once, so the "&" of an escape it has just added is not escaped
// again.
std::string xmlEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// The path is quoted for the shell first and escaped for XML second, because Thunar undoes them in
// the opposite order. The unique-id is the mark by which a later install or uninstall finds this
// action again. The text ends in one newline, which the code that cuts an action out takes along.
std::string thunarAction(const std::string& finder) {
    // Thunar runs the command through the shell: the path is one shell word.
    return "<action>\n"
           "\t<icon>list-add</icon>\n"
           "\t<name>" +
           std::string(commandTitle) +
           "</name>\n"
           "\t<submenu></submenu>\n"
           "\t<unique-id>" +
           std::string(thunarActionID) +
           "</unique-id>\n"
           "\t<command>" +
           xmlEscaped(shellQuoted(finder)) +
           " -- %F</command>\n"
           "\t<description>Adds the items to the Harbex dock</description>\n"
           "\t<range>*</range>\n"
           "\t<patterns>*</patterns>\n"
           "\t<directories/>\n"
           "\t<audio-files/>\n"
           "\t<image-files/>\n"
           "\t<other-files/>\n"
           "\t<text-files/>\n"
           "\t<video-files/>\n"
           "</action>\n";
}

// Far beyond any desktop's own lists; a file larger than this is not edited.
constexpr std::size_t largestEditedFile = std::size_t(64) << 20;

// The whole text of a file: none when there is no file, an error when there is
// one that cannot be read whole (it is then left as it is, never written over
// or backed up from a part).
Expected<std::optional<std::string>> readWhole(const std::string& path) {
    struct stat info {};
    // ENOENT alone means that there is no file. After another failure, such as a folder that may
    // not be searched, the read below is tried and its error is returned, so the caller does not
    // mistake the file for a missing one.
    if (::stat(path.c_str(), &info) != 0 && errno == ENOENT)
        return std::optional<std::string>();
    auto text = FileSystem::readRegularFile(path, largestEditedFile);
    if (!text)
        return text.error();
    return std::optional<std::string>(std::move(*text));
}

// For what only looks: a file that cannot be read is as good as none.
std::optional<std::string> readText(const std::string& path) {
    auto text = readWhole(path);
    return text ? *text : std::nullopt;
}

} // namespace

Locations standardLocations() {
    const std::string home = SystemPaths::home();
    Locations where;
    where.dataHome = environmentFolder("XDG_DATA_HOME", home + "/.local/share");
    where.configHome = environmentFolder("XDG_CONFIG_HOME", home + "/.config");
    std::string dirs = std::getenv("XDG_CONFIG_DIRS") ? std::getenv("XDG_CONFIG_DIRS") : "";
    std::stringstream list(dirs);
    // Empty and relative parts are dropped: "/etc/xdg/a::b" leaves just "/etc/xdg/a". The default
    // applies when nothing is left, not only when the variable is unset.
    for (std::string dir; std::getline(list, dir, ':');)
        if (dir.starts_with("/"))
            where.configDirs.push_back(dir);
    if (where.configDirs.empty())
        where.configDirs.push_back("/etc/xdg");
    return where;
}

std::optional<std::string> finderExecutable() {
    const auto bundle = MainBundle::path();
    if (!bundle)
        return std::nullopt;
    const std::string finder = *bundle + "/Contents/PlugIns/HarbexFinder";
    return FileSystem::isRegularFile(finder) ? std::optional<std::string>(finder) : std::nullopt;
}

// NoDisplay keeps the handler out of application menus while it can still open links. The MimeType
// line declares the scheme; the line that mimeApps() adds makes this entry its default.
std::string urlHandlerEntry(const std::string& finder) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Harbex Link Handler\n"
           "NoDisplay=true\n"
           "Exec=" +
           execArgument(finder) +
           " --url %u\n"
           "MimeType=x-scheme-handler/harbex;\n";
}

// The name after "Profiles=" must match the "X-Action-Profile" group below it. "%F" stands for all
// selected paths, and by the usual convention "--" keeps a path that begins with a dash from being
// read as an option.
std::string fileManagerAction(const std::string& finder) {
    return "[Desktop Entry]\n"
           "Type=Action\n"
           "Name=" +
           std::string(commandTitle) +
           "\n"
           "Icon=list-add\n"
           "Profiles=items;\n"
           "\n"
           "[X-Action-Profile items]\n"
           "Name=" +
           std::string(commandTitle) +
           "\n"
           "Exec=" +
           execArgument(finder) +
           " -- %F\n"
           "MimeTypes=all/all;\n";
}

// The path is quoted for sh here, not by the rules for desktop entries. "$@" in quotes passes each
// selected name as one argument, spaces included, and exec lets the finder take the shell's place.
std::string nautilusScript(const std::string& finder) {
    // Nautilus runs a script in the folder shown, with the selected names as
    // arguments; with nothing selected the folder itself is the item.
    return "#!/bin/sh\n"
           "# Adds the selected items (or the folder shown) to the Harbex dock.\n"
           "if [ \"$#\" -eq 0 ]; then\n"
           "    exec " +
           shellQuoted(finder) +
           " --targeted \"$PWD\"\n"
           "fi\n"
           "exec " +
           shellQuoted(finder) + " -- \"$@\"\n";
}

// The word in "Actions=" and the one in the "Desktop Action" group must be the same, or the menu
// item has no command.
std::string dolphinServiceMenu(const std::string& finder) {
    return "[Desktop Entry]\n"
           "Type=Service\n"
           "MimeType=all/all;\n"
           "Actions=addToHarbex;\n"
           "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
           "\n"
           "[Desktop Action addToHarbex]\n"
           "Name=" +
           std::string(commandTitle) +
           "\n"
           "Icon=list-add\n"
           "Exec=" +
           execArgument(finder) + " -- %F\n";
}

// Gives one of three results: a whole new document when there is no text or it has no closing
// "</actions>", the text with our earlier action replaced, or the text with ours added as the last
// action. Running it on its own result gives the same text, which lets install() skip the write.
std::string thunarActions(const std::optional<std::string>& existing, const std::string& finder) {
    const std::string ours = thunarAction(finder);
    if (!existing || existing->find("</actions>") == std::string::npos)
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n" + ours + "</actions>\n";
    std::string text = *existing;
    // An earlier action of ours is replaced where it stands.
    const std::string id = "<unique-id>" + std::string(thunarActionID) + "</unique-id>";
    if (const auto at = text.find(id); at != std::string::npos) {
        // The id stands inside the action, so the nearest opening tag before it and the nearest
        // closing tag after it enclose our action and no other.
        const auto start = text.rfind("<action>", at);
        const auto end = text.find("</action>", at);
        if (start != std::string::npos && end != std::string::npos) {
            std::size_t after = end + std::string_view("</action>").size();
            // Our new text brings its own final newline. Without this step each install would add
            // a blank line.
            if (after < text.size() && text[after] == '\n')
                ++after;
            return text.substr(0, start) + ours + text.substr(after);
        }
    }
    const auto close = text.rfind("</actions>");
    return text.substr(0, close) + ours + text.substr(close);
}

std::string thunarActionsWithoutOurs(const std::string& existing) {
    std::string text = existing;
    const std::string id = "<unique-id>" + std::string(thunarActionID) + "</unique-id>";
    // Removes every action with our id, searching from the start again because erasing moves the
    // text. An id without both tags around it ends the loop, which would otherwise find the same
    // place forever.
    for (auto at = text.find(id); at != std::string::npos; at = text.find(id)) {
        const auto start = text.rfind("<action>", at);
        const auto end = text.find("</action>", at);
        if (start == std::string::npos || end == std::string::npos)
            break;
        std::size_t after = end + std::string_view("</action>").size();
        if (after < text.size() && text[after] == '\n')
            ++after;
        text.erase(start, after - start);
    }
    return text;
}

// Works line by line without regard to sections, so our line goes wherever it stands, and the
// comparison is with the whole line.
std::string mimeAppsWithoutOurs(const std::string& existing) {
    // Only our handler's line goes: a default the user chose since stays.
    const std::string line = "x-scheme-handler/harbex=" + std::string(urlHandlerName);
    std::string text;
    std::stringstream in(existing);
    for (std::string each; std::getline(in, each);)
        if (each != line)
            text += each + "\n";
    return text;
}

// With the lines "[Default Applications]", "a=b", an empty one and "[Added Associations]", the
// section starts at 0 and ends at 3. The insertion point moves back from 3 to 2, so our line lands
// right after "a=b" and the blank line still separates the sections.
std::string mimeApps(const std::optional<std::string>& existing) {
    const std::string key = "x-scheme-handler/harbex";
    const std::string line = key + "=" + urlHandlerName;
    std::vector<std::string> lines;
    std::stringstream in(existing.value_or(""));
    for (std::string each; std::getline(in, each);)
        lines.push_back(each);
    // Within [Default Applications]: our key replaced, or added at the section's end.
    std::optional<std::size_t> header, end;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with("["))
            continue;
        // Tested before the header is looked for, so that the header line does not end its own
        // section. The next line that starts with "[" does, and later ones change nothing.
        if (header && !end)
            end = i;
        if (!header && lines[i] == "[Default Applications]")
            header = i;
    }
    if (header) {
        const std::size_t last = end.value_or(lines.size());
        bool replaced = false;
        for (std::size_t i = *header + 1; i < last; ++i) {
            // The "=" is part of the comparison, so that a longer scheme name that begins with
            // ours does not match.
            if (lines[i].starts_with(key + "=")) {
                lines[i] = line;
                replaced = true;
            }
        }
        if (!replaced) {
            std::size_t at = last;
            while (at > *header + 1 && lines[at - 1].empty())
                --at; // before the blank lines that end the section
            lines.insert(lines.begin() + long(at), line);
        }
    } else {
        // A blank line sets the new section off from what is before it, unless one is there
        // already or the file is empty.
        if (!lines.empty() && !lines.back().empty())
            lines.emplace_back();
        lines.emplace_back("[Default Applications]");
        lines.push_back(line);
    }
    std::string text;
    for (const std::string& each : lines)
        text += each + "\n";
    return text;
}

// Touches the disk only through `readExisting`, so the texts can be worked out without a real home
// folder. A path added here must also be added to uninstall(), which has its own list.
std::vector<File> files(const std::string& finder, const Locations& where,
                        const std::function<std::optional<std::string>(const std::string& path)>& readExisting) {
    std::vector<File> result;
    result.push_back({where.dataHome + "/applications/" + urlHandlerName, urlHandlerEntry(finder), false});
    result.push_back(
        {where.dataHome + "/file-manager/actions/harbex-add-to-dock.desktop", fileManagerAction(finder), false});
    // Nautilus shows a script under its file name, which is why the title serves as one. It has to
    // be executable to be offered.
    result.push_back({where.dataHome + "/nautilus/scripts/" + commandTitle, nautilusScript(finder), true});
    // Dolphin takes a service menu from a user's folder only when it may be run.
    result.push_back(
        {where.dataHome + "/kio/servicemenus/harbex-add-to-dock.desktop", dolphinServiceMenu(finder), true});

    const std::string thunar = where.configHome + "/Thunar/uca.xml";
    std::optional<std::string> actions = readExisting(thunar);
    // A user without a file of their own has the system's default actions: they stay.
    for (std::size_t i = 0; !actions && i < where.configDirs.size(); ++i)
        actions = readExisting(where.configDirs[i] + "/Thunar/uca.xml");
    // Goes to the user's own path even when the actions were read from a system folder.
    result.push_back({thunar, thunarActions(actions, finder), false});

    const std::string mimeList = where.configHome + "/mimeapps.list";
    result.push_back({mimeList, mimeApps(readExisting(mimeList)), false});
    return result;
}

Status install(const std::string& finder, const Locations& where) {
    if (!finder.starts_with("/"))
        return makeError("The file-manager command’s path “" + finder + "” is not absolute.");
    Status outcome;
    // readText gives none for a file that cannot be read, so the text made for it may lack what
    // the file holds. The second read in the loop tells the two cases apart and skips such a file.
    for (const File& file : files(finder, where, readText)) {
        const auto read = readWhole(file.path);
        if (!read) {
            outcome = makeError("Left “" + file.path + "” as it is: " + read.error().message);
            continue;
        }
        const std::optional<std::string>& existing = *read;
        // A missing file does not compare equal to a text, so it goes on to be written.
        if (existing == file.text)
            continue;
        const std::string folder = FileSystem::deletingLastPathComponent(file.path);
        if (auto made = FileSystem::createDirectories(folder); !made) {
            outcome = made;
            continue;
        }
        if (auto written = FileSystem::writeAtomically(file.path, file.text, file.executable ? 0755 : 0644); !written)
            outcome = written;
    }
    // Older versions offered "Add to Harbex" as an "Open With" application for folders.
    const std::string openWith = where.dataHome + "/applications/" + oldOpenWithName;
    // The name inside is checked as well, so a file that merely has the same file name stays.
    if (const auto old = readText(openWith); old && old->find("Name=Add to Harbex") != std::string::npos) {
        if (auto removed = FileSystem::removeItem(openWith); !removed)
            outcome = removed;
    }
    if (!outcome)
        Log::make("DesktopIntegration").error(outcome.error().message);
    return outcome;
}

// Needs no finder path: our own files are known by their location and our parts of the shared
// files by id or line. What is already gone is passed over, so a second run is harmless.
Status uninstall(const Locations& where) {
    Status outcome;
    for (const std::string& path : {where.dataHome + "/applications/" + urlHandlerName,
                                    where.dataHome + "/file-manager/actions/harbex-add-to-dock.desktop",
                                    where.dataHome + "/nautilus/scripts/" + commandTitle,
                                    where.dataHome + "/kio/servicemenus/harbex-add-to-dock.desktop"}) {
        if (!FileSystem::exists(path))
            continue;
        if (auto removed = FileSystem::removeItem(path); !removed)
            outcome = removed;
    }
    // Another program's files are edited only where they hold ours.
    auto edit = [&](const std::string& path, std::string (*without)(const std::string&)) {
        const auto read = readWhole(path);
        if (!read) {
            outcome = makeError("Left “" + path + "” as it is: " + read.error().message);
            return;
        }
        // A missing shared file is not created just to hold nothing of ours.
        if (!*read)
            return;
        const std::string edited = without(**read);
        // When `without` changes nothing, the file is not rewritten.
        if (edited == **read)
            return;
        if (auto written = FileSystem::writeAtomically(path, edited, 0644); !written)
            outcome = written;
    };
    edit(where.configHome + "/Thunar/uca.xml", thunarActionsWithoutOurs);
    edit(where.configHome + "/mimeapps.list", mimeAppsWithoutOurs);
    if (!outcome)
        Log::make("DesktopIntegration").error(outcome.error().message);
    return outcome;
}

} // namespace harbex::DesktopIntegration
