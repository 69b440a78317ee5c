/*
 * Turns the bundled release notes into structured releases and builds the address of the changelog
 * page from the update feed's address. Parsing is one pass over the lines that gathers items into
 * groups and groups into the open release, closing each when the next heading or the end of the
 * text arrives. Unknown lines and metadata parts are passed over, and unreadable numbers become
 * empty optionals, so parsing has no error result. The bundle's notes are parsed on first use and
 * kept behind a mutex.
 */
#include "App/Core/ReleaseNotes.h"

#include "Foundation/Calendar.h"
#include "Foundation/FileSystem.h"
#include "Foundation/LenientNumber.h"
#include "Platform/MainBundle.h"
#include "Platform/SoftwareUpdater.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <mutex>
#include <regex>

namespace harbex {

namespace {

constexpr std::string_view middleDot = "\u00B7";

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// The range is checked before narrowing, so 3000000000 gives none instead of a wrapped number.
std::optional<int> integerFrom(std::string_view text) {
    const auto value = LenientNumber::integer(text);
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*value);
}

std::string lowercased(std::string text) {
    // Goes through unsigned char because std::tolower is undefined for negative values, which the
    // bytes of non-ASCII text can be where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Lines split at every newline character: line feed, carriage return, vertical
// tab, form feed, and the Unicode next-line, line and paragraph separators.
std::vector<std::string_view> linesOf(std::string_view text) {
    // The views point into the given text, which must outlive them. A carriage return followed by
    // a line feed counts as two breaks and yields an extra empty line, which parse skips.
    std::vector<std::string_view> lines;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        // The byte length of the line break at i, or 0 for ordinary text. The Unicode breaks are
        // matched by their UTF-8 bytes, with the length checked first so that a sequence cut off
        // at the end is not read past.
        std::size_t width = 0;
        const unsigned char c = text[i];
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f')
            width = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            width = 2;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            width = 3;
        if (width == 0) {
            ++i;
            continue;
        }
        lines.push_back(text.substr(start, i - start));
        i += width;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Returns at least one part, even for an empty line, and keeps empty parts: "a··b" gives "a", ""
// and "b".
std::vector<std::string> parts(const std::string& line, std::string_view separator) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (true) {
        const auto found = line.find(separator, start);
        result.push_back(trimmed(
            std::string_view(line).substr(start, found == std::string::npos ? std::string::npos : found - start)));
        if (found == std::string::npos)
            return result;
        start = found + separator.size();
    }
}

void readMetadata(const std::string& line, ReleaseNotes::Release& release) {
    static const std::regex originalBuild(R"(\(?Build (\d+)\)?$)");
    // Each part is recognised by itself, so their order doesn't matter. The tests for "Build " and
    // "Originally " heed case, while the channel, internal and replacement tests run on the
    // lowercased copy.
    for (const std::string& part : parts(line, middleDot)) {
        const std::string lower = lowercased(part);
        if (part.starts_with("Build ")) {
            release.build = integerFrom(std::string_view(part).substr(6));
        } else if (auto day = Calendar::current().parse(part, "yyyy-MM-dd"); day) {
            release.date = *day;
        } else if (lower == "beta channel") {
            release.isBeta = true;
        } else if (lower == "internal build") {
            release.isInternal = true;
        } else if (lower.starts_with("replaced by build ")) {
            std::vector<std::string> words;
            // Splitting at single spaces yields empty words where spaces are doubled; they are
            // dropped. The last word is the number: "Replaced by Build 58" gives 58.
            for (const std::string& word : parts(part, " "))
                if (!word.empty())
                    words.push_back(word);
            release.replacedBy = words.empty() ? std::nullopt : integerFrom(words.back());
        } else if (part.starts_with("Originally ")) {
            std::string rest = part.substr(11);
            std::smatch match;
            // The build is cut out of the text before the rest becomes the version: "Keelvan 1.3
            // (Build 40)" gives build 40 and "Keelvan 1.3". Without a build at the end, the whole
            // rest is the version.
            if (std::regex_search(rest, match, originalBuild)) {
                release.originalBuild = integerFrom(match[1].str());
                rest.erase(std::size_t(match.position(0)), std::size_t(match.length(0)));
            }
            rest = trimmed(rest);
            release.originalVersion = rest.empty() ? std::nullopt : std::optional<std::string>(rest);
        }
    }
}

// Drops the query and the fragment, then the last path component; what is
// left ends with a slash.
std::optional<std::string> feedFolder(const std::string& address) {
    // Accepts only printable ASCII without the characters a URL must percent-encode; one bad
    // character means no folder at all.
    for (unsigned char c : address) {
        if (c <= 0x20 || c >= 0x7f)
            return std::nullopt;
        if (std::string_view("\"<>\\^`{|}").find(char(c)) != std::string_view::npos)
            return std::nullopt;
    }
    // A percent sign needs two hex digits after it, so "%2" at the end is refused.
    for (std::size_t i = 0; i < address.size(); ++i)
        if (address[i] == '%' &&
            (i + 2 >= address.size() || !std::isxdigit(static_cast<unsigned char>(address[i + 1])) ||
             !std::isxdigit(static_cast<unsigned char>(address[i + 2]))))
            return std::nullopt;
    const auto schemeEnd = address.find("://");
    if (schemeEnd == std::string::npos || schemeEnd == 0 || !std::isalpha(static_cast<unsigned char>(address[0])))
        return std::nullopt;
    for (std::size_t i = 0; i < schemeEnd; ++i) {
        const char c = address[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;
    }
    if (std::count(address.begin(), address.end(), '#') > 1)
        return std::nullopt;
    // The query and fragment go first, since a slash inside them would otherwise be taken for the
    // end of the folder.
    std::string base = address.substr(0, address.find_first_of("?#"));
    // The search starts behind "://", so its slashes don't count as the path. An address with only
    // a host gets a slash added.
    const auto pathStart = base.find('/', schemeEnd + 3);
    if (pathStart == std::string::npos)
        return base + "/";
    // Trailing slashes go, so that the last component is a real name: the path /a/b/ gives /a/,
    // just as /a/feed.xml does. The path's first slash stays, which keeps the host out of reach of
    // the cut below.
    while (base.size() > pathStart + 1 && base.back() == '/')
        base.pop_back();
    return base.substr(0, base.rfind('/') + 1);
}

} // namespace

// Releases without a build share the -1, so two of them with the same version have equal ids.
std::string ReleaseNotes::Release::id() const { return std::to_string(build.value_or(-1)) + "-" + version; }

std::string ReleaseNotes::Release::name() const {
    if (!originalVersion)
        return version;
    const char* separator = originalVersion->starts_with(formerProductName) ? "\n" : " ";
    return version + separator + "(" + *originalVersion + ")";
}

std::vector<std::string> ReleaseNotes::Release::summary() const {
    if (!highlights.empty())
        return highlights;
    // Counts across groups in file order: groups of three and two changes give the first three and
    // one of the second. The items are still Markdown.
    std::vector<std::string> items;
    for (const Group& group : groups)
        for (const std::string& change : group.changes)
            if (items.size() < 4)
                items.push_back(change);
    return items;
}

std::optional<std::string> ReleaseNotes::Release::changelogURL(std::optional<int> build) {
    return changelogURL(MainBundle::infoString(SoftwareUpdater::feedAddressKey), build);
}

std::optional<std::string> ReleaseNotes::Release::changelogURL(const std::optional<std::string>& feedAddress,
                                                               std::optional<int> build) {
    if (!feedAddress)
        return std::nullopt;
    const auto folder = feedFolder(*feedAddress);
    if (!folder)
        return std::nullopt;
    const std::string page = *folder + "changelog";
    if (!build)
        return page;
    return page + "#build-" + std::to_string(*build);
}

ReleaseNotes ReleaseNotes::parse(const std::string& text) {
    // The state of the pass: open is the release being read, finished holds its closed groups, and
    // groupTitle and items belong to the group still growing.
    ReleaseNotes notes;
    std::optional<Release> open;
    std::vector<Group> finished;
    std::string groupTitle;
    std::vector<std::string> items;

    auto closeGroup = [&] {
        // A heading without items leaves no group behind.
        if (!items.empty())
            finished.push_back({groupTitle, items});
        items.clear();
    };
    auto finishRelease = [&] {
        closeGroup();
        if (!open)
            return;
        // Only the first "Highlights" group is used; later ones are dropped and don't turn up
        // among the groups either.
        bool highlightsTaken = false;
        for (Group& group : finished) {
            if (group.title != "Highlights") {
                open->groups.push_back(std::move(group));
                continue;
            }
            if (!highlightsTaken)
                open->highlights = std::move(group.changes);
            highlightsTaken = true;
        }
        notes.releases.push_back(std::move(*open));
        open.reset();
        finished.clear();
    };

    for (std::string_view raw : linesOf(text)) {
        const std::string line = trimmed(raw);
        // A "### " line can't match here, because its third character is not a space.
        if (line.starts_with("## ")) {
            finishRelease();
            open = Release{};
            open->version = trimmed(std::string_view(line).substr(3));
            // Without this, items placed before the new release's first "### " would fall under
            // the previous release's last title. They form a group with an empty title instead.
            groupTitle.clear();
            continue;
        }
        if (!open)
            continue;
        if (line.starts_with("Build ")) {
            readMetadata(line, *open);
        } else if (line.starts_with("### ")) {
            // Must come before the title changes, since the closing group is stored under
            // groupTitle.
            closeGroup();
            groupTitle = trimmed(std::string_view(line).substr(4));
        } else if (line.starts_with("- ")) {
            items.push_back(line.substr(2));
        }
    }
    // No heading follows the last release, so it is stored here.
    finishRelease();
    return notes;
}

namespace {

struct BundledNotes {
    std::mutex mutex;
    std::optional<ReleaseNotes> notes;
};

BundledNotes& bundledNotes() {
    static BundledNotes value;
    return value;
}

} // namespace

const ReleaseNotes& ReleaseNotes::bundled() {
    auto& kept = bundledNotes();
    std::lock_guard lock(kept.mutex);
    if (!kept.notes) {
        // Set before reading, so a missing or unreadable file leaves empty notes and is not tried
        // again at every call.
        kept.notes = ReleaseNotes();
        if (auto file = MainBundle::resourcePath("ReleaseNotes", "md"))
            if (auto text = FileSystem::readFile(*file))
                kept.notes = parse(*text);
    }
    return *kept.notes;
}

void ReleaseNotes::resetBundledForTesting() {
    auto& kept = bundledNotes();
    std::lock_guard lock(kept.mutex);
    // Destroys the notes that earlier bundled() calls returned by reference, so no such reference
    // may be used afterwards.
    kept.notes.reset();
}

} // namespace harbex
