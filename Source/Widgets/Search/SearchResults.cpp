/*
 * Turns typed text, the app library and file index hits into the ordered rows of the search popup.
 * Matching apps are picked first, then build merges them with the hits, drops duplicates, cuts the
 * list and groups it by kind, adding a web row if that is switched on. The highlight functions
 * work on the finished rows and share the convention that a negative selection means nothing has
 * been chosen yet. SearchQueryState sets that value on each text change and accepts hits only for
 * the text it currently holds.
 */
#include "Widgets/Search/SearchResults.h"

#include "Foundation/UnicodeText.h"
#include "Platform/URLComponents.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace harbex::SearchResults {

namespace {

// Splits on spaces and drops empty pieces and those with a colon: "ext:pdf my  notes" gives "my"
// and "notes".
std::vector<std::string> words(const std::string& folded) {
    std::vector<std::string> found;
    std::size_t start = 0;
    while (start < folded.size()) {
        auto space = folded.find(' ', start);
        if (space == std::string::npos)
            space = folded.size();
        auto word = folded.substr(start, space - start);
        if (!word.empty() && word.find(':') == std::string::npos)
            found.push_back(word);
        start = space + 1;
    }
    return found;
}

std::string lowercased(std::string text) {
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes of
    // non-ASCII text can be where char is signed.
    for (auto& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string parentDetail(const std::string& path, const std::string& home) {
    auto slash = path.find_last_of('/');
    // An item directly under the root keeps "/" as its parent instead of an empty text, and a path
    // without a slash has no parent to show.
    std::string parent = slash == std::string::npos ? "" : (slash == 0 ? "/" : path.substr(0, slash));
    if (!home.empty() && parent.rfind(home, 0) == 0)
        return "~" + parent.substr(home.size());
    return parent;
}

bool kindIsOn(SearchResult::Kind kind, const SearchSettings& settings) {
    switch (kind) {
    case SearchResult::Kind::app: return settings.apps;
    case SearchResult::Kind::folder: return settings.folders;
    case SearchResult::Kind::file: return settings.files;
    case SearchResult::Kind::web: return settings.web;
    }
    return false;
}

} // namespace

std::vector<AppEntry> matchingApps(const std::vector<AppEntry>& library, std::string_view query, bool searchApps) {
    if (!searchApps)
        return {};
    auto typed = words(UnicodeText::foldedForSearch(query));
    // Without this, a query made only of filters would match the whole library, since all_of is
    // true for an empty range.
    if (typed.empty())
        return {};
    // Two lists keep the library's order within each group. For "pro fin", "Final Cut Pro" matches
    // both words but lands in others, because its name does not begin with "pro".
    std::vector<AppEntry> matches, others;
    for (const auto& app : library) {
        auto name = UnicodeText::foldedForSearch(app.name);
        bool all = std::all_of(typed.begin(), typed.end(),
                               [&](const std::string& w) { return name.find(w) != std::string::npos; });
        if (!all)
            continue;
        (name.rfind(typed.front(), 0) == 0 ? matches : others).push_back(app);
    }
    matches.insert(matches.end(), others.begin(), others.end());
    // Cut after joining, so names that begin with the first word take the four places before the
    // others.
    if (matches.size() > appLimit)
        matches.resize(appLimit);
    return matches;
}

std::string trimmed(std::string_view query) {
    std::size_t begin = 0, end = query.size();
    while (begin < end && (query[begin] == ' ' || query[begin] == '\t'))
        ++begin;
    while (end > begin && (query[end - 1] == ' ' || query[end - 1] == '\t'))
        --end;
    return std::string(query.substr(begin, end - begin));
}

std::optional<SearchResult> webRow(std::string_view trimmedText, SearchEngine engine) {
    if (trimmedText.empty())
        return std::nullopt;
    // The URL query characters less "&+=?#", so the text cannot add parameters or cut the query short.
    static constexpr std::string_view queryAllowed = "!$'()*,;:@/";
    // The engine's address ends with its query key, so the encoded text becomes that key's value:
    // "a&b" goes in as "a%26b".
    auto address = SearchEngines::searchAddress(engine) + URLText::percentEncoded(trimmedText, queryAllowed);
    if (!URLComponents::parse(address))
        return std::nullopt;
    std::string text(trimmedText);
    // The "web:" prefix sets this id apart from index rows, which use their path as id.
    return SearchResult{
        "web:" + text,           address, "Search the Web for \u201c" + text + "\u201d", SearchEngines::title(engine),
        SearchResult::Kind::web, false};
}

std::vector<SearchResult> build(const std::vector<AppEntry>& apps, const std::vector<FileIndexHit>& hits,
                                std::string_view query, const SearchSettings& settings, const std::string& home) {
    std::vector<SearchResult> listed;
    // An index hit is dropped if it has the path of a listed app or its file name: an app named
    // "Safari" also hides "safari.app" found in another folder.
    std::set<std::string> appIds, appNames;
    for (const auto& app : apps) {
        listed.push_back({app.id, app.url, app.name, "Application", SearchResult::Kind::app, true});
        appIds.insert(app.id);
        appNames.insert(lowercased(app.name) + ".app");
    }
    for (const auto& hit : hits) {
        auto lowerName = lowercased(hit.name);
        if (appIds.count(hit.path) || appNames.count(lowerName))
            continue;
        // The suffix is tested first, so an app bundle counts as an app although it is a folder.
        // Other packages count as files.
        SearchResult::Kind kind = endsWith(lowerName, ".app")      ? SearchResult::Kind::app
                                  : hit.isFolder && !hit.isPackage ? SearchResult::Kind::folder
                                                                   : SearchResult::Kind::file;
        // The switches are applied here to index hits only; the apps passed in are taken as they
        // are, since matchingApps has its own switch.
        if (!kindIsOn(kind, settings))
            continue;
        // Takes off the four characters of ".app".
        auto name = kind == SearchResult::Kind::app ? hit.name.substr(0, hit.name.size() - 4) : hit.name;
        listed.push_back({hit.path, URLText::fileURL(hit.path, hit.isFolder || hit.isPackage), name,
                          parentDetail(hit.path, home), kind, hit.isFolder || hit.isPackage});
    }
    // The limit applies to apps and index results together, before grouping; the web row is extra.
    auto limit = SearchSettings::listedLimit(settings.resultLimit);
    // Apps were added first, so they keep their places: with a limit of 10, 4 apps leave room for
    // 6 hits. A limit of 0 can still leave the web row.
    if (listed.size() > limit)
        listed.resize(limit);

    auto text = trimmed(query);
    std::vector<SearchResult> results;
    // The order names each kind once, so no row is listed twice, and rows of one kind keep their
    // relative order.
    for (auto kind : SearchSettings::order(settings.orderText)) {
        if (kind == SearchKind::web) {
            if (settings.web)
                if (auto row = webRow(text, settings.engine))
                    results.push_back(*row);
            continue;
        }
        auto wanted = kind == SearchKind::apps      ? SearchResult::Kind::app
                      : kind == SearchKind::folders ? SearchResult::Kind::folder
                                                    : SearchResult::Kind::file;
        for (const auto& row : listed)
            if (row.kind == wanted)
                results.push_back(row);
    }
    return results;
}

int current(int selection, const std::vector<SearchResult>& results) {
    if (results.empty())
        return 0;
    int last = static_cast<int>(results.size()) - 1;
    if (selection >= 0)
        return std::min(selection, last);
    // With the rows web, app, file and a selection of -1, the highlight is index 1. If the web row
    // stands alone, it is index 0.
    for (int i = 0; i <= last; ++i)
        if (results[i].kind != SearchResult::Kind::web)
            return i;
    return 0;
}

int step(int selection, int delta, const std::vector<SearchResult>& results) {
    if (results.empty())
        return selection;
    int last = static_cast<int>(results.size()) - 1;
    // Moves from the resolved highlight, not the raw selection: with the same three rows, -1 and a
    // step down give 2, and another step stays at 2.
    return std::clamp(current(selection, results) + delta, 0, last);
}

} // namespace harbex::SearchResults

namespace harbex {

std::string SearchQueryState::change(std::string text) {
    query_ = std::move(text);
    // The earlier hits stay in files_ until an answer for the new text replaces them.
    selection = -1;
    return query_;
}

bool SearchQueryState::answer(const std::string& searchedText, std::vector<FileIndexHit> hits) {
    if (searchedText != query_)
        return false;
    files_ = std::move(hits);
    return true;
}

} // namespace harbex
