/*
 * Decides what the folder browser shows, from values alone: no disk access and no kept state.
 * locateAction turns a resolved folder record into either a path to list or a failure state. Once
 * entries are there, shownEntries filters and sorts copies of them, and the count that remains
 * goes to browserContent, which picks progress, entries, the empty text or the unavailable view.
 * Sorting rests on compareBy, which falls to compareNamesNaturally for names and kinds.
 */
#include "Dock/Folders/FolderBrowserRules.h"

#include <algorithm>
#include <cctype>

namespace harbex {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Folds ASCII letters only; the bytes of other UTF-8 characters pass unchanged, so accented
// letters still differ by case.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string foldedText(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), folded);
    return result;
}

std::string_view trimmedHorizontally(std::string_view text) {
    auto horizontal = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    while (!text.empty() && horizontal(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && horizontal(text.back()))
        text.remove_suffix(1);
    return text;
}

int compareDates(const std::optional<Date>& a, const std::optional<Date>& b) {
    const double left = a ? a->secondsSince1970 : -1e300; // missing: the distant past
    const double right = b ? b->secondsSince1970 : -1e300;
    return left < right ? -1 : (left > right ? 1 : 0);
}

// Negative, zero or positive for ascending order. Entries that tie on a date or size return 0 and
// are left to the stable sort.
int compareBy(FinderFolder::Sort sort, const FolderEntry& a, const FolderEntry& b) {
    switch (sort) {
    case FinderFolder::Sort::name: return compareNamesNaturally(a.name, b.name);
    case FinderFolder::Sort::kind:
        if (a.kind == b.kind)
            return compareNamesNaturally(a.name, b.name);
        return compareNamesNaturally(a.kind, b.kind);
    case FinderFolder::Sort::dateAdded: return compareDates(a.added, b.added);
    case FinderFolder::Sort::dateModified: return compareDates(a.modified, b.modified);
    case FinderFolder::Sort::dateCreated: return compareDates(a.created, b.created);
    case FinderFolder::Sort::size: {
        // A missing size counts as -1, so it sorts below an empty file of 0 bytes.
        const std::int64_t left = a.size.value_or(-1), right = b.size.value_or(-1);
        return left < right ? -1 : (left > right ? 1 : 0);
    }
    }
    return 0;
}

} // namespace

// Walks both names together, taking a run of digits as one step and any other byte as one step.
// "file9" comes before "file10", and "a07" equals "a7".
int compareNamesNaturally(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            std::size_t startA = i, startB = j;
            // Skips leading zeros but keeps the last digit, so "000" is compared as "0".
            while (startA + 1 < endA && a[startA] == '0')
                ++startA;
            while (startB + 1 < endB && b[startB] == '0')
                ++startB;
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text. The digits are never converted, so a run of any length cannot
            // overflow.
            const std::size_t lengthA = endA - startA, lengthB = endB - startB;
            if (lengthA != lengthB)
                return lengthA < lengthB ? -1 : 1;
            if (int order = a.substr(startA, lengthA).compare(b.substr(startB, lengthB)))
                return order < 0 ? -1 : 1;
            i = endA;
            j = endB;
            continue;
        }
        const char left = folded(a[i]), right = folded(b[j]);
        if (left != right)
            return static_cast<unsigned char>(left) < static_cast<unsigned char>(right) ? -1 : 1;
        ++i;
        ++j;
    }
    // Where one name is the beginning of the other, the shorter comes first.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

std::vector<FolderEntry> shownEntries(const std::vector<FolderEntry>& entries, const std::string& query,
                                      const FinderFolder& settings) {
    // Sorting positions rather than entries keeps the moves cheap in large folders.
    std::vector<std::size_t> kept;
    kept.reserve(entries.size());
    const std::string needle = foldedText(trimmedHorizontally(query));
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (needle.empty() || foldedText(entries[i].name).find(needle) != std::string::npos)
            kept.push_back(i);
    std::stable_sort(kept.begin(), kept.end(), [&](std::size_t left, std::size_t right) {
        const FolderEntry& a = entries[left];
        const FolderEntry& b = entries[right];
        // Settled before the direction is looked at, so folders stay on top in descending order
        // too.
        if (settings.foldersFirst && a.isFolder != b.isFolder)
            return a.isFolder;
        const int order = compareBy(settings.sort, a, b);
        // Descending asks for order > 0 instead of negating the ascending answer: equal entries
        // must compare false both ways, or the sort's ordering rule breaks. They keep their
        // listing order in both directions.
        return settings.ascending ? order < 0 : order > 0;
    });
    std::vector<FolderEntry> shown;
    shown.reserve(kept.size());
    for (std::size_t i : kept)
        shown.push_back(entries[i]);
    return shown;
}

std::string locationLine(const std::string& path, const std::string& home) {
    constexpr std::string_view volumes = "/Volumes/";
    // "/Volumes/Data/Work" becomes "Data ▸ Work".
    if (path.starts_with(volumes)) {
        std::string line;
        for (char c : std::string_view(path).substr(volumes.size())) {
            if (c == '/')
                line += " \u25B8 ";
            else
                line += c;
        }
        return line;
    }
    // The character after the home path must be a slash or the end, or "/home/ann" would also
    // shorten "/home/anna".
    if (!home.empty() && path.starts_with(home) && (path.size() == home.size() || path[home.size()] == '/'))
        return "~" + path.substr(home.size());
    return path;
}

std::string emptyContentText(const std::string& query) {
    if (!query.empty())
        return "Nothing here matches \u201c" + query + "\u201d.";
    return "This folder is empty.";
}

// Exactly one of the two fields is set for each kind of resolution handled here.
BrowserLocateAction locateAction(const BrowserFolderResolution& resolution) {
    switch (resolution.kind) {
    case BrowserFolderResolution::Kind::recordGone:
    case BrowserFolderResolution::Kind::notFinder: return {FolderListing::State::missing(), std::nullopt};
    case BrowserFolderResolution::Kind::located: break;
    }
    const auto& location = resolution.location;
    switch (location.kind) {
    case FinderFolder::Location::Kind::diskMissing:
        return {FolderListing::State::diskMissing(location.volume), std::nullopt};
    case FinderFolder::Location::Kind::missing: return {FolderListing::State::missing(), std::nullopt};
    case FinderFolder::Location::Kind::found: return {std::nullopt, location.path};
    }
    return {};
}

BrowserContent browserContent(const FolderListing::State& state, std::size_t shownCount) {
    switch (state.kind) {
    case FolderListing::State::Kind::loading: return BrowserContent::progress;
    case FolderListing::State::Kind::ready:
        // A folder whose entries are all filtered out gets the empty text just as an empty folder
        // does.
        return shownCount == 0 ? BrowserContent::emptyText : BrowserContent::entries;
    default: return BrowserContent::unavailable;
    }
}

} // namespace harbex
