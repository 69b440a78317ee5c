/*
 * Keeps two hit lists for the current text, one answered by the file index and one by a live
 * metadata query, and rebuilds the published groups from both. search() records the trimmed text,
 * asks the index and schedules start(), whose query reports through collect(); the index answer
 * and collect() both end in regroup(). text_ names the text being answered, so a late index answer
 * can be recognised and dropped, and spotlightText does the same for the query's hits. stop() and
 * the destructor cancel the scheduled start before ending the query.
 */
#include "Search/SpotlightSearch.h"

#include "Foundation/FileSystem.h"
#include "Platform/SystemPaths.h"
#include "Platform/UniformTypes.h"
#include "Search/FileIndex.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace harbex {

namespace {

bool contains(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// Changes only A to Z; the bytes of multi-byte UTF-8 characters lie outside that range and pass
// through as they are.
std::string lowercasedASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Blank input gives an empty string, which search() takes as a request to stop.
std::string trimmed(std::string_view text) {
    constexpr std::string_view space = " \t\r\n\v\f";
    const auto start = text.find_first_not_of(space);
    if (start == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(space);
    return std::string(text.substr(start, end - start + 1));
}

// Built on first use. The map has no lock, so icon() must stay on the main thread like the rest of
// the class.
std::map<std::string, FileIcon>& iconCache() {
    static std::map<std::string, FileIcon> cache;
    return cache;
}

} // namespace

// The results view also uses these titles as section ids, so two kinds must not share one.
const char* SpotlightSearch::title(Kind kind) {
    switch (kind) {
    case Kind::settings: return "System Settings";
    case Kind::folder: return "Folders";
    case Kind::document: return "Documents";
    case Kind::pdf: return "PDF Documents";
    case Kind::presentation: return "Presentations";
    case Kind::spreadsheet: return "Spreadsheets";
    case Kind::image: return "Images";
    case Kind::movie: return "Movies";
    case Kind::music: return "Music";
    case Kind::developer: return "Developer";
    case Kind::other: return "Other";
    }
    return "Other";
}

// The order of the tests decides, because a type tree lists general types beside specific ones.
// Source code is also text, and PDFs, images and presentations are also content, so the text and
// content rule has to come last or it would swallow them.
SpotlightSearch::Kind SpotlightSearch::kind(const std::vector<std::string>& types, std::string_view fileExtension) {
    const std::string ext = lowercasedASCII(fileExtension);
    if (contains(types, "com.apple.systempreference.prefpane") || contains(types, "com.apple.settings.extension"))
        return Kind::settings;
    // The extension is tested before the movie rule because "ts" is also the extension of MPEG
    // transport streams, so the type tree alone could file a TypeScript source under movies.
    if (ext == "ts" || ext == "tsx" || ext == "mts" || ext == "cts" || contains(types, "public.source-code") ||
        contains(types, "public.script"))
        return Kind::developer;
    if (contains(types, "public.folder") || contains(types, "public.volume"))
        return Kind::folder;
    if (contains(types, "com.adobe.pdf"))
        return Kind::pdf;
    if (contains(types, "public.presentation"))
        return Kind::presentation;
    if (contains(types, "public.spreadsheet"))
        return Kind::spreadsheet;
    if (contains(types, "public.image"))
        return Kind::image;
    if (contains(types, "public.movie") || contains(types, "public.video"))
        return Kind::movie;
    if (contains(types, "public.audio"))
        return Kind::music;
    if (contains(types, "public.text") || contains(types, "public.composite-content") ||
        contains(types, "public.content"))
        return Kind::document;
    return Kind::other;
}

SpotlightSearch::Services SpotlightSearch::Services::standard() {
    Services services;
    services.searchIndex = [](std::string_view text, std::size_t limit,
                              std::function<void(std::vector<FileIndexHit>)> done) {
        FileIndex::shared().search(text, limit, std::move(done));
    };
    services.spotlight = &SpotlightIndex::shared();
    services.isEnabled = [] { return FileIndex::isEnabled(); };
    services.home = SystemPaths::home();
    // A function rather than a stored list: start() calls it for each query, so a volume mounted
    // since the last one is included.
    services.volumes = [] {
        std::vector<std::string> volumes;
        const std::string folder = SystemPaths::resolve("/Volumes");
        for (const auto& name : FileSystem::contentsOfDirectory(folder)) {
            if (!name.starts_with(".") && FileSystem::isDirectory(folder + "/" + name))
                volumes.push_back(folder + "/" + name);
        }
        return volumes;
    };
    return services;
}

SpotlightSearch::SpotlightSearch(Services s) : services(std::move(s)) {}

// Index answers still on their way are not cancelled here; they find the weak pointer to lifetime
// expired and return without touching the object.
SpotlightSearch::~SpotlightSearch() {
    pending.cancel();
    endQuery();
}

// Backslashes are doubled first and quotes escaped second. In the other order the backslash put
// before a quote would itself be doubled, and the quote would end the string literal early. With
// this order a"b becomes a\"b.
std::string SpotlightSearch::queryString(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += "\\\\";
        else
            escaped += c;
    }
    std::string quoted;
    for (char c : escaped) {
        if (c == '"')
            quoted += "\\\"";
        else
            quoted += c;
    }
    // The name may match anywhere, the content only from the start of a word: "rep" finds a file
    // named "Annual Report" and a text containing "reply". The c and d modifiers ignore case and
    // diacritics, w matches by word.
    return "(kMDItemDisplayName == \"*" + quoted + "*\"cd || kMDItemTextContent == \"" + quoted + "*\"cdw)" +
           " && kMDItemContentType != \"com.apple.application-bundle\"";
}

// Fragments match anywhere in the path. Those ending in a slash catch what lies inside a bundle
// but not the bundle itself: "/a/X.app/b" matches and "/a/X.app" does not, which is why hit()
// tests for "app" separately and the query string excludes application bundles.
bool SpotlightSearch::isClutter(std::string_view path) {
    static constexpr std::array<std::string_view, 13> fragments{
        "/Library/",     "/.",          ".app/",           ".framework/",    ".sdk/",
        ".bundle/",      ".xcarchive/", ".photoslibrary/", ".musiclibrary/", "/node_modules/",
        "/DerivedData/", "/Pods/",      "/.build/",
    };
    return std::any_of(fragments.begin(), fragments.end(),
                       [&](std::string_view fragment) { return path.find(fragment) != std::string_view::npos; });
}

// With home "/home/bob", "/home/bob/docs/a.txt" gives "~/docs" and "/home/bob/a.txt" gives "~". An
// empty home turns the shortening off.
std::string SpotlightSearch::place(std::string_view path, std::string_view home) {
    const std::string folder = FileSystem::deletingLastPathComponent(path);
    // Only the home itself and what lies inside it; "/home/bobby" is not in "/home/bob".
    if (!home.empty() && folder == home)
        return "~";
    if (!home.empty() && folder.size() > home.size() && folder.starts_with(home) && folder[home.size()] == '/')
        return "~" + folder.substr(home.size());
    return folder;
}

std::optional<SpotlightSearch::Hit> SpotlightSearch::hit(const FileIndexHit& indexHit, std::string_view home) {
    const std::string ext = lowercasedASCII(FileSystem::pathExtension(indexHit.path));
    if (ext == "app" || isClutter(indexHit.path))
        return std::nullopt;
    std::vector<std::string> types;
    if (indexHit.isFolder)
        types = {"public.folder"};
    else
        types = UniformTypes::typeTree(ext);
    return Hit{indexHit.path,    indexHit.path,    indexHit.name, place(indexHit.path, home),
               kind(types, ext), indexHit.modified};
}

// Compares trimmed texts, so typing a trailing space restarts nothing. text_ must be set before
// the index is asked, since the answer is checked against it.
void SpotlightSearch::search(std::string_view rawText) {
    assertMainThread();
    const std::string trimmedText = trimmed(rawText);
    if (trimmedText == text_)
        return;
    text_ = trimmedText;
    pending.cancel();
    // A missing isEnabled counts as enabled. stop() empties text_ again, so the same text is not
    // mistaken for a repeat if it is searched after the feature is turned on.
    if (trimmedText.empty() || !(services.isEnabled ? services.isEnabled() : true)) {
        stop();
        return;
    }
    if (services.searchIndex) {
        services.searchIndex(
            trimmedText, indexLimit,
            [this, alive = std::weak_ptr<int>(lifetime), asked = trimmedText](std::vector<FileIndexHit> hits) {
                // An answer for an older text, or after the model went away, counts for nothing.
                if (alive.expired() || text_ != asked)
                    return;
                indexHits.clear();
                // The metadata query's hits for an older text are no answer to
                // this one: the index's hits show alone until the query for
                // this text has gathered.
                if (spotlightText != text_)
                    spotlightHits.clear();
                for (const auto& indexHit : hits) {
                    if (auto converted = hit(indexHit, services.home))
                        indexHits.push_back(std::move(*converted));
                }
                regroup();
            });
    }
    // Replaces the start cancelled above, so a burst of keystrokes leads to one metadata query,
    // for the last text.
    pending = MainQueue::shared().postAfter(queryDelay, [this, alive = std::weak_ptr<int>(lifetime), trimmedText] {
        if (!alive.expired())
            start(trimmedText);
    });
}

// Observers go first, so nothing the query emits while stopping reaches this object. Does nothing
// harmful when no query is running, as both start() and stop() call it unconditionally.
void SpotlightSearch::endQuery() {
    observers.clear();
    if (query)
        query->stop();
    query.reset();
}

void SpotlightSearch::start(const std::string& text) {
    endQuery();
    if (!services.spotlight)
        return;
    MetadataQuery::Request request;
    request.queryString = queryString(text);
    request.text = text;
    request.scopes = {services.home};
    if (services.volumes) {
        for (auto& volume : services.volumes())
            request.scopes.push_back(std::move(volume));
    }
    request.batchingInterval = batchingInterval;
    auto next = std::make_unique<MetadataQuery>(*services.spotlight);
    next->didUpdate.connect([this] { collect(); }).store(observers);
    next->didFinishGathering.connect([this] { isSearching = false; }).store(observers);
    // The query becomes a member only once it has started; on failure its connections are dropped
    // along with it and the started count stays put.
    if (!next->start(std::move(request))) {
        observers.clear();
        return;
    }
    query = std::move(next);
    ++started;
    isSearching = true;
}

// Replaces the query's whole hit list on each update instead of patching it, reading at most the
// first 400 results. Clutter counts towards those 400, so fewer hits may remain.
void SpotlightSearch::collect() {
    if (!query)
        return;
    // Updates are held off while the results are read by reference, and must be enabled again at
    // the end or the live query would stay silent.
    query->disableUpdates();
    std::vector<Hit> hits;
    const auto& results = query->results();
    for (std::size_t i = 0; i < std::min(results.size(), resultsRead); ++i) {
        const MetadataItem& item = results[i];
        if (item.path.empty() || isClutter(item.path))
            continue;
        const std::string ext = FileSystem::pathExtension(item.path);
        Hit h;
        h.id = h.url = item.path;
        h.name = item.displayName.empty() ? FileSystem::lastPathComponent(item.path) : item.displayName;
        h.kind = kind(item.contentTypeTree, ext);
        // The date last used is preferred; the content date stands in for items that have none.
        h.date = item.lastUsed ? item.lastUsed : item.contentChanged;
        h.place = place(item.path, services.home);
        hits.push_back(std::move(h));
    }
    spotlightHits = std::move(hits);
    spotlightText = query->request().text;
    regroup();
    query->enableUpdates();
}

// Index hits are placed first, so they win both the duplicates and the limited slots. With four
// index images and three new ones from the query, the group shows all four and one of the three.
void SpotlightSearch::regroup() {
    std::set<std::string> seen;
    std::array<std::vector<Hit>, kindCount> buckets;
    auto place = [&](const Hit& h) {
        // The path is the identity: a file found by both sources appears once, in the form the
        // index gave it.
        if (!seen.insert(h.id).second)
            return;
        auto& bucket = buckets[std::size_t(h.kind)];
        if (bucket.size() < hitsPerGroup)
            bucket.push_back(h);
    };
    for (const auto& h : indexHits)
        place(h);
    for (const auto& h : spotlightHits)
        place(h);
    std::vector<Group> next;
    for (int k = 0; k < kindCount; ++k) {
        if (!buckets[std::size_t(k)].empty())
            next.push_back({Kind(k), std::move(buckets[std::size_t(k)])});
    }
    // Publishes only a real change, so a live update that alters nothing shown does not redraw the
    // list.
    if (next != groups.get())
        groups = std::move(next);
}

void SpotlightSearch::stop() {
    pending.cancel();
    endQuery();
    text_.clear();
    isSearching = false;
    indexHits.clear();
    spotlightHits.clear();
    spotlightText.clear();
    if (!groups->empty())
        groups = std::vector<Group>{};
}

// Needs no check on hits, because regroup() leaves out kinds with no hits.
std::optional<SpotlightSearch::Hit> SpotlightSearch::first() const {
    if (groups->empty())
        return std::nullopt;
    return groups->front().hits.front();
}

FileIcon SpotlightSearch::icon(const Hit& hit) {
    auto& cache = iconCache();
    if (auto found = cache.find(hit.id); found != cache.end())
        return found->second;
    FileIcon made = Workspace::shared().icon(hit.id);
    // Checked before inserting, so the cache can reach 301 entries; the next new path then empties
    // it and starts again with one.
    if (cache.size() > 300)
        cache.clear();
    cache[hit.id] = made;
    return made;
}

} // namespace harbex
