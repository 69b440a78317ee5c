#pragma once

#include "Foundation/Geometry.h"
#include "Platform/Workspace.h"
#include "Search/FileIndex.h"
#include "UI/View.h"
#include "Widgets/Framework/FormSection.h"
#include "Widgets/Search/ItemSizes.h"
#include "Widgets/Search/SearchResults.h"
#include "Widgets/Search/SearchSettings.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

class AppLibrary;

// The search tile: a magnifying glass above "Search". Its popup does the searching.
struct SearchWidget {
    Size size;
    static double unit(Size size) { return size.width * 1.5 < size.height ? size.width / 52 : size.height / 52; }
    ui::View body() const;
};

// What the search popup shows.
struct SearchPopupModel {
    std::string query;
    std::vector<SearchResult> results;
    int highlighted = 0;
    bool selectionMoved = false; // the highlight was moved since the text changed: keep it in view
    int moveDirection = 1;
    FileIndex::Phase phase = FileIndex::Phase::off;
    std::int64_t indexedCount = 0;
    SearchSettings settings;
    bool focused = false;
    std::function<std::optional<ItemSizes::Size>(const std::string&)> sizeOf;
    std::function<FileIcon(const std::string&)> iconOf;
};

struct SearchPopupActions {
    std::function<void(const std::string&)> setQuery;
    std::function<bool(int)> move;  // up -1, down +1; true when used
    std::function<void()> submit;   // Return: opens, or reveals with Command held
    std::function<void(int)> click; // a row by index
    std::function<void(const std::string&, bool)> requestSize;
    std::function<void(bool)> setFocused;
};

// The search widget's popup: the field, then a hint, the grouped results or why there are none.
struct SearchPopup {
    const SearchPopupModel& model;
    const SearchPopupActions& actions;

    // "…" until known, else the file-style byte count, with "≥ " when partial.
    static std::string sizeText(const std::optional<ItemSizes::Size>& size);
    // The system's file-style byte count: "532 bytes", "12 KB", "1.5 MB", "2.35 GB".
    static std::string byteCount(std::int64_t bytes);
    // Whether a row of this kind shows a size under these settings.
    static bool showsSize(SearchResult::Kind kind, const SearchSettings& settings);
    ui::View body() const;

private:
    ui::View field() const;
    ui::View hint() const;
    ui::View list() const;
    ui::View row(const SearchResult& result, int index, bool selected) const;
};

namespace SearchOptionRules {
std::string title(SearchKind kind);
std::string symbol(SearchKind kind);
// The stored order after moving the rows at `offsets` to `destination` (counted before the move).
std::string moved(const std::string& orderText, const std::set<std::size_t>& offsets, std::size_t destination);
} // namespace SearchOptionRules

// What the options show and do.
struct SearchOptionsModel {
    SearchSettings settings;
    bool askingWeb = false; // the confirmation shows from the start (tests)
    FileIndex::Phase phase = FileIndex::Phase::off;
    std::int64_t indexedCount = 0;
};

struct SearchOptionsActions {
    std::function<void(const char* key, bool)> setBool;
    std::function<void(SearchEngine)> setEngine;
    std::function<void(int)> setLimit;
    std::function<void(const std::set<std::size_t>&, std::size_t)> move;
    // A row's handle, dragged by the given distance from its place (the list's own rows).
    std::function<void(SearchKind, double, bool ended)> drag;
};

// The search widget's settings: which kinds and in which order, the web row's
// engine, the sizes and the number of results.
struct SearchWidgetOptions {
    const SearchOptionsModel& model;
    const SearchOptionsActions& actions;

    // A kind's row and the form's inset and divider around it: what a drag of one row measures.
    static constexpr double rowHeight = 24;
    static constexpr double rowSpacing = 15;
    std::vector<FormSection> body() const;

private:
    ui::View kindRow(SearchKind kind, std::function<void(bool)> setAskingWeb) const;
};

// The confirmation before the web row turns on.
struct SearchWebNote {
    std::function<void()> turnOn, cancel;
    ui::View body() const;
};

// What the search popup and options read: the file index, the applications and
// the sizes shown beside the rows.
struct SearchSources {
    FileIndex& index;
    AppLibrary& apps;
    ItemSizes& sizes;
};

// Registers the search tile, its popup and its options with the widget framework, over `sources`.
void registerSearchWidget(SearchSources sources);

} // namespace harbex
