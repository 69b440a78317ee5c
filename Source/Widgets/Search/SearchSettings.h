#include "Dock/Widgets/WidgetSettings.h"
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

class UserDefaults;

// The kinds of results the search popup lists, in their default order.
enum class SearchKind { web, apps, folders, files };

namespace SearchKinds {
inline constexpr SearchKind allCases[] = {SearchKind::web, SearchKind::apps, SearchKind::folders, SearchKind::files};
inline constexpr const char* defaultOrder = "web,apps,folders,files";
std::string rawValue(SearchKind kind);
// Exact, case-sensitive.
std::optional<SearchKind> fromRawValue(std::string_view text);
} // namespace SearchKinds

enum class SearchEngine { google, duckDuckGo, bing, brave, ecosia, kagi };

namespace SearchEngines {
inline constexpr SearchEngine allCases[] = {SearchEngine::google, SearchEngine::duckDuckGo, SearchEngine::bing,
                                            SearchEngine::brave,  SearchEngine::ecosia,     SearchEngine::kagi};
std::string rawValue(SearchEngine engine);
std::optional<SearchEngine> fromRawValue(std::string_view text);
std::string title(SearchEngine engine);
// Scheme, host, path, "?" and the query key with "=": the search text goes after it.
std::string searchAddress(SearchEngine engine);
} // namespace SearchEngines

// The ten settings of the search widget as the popup and the options read them.
struct SearchSettings {

    bool apps = true;
    bool folders = true;
    bool files = true;
    bool web = false;
    SearchEngine engine = SearchEngine::google;
    bool fileSizes = true;
    bool folderSizes = false;
    bool appSizes = false;
    std::int64_t resultLimit = 20;
    std::string orderText = SearchKinds::defaultOrder;

    // Absent keys read as their defaults; an unknown engine reads as Google.
    static SearchSettings read(const UserDefaults& defaults);

    // The listing order: each kind once, named kinds first, the rest in declaration order.
    static std::vector<SearchKind> order(std::string_view text);

    // How many app, folder and file results are listed: a stored value below 0
    // lists none, and a huge one (three times it would overflow the index's
    // limit) is held at 10,000.
    static std::size_t listedLimit(std::int64_t stored);
    // What the file index is asked for: three times the listed limit.
    static std::size_t indexLimit(std::int64_t stored) { return listedLimit(stored) * 3; }
};

} // namespace harbex
