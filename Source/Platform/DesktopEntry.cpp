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

bool isFileCode(const std::string& argument) {
    return argument == "%f" || argument == "%F" || argument == "%u" || argument == "%U";
}

} // namespace

Expected<DesktopEntry> DesktopEntry::parse(std::string_view text, std::string_view locale) {
    const LocaleParts user = localeParts(locale);
    struct Value {
        std::string text;
        int rank = -1;
    };
    std::map<std::string, Value, std::less<>> values;
    bool inMain = false;
    bool sawMain = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = trimmed(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Only the first group may be the entry; later ones are actions and extensions.
            inMain = line == "[Desktop Entry]" && !sawMain;
            sawMain = sawMain || inMain;
            continue;
        }
        if (!inMain)
            continue;
        const auto equals = line.find('=');
        if (equals == std::string_view::npos)
            continue;
        std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        int rank = 0;
        if (auto open = key.find('['); open != std::string_view::npos) {
            if (key.back() != ']')
                continue;
            rank = localeRank(user, key.substr(open + 1, key.size() - open - 2));
            if (rank == 0)
                continue;
            key = key.substr(0, open);
        }
        auto& slot = values[std::string(key)];
        if (rank > slot.rank)
            slot = {std::string(value), rank};
    }
    if (!sawMain)
        return makeError("The file has no “[Desktop Entry]” group.");

    auto text_ = [&](const char* key) -> std::optional<std::string> {
        auto it = values.find(key);
        if (it == values.end())
            return std::nullopt;
        return unescaped(it->second.text, false).front();
    };
    auto list = [&](const char* key) -> std::vector<std::string> {
        auto it = values.find(key);
        return it == values.end() ? std::vector<std::string>{} : unescaped(it->second.text, true);
    };
    auto flag = [&](const char* key) { return isTrue(text_(key).value_or("false")); };

    DesktopEntry entry;
    auto type = text_("Type");
    auto name = text_("Name");
    if (!type || type->empty())
        return makeError("The desktop entry has no Type.");
    if (!name || name->empty())
        return makeError("The desktop entry has no Name.");
    entry.type = *type;
    entry.name = *name;
    entry.genericName = text_("GenericName");
    entry.comment = text_("Comment");
    entry.icon = text_("Icon");
    entry.exec = text_("Exec");
    entry.tryExec = text_("TryExec");
    entry.workingDirectory = text_("Path");
    entry.startupWMClass = text_("StartupWMClass");
    for (auto* optional : {&entry.icon, &entry.exec, &entry.tryExec, &entry.workingDirectory, &entry.startupWMClass}) {
        if (*optional && optional->value().empty())
            optional->reset();
    }
    entry.terminal = flag("Terminal");
    entry.noDisplay = flag("NoDisplay");
    entry.hidden = flag("Hidden");
    entry.startupNotify = flag("StartupNotify");
    entry.onlyShowIn = list("OnlyShowIn");
    entry.notShowIn = list("NotShowIn");
    entry.categories = list("Categories");
    entry.mimeTypes = list("MimeType");
    entry.keywords = list("Keywords");
    return entry;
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

Expected<std::vector<std::string>> DesktopEntry::execArguments() const {
    if (!exec)
        return makeError("The desktop entry “" + name + "” has no Exec line.");
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;
    const std::string& line = *exec;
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
                    current += line[++i];
                    continue;
                }
                if (line[i] == '"') {
                    closed = true;
                    break;
                }
                current += line[i];
            }
            if (!closed)
                return makeError("The Exec line of “" + name + "” has an unbalanced quote.");
            continue;
        }
        if (isReserved(c))
            return makeError("The Exec line of “" + name + "” has a reserved character outside quotes.");
        current += c;
    }
    if (inArgument)
        arguments.push_back(std::move(current));
    if (arguments.empty())
        return makeError("The Exec line of “" + name + "” is empty.");
    return arguments;
}

Expected<std::vector<std::vector<std::string>>>
DesktopEntry::commandLines(const std::vector<std::string>& items) const {
    auto arguments = execArguments();
    if (!arguments)
        return arguments.error();

    // Which file code the line uses decides how many commands there are.
    bool perItem = false;
    for (const auto& argument : *arguments) {
        if (argument == "%f" || argument == "%u" || argument.find("%f") != std::string::npos ||
            argument.find("%u") != std::string::npos)
            perItem = true;
    }
    std::vector<std::vector<std::string>> commands;
    const std::size_t count = perItem && items.size() > 1 ? items.size() : 1;
    for (std::size_t n = 0; n < count; ++n) {
        std::vector<std::string> command;
        for (const auto& argument : *arguments) {
            if (argument == "%F" || argument == "%U") {
                command.insert(command.end(), items.begin(), items.end());
                continue;
            }
            if (isFileCode(argument)) {
                if (!items.empty())
                    command.push_back(items[n]);
                continue;
            }
            if (argument == "%i") {
                if (icon) {
                    command.push_back("--icon");
                    command.push_back(*icon);
                }
                continue;
            }
            // Codes inside a longer argument: replaced in place; a code that
            // stands for a list gives only its first item there.
            std::string expanded;
            for (std::size_t i = 0; i < argument.size(); ++i) {
                if (argument[i] != '%' || i + 1 == argument.size()) {
                    expanded += argument[i];
                    continue;
                }
                const char code = argument[++i];
                switch (code) {
                case '%': expanded += '%'; break;
                case 'f':
                case 'u':
                case 'F':
                case 'U':
                    if (!items.empty())
                        expanded += items[(code == 'f' || code == 'u') ? n : 0];
                    break;
                case 'c': expanded += name; break;
                case 'k': expanded += path; break;
                case 'i':
                    if (icon)
                        expanded += *icon;
                    break;
                default: break; // %d %D %n %N %v %m and unknown codes are dropped
                }
            }
            if (!expanded.empty() || argument.empty())
                command.push_back(std::move(expanded));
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
