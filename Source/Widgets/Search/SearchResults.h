#pragma once

#include "Dock/Launchpad/AppEntry.h"
#include "Search/FileIndexSearch.h"
#include "Widgets/Search/SearchSettings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// One listed row of the search popup.
struct SearchResult {
    enum class Kind { app, folder, file, web };

    std::string id;
    std::string url;
    std::string name;
    std::string detail;
    Kind kind = Kind::file;
    bool isDirectory = false;

    bool operator==(const SearchResult&) const = default;
};

// The search popup's rules, apart from its view: which apps match, how the app
// and index results become the listed rows, the web row, and the highlight.
namespace SearchResults {

inline constexpr std::size_t appLimit = 4;

// Apps whose folded name holds every typed word ("ext:"-style filters aside),
// those that begin with the first word first, at most four.
std::vector<AppEntry> matchingApps(const std::vector<AppEntry>& library, std::string_view query, bool searchApps);

// The rows in the stored order: apps and index hits together cut to the listed
// limit, then grouped by kind, with the web row where its kind stands.
std::vector<SearchResult> build(const std::vector<AppEntry>& apps, const std::vector<FileIndexHit>& hits,
                                std::string_view query, const SearchSettings& settings, const std::string& home);

// The row that hands the trimmed text to the engine; none for blank text.
std::optional<SearchResult> webRow(std::string_view trimmedText, SearchEngine engine);

// Spaces and tabs off both ends.
std::string trimmed(std::string_view query);

// The highlighted index: `selection` held to the list, or below 0 (nothing
// chosen since the text changed) the first row that is not the web row.
int current(int selection, const std::vector<SearchResult>& results);
// Up (-1) or Down (+1) from the highlight, held to the list.
int step(int selection, int delta, const std::vector<SearchResult>& results);

} // namespace SearchResults

// The popup's text and the index's latest answer. An answer for a text that is
// no longer in the field is dropped, so a slow search never replaces a newer one.
class SearchQueryState {
public:
    const std::string& query() const { return query_; }
    const std::vector<FileIndexHit>& files() const { return files_; }
    int selection = 0;

    // The text changed: the highlight goes back to the first match. Returns the
    // text to search for, exactly as typed.
    std::string change(std::string text);
    // Returns whether the hits were taken.
    bool answer(const std::string& searchedText, std::vector<FileIndexHit> hits);

private:
    std::string query_;
    std::vector<FileIndexHit> files_;
};

} // namespace harbex
