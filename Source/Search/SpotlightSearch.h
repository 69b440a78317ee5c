#pragma once

#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "Platform/MetadataQuery.h"
#include "Platform/Workspace.h"
#include "Search/FileIndexSearch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// The launcher's search of the whole Mac: the file-name index asked at once for
// every new text, and a Spotlight query started 0.15 s after the last change and
// kept live, merged into groups of at most five hits per kind. One per launcher
// view; main thread only.
class SpotlightSearch {
public:
    enum class Kind {
        settings,
        folder,
        document,
        pdf,
        presentation,
        spreadsheet,
        image,
        movie,
        music,
        developer,
        other
    };
    static constexpr int kindCount = 11;
    static const char* title(Kind kind);
    // The first rule that matches: settings panes, the four script extensions and
    // code, folders, PDF, presentations, spreadsheets, images, movies, audio, text.
    static Kind kind(const std::vector<std::string>& types, std::string_view fileExtension);

    struct Hit {
        std::string id;  // the absolute path
        std::string url; // the same path; what is opened
        std::string name;
        std::string place; // the containing folder, the home written "~"
        Kind kind = Kind::other;
        std::optional<Date> date;
        bool operator==(const Hit&) const = default;
    };
    struct Group {
        Kind kind = Kind::other;
        std::vector<Hit> hits; // one to five
        bool operator==(const Group&) const = default;
    };

    using IndexSearch = std::function<void(std::string_view text, std::size_t limit,
                                           std::function<void(std::vector<FileIndexHit>)> completion)>;
    struct Services {
        IndexSearch searchIndex;             // FileIndex::shared() by default
        SpotlightIndex* spotlight = nullptr; // the stand-in the metadata query asks
        std::function<bool()> isEnabled;     // "launcherSpotlight"
        std::string home;
        std::function<std::vector<std::string>()> volumes; // mounted volumes that are not the root file system
        static Services standard();
    };

    static constexpr std::size_t indexLimit = 80;
    static constexpr double queryDelay = 0.15;       // seconds after the last change
    static constexpr double batchingInterval = 0.25; // seconds
    static constexpr std::size_t resultsRead = 400;
    static constexpr std::size_t hitsPerGroup = 5;

    explicit SpotlightSearch(Services services = Services::standard());
    ~SpotlightSearch();
    SpotlightSearch(const SpotlightSearch&) = delete;
    SpotlightSearch& operator=(const SpotlightSearch&) = delete;

    Published<std::vector<Group>> groups;
    Published<bool> isSearching{false};

    void search(std::string_view text);
    void stop();
    std::optional<Hit> first() const;
    const std::string& text() const { return text_; }
    // The metadata queries started so far (each replaces the one before).
    std::uint64_t queriesStarted() const { return started; }
    const MetadataQuery* runningQuery() const { return query.get(); }

    // The file's icon through a cache shared by every search (cleared past 300).
    static FileIcon icon(const Hit& hit);

    // The metadata query string for a text, escaped as the query language wants.
    static std::string queryString(std::string_view text);
    static bool isClutter(std::string_view path);
    static std::string place(std::string_view path, std::string_view home);
    // An index hit as a search hit; none for apps and clutter.
    static std::optional<Hit> hit(const FileIndexHit& indexHit, std::string_view home);

private:
    void start(const std::string& text);
    void collect();
    void regroup();
    void endQuery();

    Services services;
    std::unique_ptr<MetadataQuery> query;
    TaskHandle pending;
    std::vector<Subscription> observers;
    std::string text_;
    std::vector<Hit> indexHits;
    std::vector<Hit> spotlightHits;
    std::string spotlightText; // the text the metadata query's hits answer
    std::uint64_t started = 0;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex
