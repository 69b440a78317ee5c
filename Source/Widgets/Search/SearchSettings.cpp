/*
 * Reads the search widget's stored settings into one plain struct and turns the stored texts and
 * numbers into values the popup can use. Kinds and engines are stored as short names, which the
 * two lookup pairs convert in both directions. Bad stored values do not fail: unknown names are
 * skipped or replaced by a default, and the result limit is held to a range. A struct that was
 * read is a snapshot, so a later change in the defaults needs another read.
 */
#include "Widgets/Search/SearchSettings.h"

#include "Foundation/UserDefaults.h"

#include <algorithm>

namespace harbex {

namespace SearchKinds {

// These names are what the stored order text is made of, so changing one makes order() ignore it
// in texts saved earlier.
std::string rawValue(SearchKind kind) {
    switch (kind) {
    case SearchKind::web: return "web";
    case SearchKind::apps: return "apps";
    case SearchKind::folders: return "folders";
    case SearchKind::files: return "files";
    }
    return "";
}

std::optional<SearchKind> fromRawValue(std::string_view text) {
    // Searches through rawValue, so both directions share one table. A new kind must also be in
    // allCases or it is never found here.
    for (auto kind : allCases)
        if (rawValue(kind) == text)
            return kind;
    return std::nullopt;
}

} // namespace SearchKinds

namespace SearchEngines {

std::string rawValue(SearchEngine engine) {
    switch (engine) {
    case SearchEngine::google: return "google";
    case SearchEngine::duckDuckGo: return "duckDuckGo";
    case SearchEngine::bing: return "bing";
    case SearchEngine::brave: return "brave";
    case SearchEngine::ecosia: return "ecosia";
    case SearchEngine::kagi: return "kagi";
    }
    return "";
}

std::optional<SearchEngine> fromRawValue(std::string_view text) {
    for (auto engine : allCases)
        if (rawValue(engine) == text)
            return engine;
    return std::nullopt;
}

// The name shown to people, used as the detail of the web row. Unlike the raw value it is not
// stored, so it can change without affecting saved settings.
std::string title(SearchEngine engine) {
    switch (engine) {
    case SearchEngine::google: return "Google";
    case SearchEngine::duckDuckGo: return "DuckDuckGo";
    case SearchEngine::bing: return "Bing";
    case SearchEngine::brave: return "Brave Search";
    case SearchEngine::ecosia: return "Ecosia";
    case SearchEngine::kagi: return "Kagi";
    }
    return "";
}

// webRow appends the encoded text directly, so an address has to end with its query key and the
// equals sign.
std::string searchAddress(SearchEngine engine) {
    switch (engine) {
    case SearchEngine::google: return "https://www.google.com/search?q=";
    case SearchEngine::duckDuckGo: return "https://duckduckgo.com/?q=";
    case SearchEngine::bing: return "https://www.bing.com/search?q=";
    case SearchEngine::brave: return "https://search.brave.com/search?q=";
    case SearchEngine::ecosia: return "https://www.ecosia.org/search?q=";
    case SearchEngine::kagi: return "https://kagi.com/search?q=";
    }
    return "";
}

} // namespace SearchEngines

SearchSettings SearchSettings::read(const UserDefaults& defaults) {
    SearchSettings settings;
    settings.apps = WidgetSettings::searchApps.getOrDeclared(defaults);
    settings.folders = WidgetSettings::searchFolders.getOrDeclared(defaults);
    settings.files = WidgetSettings::searchFiles.getOrDeclared(defaults);
    settings.web = WidgetSettings::searchWeb.getOrDeclared(defaults);
    settings.engine = SearchEngines::fromRawValue(WidgetSettings::searchEngine.string(defaults).value_or(""))
                          .value_or(SearchEngine::google);
    settings.fileSizes = WidgetSettings::searchFileSizes.getOrDeclared(defaults);
    settings.folderSizes = WidgetSettings::searchFolderSizes.getOrDeclared(defaults);
    settings.appSizes = WidgetSettings::searchAppSizes.getOrDeclared(defaults);
    // Looks for the key first, so that a stored 0 stays 0 and lists nothing, while a missing key
    // gives 20.
    settings.resultLimit =
        WidgetSettings::searchResultLimit.object(defaults) ? WidgetSettings::searchResultLimit.integer(defaults) : 20;
    settings.orderText = WidgetSettings::searchOrder.string(defaults).value_or(SearchKinds::defaultOrder);
    return settings;
}

std::vector<SearchKind> SearchSettings::order(std::string_view text) {
    std::vector<SearchKind> kinds;
    std::size_t start = 0;
    // The bound includes text.size() so that an empty last piece ends the loop normally: start
    // then moves past the end. Empty text takes one pass and names nothing.
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        // Pieces are not trimmed: " apps" names nothing.
        if (auto kind = SearchKinds::fromRawValue(text.substr(start, comma - start)))
            if (std::find(kinds.begin(), kinds.end(), *kind) == kinds.end())
                kinds.push_back(*kind);
        start = comma + 1;
    }
    // Adds the kinds the text left out, so each kind has a place: "files,apps,files" gives files,
    // apps, web, folders.
    for (auto kind : SearchKinds::allCases)
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end())
            kinds.push_back(kind);
    return kinds;
}

std::size_t SearchSettings::listedLimit(std::int64_t stored) {
    // Negative values must stop before the cast, which would turn -1 into a huge unsigned number.
    if (stored <= 0)
        return 0;
    // The options offer 10, 20 and 40; a hand-written huge value is held far below
    // where three times it (and the index's own doubling of that) could overflow.
    constexpr std::int64_t largest = 10'000;
    // A stored 40 passes unchanged and 50,000 becomes 10,000, for which indexLimit asks for
    // 30,000.
    return static_cast<std::size_t>(std::min(stored, largest));
}

} // namespace harbex
