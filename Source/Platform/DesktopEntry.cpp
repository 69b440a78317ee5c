#include "Platform/DesktopEntry.h"

#include "Foundation/FileSystem.h"

#include <array>
#include <cstdlib>
#include <map>

namespace harbex {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The escapes of a string value (\s \n \t \r \\); in a list "\;" is a
// semicolon inside an element and a plain ";" ends one.
std::vector<std::string> unescaped(std::string_view value, bool isList) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            switch (next) {
            case 's': parts.back() += ' '; break;
            case 'n': parts.back() += '\n'; break;
            case 't': parts.back() += '\t'; break;
            case 'r': parts.back() += '\r'; break;
            case '\\': parts.back() += '\\'; break;
            case ';': parts.back() += ';'; break;
            default: parts.back() += '\\'; parts.back() += next;
            }
            continue;
        }
        if (c == ';' && isList) {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    if (isList) {
        std::erase_if(parts, [](const std::string& part) { return part.empty(); });
    }
    return parts;
}

// How well a key's locale suits the user's: 4 for lang_COUNTRY@MODIFIER down
// to 1 for lang alone; 0 when it does not suit.
struct LocaleParts {
    std::string lang, country, modifier;
};

LocaleParts localeParts(std::string_view locale) {
    LocaleParts parts;
    std::string_view rest = locale;
    if (auto at = rest.find('@'); at != std::string_view::npos) {
        parts.modifier = std::string(rest.substr(at + 1));
        rest = rest.substr(0, at);
    }
    if (auto dot = rest.find('.'); dot != std::string_view::npos)
        rest = rest.substr(0, dot);
    if (auto underscore = rest.find('_'); underscore != std::string_view::npos) {
        parts.country = std::string(rest.substr(underscore + 1));
        rest = rest.substr(0, underscore);
    }
    parts.lang = std::string(rest);
    return parts;
}

int localeRank(const LocaleParts& user, std::string_view keyLocale) {
    if (user.lang.empty() || user.lang == "C" || user.lang == "POSIX")
        return 0;
    const LocaleParts key = localeParts(keyLocale);
    if (key.lang != user.lang)
        return 0;
    if (!key.country.empty() && key.country != user.country)
        return 0;
    if (!key.modifier.empty() && key.modifier != user.modifier)
        return 0;
    return 1 + (key.country.empty() ? 0 : 2) + (key.modifier.empty() ? 0 : 1);
}

bool isTrue(const std::string& value) { return value == "true"; }

// Characters that must be quoted in Exec.
bool isReserved(char c) {
    static constexpr std::string_view reserved = "\t\n\"'\\><~|&;$*?#()`";
    return reserved.find(c) != std::string_view::npos;
}

// A key's value, with how well the locale of the key it came from suits the
// user's (0 for the key without a locale).
struct DesktopKeyValue {
    std::string text;
    int rank = -1;
};
using DesktopKeyGroup = std::map<std::string, DesktopKeyValue, std::less<>>;

// The groups of a desktop file that an entry reads.
struct DesktopFileGroups {
    DesktopKeyGroup entry;
    std::map<std::string, DesktopKeyGroup, std::less<>> actions; // the keys of each "[Desktop Action id]", by id
    bool sawEntry = false;
};

// The group a "[…]" line starts, if it is one an entry reads.
DesktopKeyGroup* desktopGroupStartedBy(std::string_view line, DesktopFileGroups& groups) {
    // Only the first group may be the entry; later ones are actions and extensions.
    const bool inEntry = line == "[Desktop Entry]" && !groups.sawEntry;
    groups.sawEntry = groups.sawEntry || inEntry;
    if (inEntry)
        return &groups.entry;
    constexpr std::string_view actionGroup = "[Desktop Action ";
    if (groups.sawEntry && line.starts_with(actionGroup) && line.back() == ']')
        return &groups.actions[std::string(line.substr(actionGroup.size(), line.size() - actionGroup.size() - 1))];
    return nullptr;
}

// Keeps the value of a "key=value" or "key[locale]=value" line where its locale
// suits the user better than the one kept.
void keepDesktopValue(std::string_view line, const LocaleParts& user, DesktopKeyGroup& group) {
    const auto equals = line.find('=');
    if (equals == std::string_view::npos)
        return;
    std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = trimmed(line.substr(equals + 1));
    int rank = 0;
    if (auto open = key.find('['); open != std::string_view::npos) {
        if (key.back() != ']')
            return;
        rank = localeRank(user, key.substr(open + 1, key.size() - open - 2));
        if (rank == 0)
            return;
        key = key.substr(0, open);
    }
    auto& slot = group[std::string(key)];
    if (rank > slot.rank)
        slot = {std::string(value), rank};
}

DesktopFileGroups readDesktopGroups(std::string_view text, const LocaleParts& user) {
    DesktopFileGroups groups;
    DesktopKeyGroup* group = nullptr;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[')
            group = desktopGroupStartedBy(line, groups);
        else if (group)
            keepDesktopValue(line, user, *group);
    }
    return groups;
}

std::optional<std::string> entryText(const DesktopKeyGroup& group, const char* key) {
    auto it = group.find(key);
    if (it == group.end())
        return std::nullopt;
    return unescaped(it->second.text, false).front();
}

std::vector<std::string> entryList(const DesktopKeyGroup& group, const char* key) {
    auto it = group.find(key);
    return it == group.end() ? std::vector<std::string>{} : unescaped(it->second.text, true);
}

bool entryFlag(const DesktopKeyGroup& group, const char* key) {
    return isTrue(entryText(group, key).value_or("false"));
}

// An action's text; an empty one counts as none.
std::optional<std::string> actionText(const DesktopKeyGroup& group, const char* key) {
    auto it = group.find(key);
    if (it == group.end() || it->second.text.empty())
        return std::nullopt;
    return unescaped(it->second.text, false).front();
}

// The actions the entry's Actions key lists, in its order, that have a group and a Name.
std::vector<DesktopEntry::Action> listedActions(const DesktopFileGroups& groups) {
    std::vector<DesktopEntry::Action> actions;
    for (const auto& id : entryList(groups.entry, "Actions")) {
        auto found = groups.actions.find(id);
        if (found == groups.actions.end())
            continue;
        auto actionName = actionText(found->second, "Name");
        if (!actionName)
            continue;
        actions.push_back({id, *actionName, actionText(found->second, "Icon"), actionText(found->second, "Exec")});
    }
    return actions;
}

} // namespace

Expected<DesktopEntry> DesktopEntry::parse(std::string_view text, std::string_view locale) {
    const DesktopFileGroups groups = readDesktopGroups(text, localeParts(locale));
    if (!groups.sawEntry)
        return makeError("The file has no “[Desktop Entry]” group.");
    const DesktopKeyGroup& values = groups.entry;

    DesktopEntry entry;
    auto type = entryText(values, "Type");
    auto name = entryText(values, "Name");
    if (!type || type->empty())
        return makeError("The desktop entry has no Type.");
    if (!name || name->empty())
        return makeError("The desktop entry has no Name.");
    entry.type = *type;
    entry.name = *name;
    entry.genericName = entryText(values, "GenericName");
    entry.comment = entryText(values, "Comment");
    entry.icon = entryText(values, "Icon");
    entry.exec = entryText(values, "Exec");
    entry.tryExec = entryText(values, "TryExec");
    entry.workingDirectory = entryText(values, "Path");
    entry.startupWMClass = entryText(values, "StartupWMClass");
    for (auto* optional : {&entry.icon, &entry.exec, &entry.tryExec, &entry.workingDirectory, &entry.startupWMClass}) {
        if (*optional && optional->value().empty())
            optional->reset();
    }
    entry.terminal = entryFlag(values, "Terminal");
    entry.noDisplay = entryFlag(values, "NoDisplay");
    entry.hidden = entryFlag(values, "Hidden");
    entry.startupNotify = entryFlag(values, "StartupNotify");
    entry.onlyShowIn = entryList(values, "OnlyShowIn");
    entry.notShowIn = entryList(values, "NotShowIn");
    entry.categories = entryList(values, "Categories");
    entry.mimeTypes = entryList(values, "MimeType");
    entry.keywords = entryList(values, "Keywords");
    entry.actions = listedActions(groups);
    return entry;
}

std::optional<DesktopEntry> DesktopEntry::forAction(const std::string& actionID) const {
    for (const auto& action : actions) {
        if (action.id != actionID || !action.exec)
            continue;
        DesktopEntry started = *this;
        started.exec = action.exec;
        // Its own program: whatever TryExec says of the main command.
        started.tryExec.reset();
        return started;
    }
    return std::nullopt;
}

Expected<DesktopEntry> DesktopEntry::read(const std::string& path, std::string id, std::string_view locale) {
    // A desktop file is small; anything far larger is not one.
    auto text = FileSystem::readFile(path, 1 << 20);
    if (!text)
        return text.error();
    auto entry = parse(*text, locale);
    if (!entry)
        return makeError("“" + path + "” is not a desktop entry: " + entry.error().message);
    entry->id = std::move(id);
    entry->path = path;
    return entry;
}

std::string DesktopEntry::idForRelativePath(std::string_view relativePath) {
    std::string id(relativePath);
    for (char& c : id) {
        if (c == '/')
            c = '-';
    }
    return id;
}

std::string DesktopEntry::userLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name); value && *value)
            return value;
    }
    return {};
}

namespace {

// One argument of Exec as written: its text with the quoting undone, and the
// field codes in it, each marked with whether it stood inside quotes.
struct ExecPiece {
    std::string text; // literal text, when `code` is 0
    char code = 0;    // the letter of a field code; '%' for "%%", a percent sign
    bool quoted = false;
};
using ExecArgument = std::vector<ExecPiece>;

Expected<std::vector<ExecArgument>> splitExec(const std::string& line, const std::string& name) {
    std::vector<ExecArgument> arguments;
    ExecArgument current;
    bool inArgument = false;
    const auto addText = [&](char c, bool quoted) {
        if (current.empty() || current.back().code || current.back().quoted != quoted)
            current.push_back(ExecPiece{{}, 0, quoted});
        current.back().text += c;
    };
    // A "%" at `i`: "%x" is a field code ("%%" the one for a percent sign), a last "%" itself.
    const auto addPercent = [&](std::size_t& i, bool quoted) {
        if (i + 1 >= line.size()) {
            addText('%', quoted);
            return;
        }
        current.push_back(ExecPiece{{}, line[++i], quoted});
    };
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ') {
            if (inArgument)
                arguments.push_back(std::exchange(current, {}));
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == '"') {
            bool closed = false;
            for (++i; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    addText(line[++i], true);
                    continue;
                }
                if (line[i] == '"') {
                    closed = true;
                    break;
                }
                if (line[i] == '%') {
                    addPercent(i, true);
                    continue;
                }
                addText(line[i], true);
            }
            if (!closed)
                return makeError("The Exec line of “" + name + "” has an unbalanced quote.");
            continue;
        }
        if (isReserved(c))
            return makeError("The Exec line of “" + name + "” has a reserved character outside quotes.");
        if (c == '%') {
            addPercent(i, false);
            continue;
        }
        addText(c, false);
    }
    if (inArgument)
        arguments.push_back(std::move(current));
    if (arguments.empty())
        return makeError("The Exec line of “" + name + "” is empty.");
    return arguments;
}

// How a shell reads the end of `script`: outside quotes, in '…' or in "…".
enum class ShellQuote { none, single, doubled };

ShellQuote shellQuoteAtEnd(std::string_view script) {
    ShellQuote state = ShellQuote::none;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        switch (state) {
        case ShellQuote::none:
            if (c == '\\')
                ++i;
            else if (c == '\'')
                state = ShellQuote::single;
            else if (c == '"')
                state = ShellQuote::doubled;
            break;
        case ShellQuote::single:
            if (c == '\'')
                state = ShellQuote::none;
            break;
        case ShellQuote::doubled:
            if (c == '\\')
                ++i;
            else if (c == '"')
                state = ShellQuote::none;
            break;
        }
    }
    return state;
}

// `value` written so that a shell reading `script` followed by it reads the
// value itself, whatever it holds: a file name is never a command.
std::string shellQuoted(std::string_view value, std::string_view script) {
    std::string quoted;
    switch (shellQuoteAtEnd(script)) {
    case ShellQuote::none:
    case ShellQuote::single: {
        const bool open = shellQuoteAtEnd(script) == ShellQuote::none;
        if (open)
            quoted += '\'';
        for (const char c : value) {
            if (c == '\'')
                quoted += "'\\''";
            else
                quoted += c;
        }
        if (open)
            quoted += '\'';
        return quoted;
    }
    case ShellQuote::doubled:
        for (const char c : value) {
            if (c == '\\' || c == '"' || c == '$' || c == '`')
                quoted += '\\';
            quoted += c;
        }
        return quoted;
    }
    return quoted;
}

} // namespace

Expected<std::vector<std::string>> DesktopEntry::execArguments() const {
    if (!exec)
        return makeError("The desktop entry “" + name + "” has no Exec line.");
    auto split = splitExec(*exec, name);
    if (!split)
        return split.error();
    std::vector<std::string> arguments;
    for (const auto& pieces : *split) {
        std::string argument;
        for (const auto& piece : pieces) {
            if (!piece.code) {
                argument += piece.text;
            } else if (piece.code == '%') {
                argument += "%%";
            } else {
                argument += '%';
                argument += piece.code;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

namespace {

// The values of a field code in command `n`: all items for %F and %U, this command's for %f and %u.
std::vector<std::string> fieldCodeValues(const DesktopEntry& entry, const std::vector<std::string>& items,
                                         std::size_t n, char code) {
    switch (code) {
    case 'F':
    case 'U': return items;
    case 'f':
    case 'u': return items.empty() ? std::vector<std::string>{} : std::vector<std::string>{items[n]};
    case 'c': return {entry.name};
    case 'k': return entry.path.empty() ? std::vector<std::string>{} : std::vector<std::string>{entry.path};
    case 'i': return entry.icon ? std::vector<std::string>{*entry.icon} : std::vector<std::string>{};
    default: return {}; // %d %D %n %N %v %m and unknown codes are dropped
    }
}

// A code that is an argument of its own becomes as many arguments as it has values.
void appendCodeArguments(std::vector<std::string>& command, char code, const DesktopEntry& entry,
                         const std::vector<std::string>& items, std::size_t n) {
    if (code == '%') {
        command.push_back("%");
        return;
    }
    auto expanded = fieldCodeValues(entry, items, n, code);
    if (code == 'i' && !expanded.empty())
        command.push_back("--icon");
    for (auto& value : expanded) {
        if (!value.empty())
            command.push_back(std::move(value));
    }
}

// An argument of text and codes, each code's values filled in where it stands.
std::string filledArgument(const ExecArgument& pieces, const DesktopEntry& entry, const std::vector<std::string>& items,
                           std::size_t n) {
    std::string argument;
    for (const auto& piece : pieces) {
        if (!piece.code) {
            argument += piece.text;
            continue;
        }
        if (piece.code == '%') {
            argument += '%';
            continue;
        }
        const auto expanded = fieldCodeValues(entry, items, n, piece.code);
        if (!piece.quoted) {
            // A list has no place inside an argument: its first item stands for it.
            if (!expanded.empty())
                argument += expanded.front();
            continue;
        }
        for (std::size_t index = 0; index < expanded.size(); ++index) {
            if (index > 0)
                argument += ' ';
            argument += shellQuoted(expanded[index], argument);
        }
    }
    return argument;
}

} // namespace

// Each field code is filled in for the place it stands. A code that is an
// argument of its own (quoted or not) becomes that many arguments, its values
// as they are. Beside other text outside quotes its value joins the argument
// as it is too. Inside a quoted argument, which the program (a shell, as a
// rule: sh -c "… %f") reads as a command, the value is quoted for the spot it
// lands in, so that no file name, however it is spelled, runs as a command.
Expected<std::vector<std::vector<std::string>>>
DesktopEntry::commandLines(const std::vector<std::string>& items) const {
    if (!exec)
        return makeError("The desktop entry “" + name + "” has no Exec line.");
    auto split = splitExec(*exec, name);
    if (!split)
        return split.error();

    // Which file code the line uses decides how many commands there are.
    bool perItem = false;
    for (const auto& pieces : *split) {
        for (const auto& piece : pieces)
            perItem = perItem || piece.code == 'f' || piece.code == 'u';
    }
    std::vector<std::vector<std::string>> commands;
    const std::size_t count = perItem && items.size() > 1 ? items.size() : 1;
    for (std::size_t n = 0; n < count; ++n) {
        std::vector<std::string> command;
        for (const auto& pieces : *split) {
            if (pieces.size() == 1 && pieces[0].code) {
                appendCodeArguments(command, pieces[0].code, *this, items, n);
                continue;
            }
            std::string argument = filledArgument(pieces, *this, items, n);
            if (!argument.empty() || pieces.empty())
                command.push_back(std::move(argument));
        }
        if (command.empty())
            return makeError("The Exec line of “" + name + "” names no program.");
        commands.push_back(std::move(command));
    }
    return commands;
}

std::optional<std::string> DesktopEntry::program() const {
    auto arguments = execArguments();
    if (!arguments)
        return std::nullopt;
    std::size_t i = 0;
    if (FileSystem::lastPathComponent((*arguments)[0]) == "env") {
        for (i = 1; i < arguments->size(); ++i) {
            const auto& argument = (*arguments)[i];
            if (argument == "-u" || argument == "--unset" || argument == "-C" || argument == "--chdir") {
                ++i; // the option's own argument
                continue;
            }
            if (argument.find('=') == std::string::npos && !argument.starts_with("-"))
                break;
        }
    }
    if (i >= arguments->size())
        return std::nullopt;
    return (*arguments)[i];
}

} // namespace harbex
