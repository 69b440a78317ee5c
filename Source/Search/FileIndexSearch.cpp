#include "Search/FileIndexSearch.h"

#include "Search/NameFolding.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <unordered_set>

namespace harbex::FileIndexSearch {

namespace {

constexpr std::size_t checkEvery = 65536; // records between two looks at `superseded`

const std::map<std::string, std::vector<std::string>, std::less<>>& kindExtensions() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
        {"image", {"png", "jpg", "jpeg", "heic", "gif", "tiff", "tif", "webp", "bmp", "svg", "raw", "dng", "psd", "avif"}},
        {"pdf", {"pdf"}},
        {"video", {"mov", "mp4", "m4v", "mkv", "avi", "webm", "wmv"}},
        {"audio", {"mp3", "m4a", "wav", "aiff", "aif", "flac", "aac", "ogg", "opus"}},
        {"document", {"txt", "md", "rtf", "doc", "docx", "pages", "odt", "csv", "xls", "xlsx", "numbers", "key", "ppt",
                         "pptx", "epub"}},
        {"code", {"swift", "m", "h", "c", "cpp", "rs", "go", "py", "js", "ts", "tsx", "jsx", "java", "kt", "rb", "php",
                     "sh", "json", "yml", "yaml", "html", "css"}},
        {"archive", {"zip", "dmg", "tar", "gz", "rar", "7z", "xz", "pkg"}},
    };
    return table;
}

std::size_t find(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size())
        return std::string_view::npos;
    if (needle.empty())
        return 0;
    const void* at = ::memmem(haystack.data(), haystack.size(), needle.data(), needle.size());
    return at ? std::size_t(static_cast<const char*>(at) - haystack.data()) : std::string_view::npos;
}

bool typoMatch(std::string_view word, std::string_view name) {
    const std::size_t length = word.size();
    if (length < 5 || name.size() + 1 < length)
        return false;
    for (std::size_t k = 0; k + length <= name.size() + 1; ++k) {
        for (std::size_t window : {length - 1, length, length + 1}) {
            if (k + window > name.size())
                continue;
            std::string_view part = name.substr(k, window);
            std::size_t i = 0, j = 0;
            while (i < length && j < window && word[i] == part[j]) {
                ++i;
                ++j;
            }
            if (i == length || j == window)
                return true;
            if (window <= length)
                ++i;
            if (window >= length)
                ++j;
            if (length - i == window - j && word.substr(i) == part.substr(j))
                return true;
        }
    }
    return false;
}

bool abbreviationMatch(std::string_view word, std::string_view name) {
    if (word.empty() || name.empty())
        return false;
    for (std::size_t start = name.find(word[0]); start != std::string_view::npos; start = name.find(word[0], start + 1)) {
        std::size_t end = std::min(name.size(), start + 2 * word.size());
        std::size_t w = 1;
        for (std::size_t n = start + 1; n < end && w < word.size(); ++n)
            if (name[n] == word[w])
                ++w;
        if (w == word.size())
            return true;
    }
    return false;
}

struct Candidate {
    std::int64_t score;
    std::int32_t record;
};

// The lazily kept top list: grows to twice the limit, then one sort and cut.
class TopList {
public:
    explicit TopList(std::size_t limit) : limit_(limit) {}

    void offer(std::int64_t score, std::int32_t record) {
        if (minimum >= score && items.size() >= limit_)
            return;
        items.push_back({score, record});
        if (items.size() <= 2 * limit_)
            return;
        sortDescending();
        items.resize(limit_);
        minimum = items.empty() ? std::numeric_limits<std::int64_t>::min() : items.back().score;
    }
    void sortDescending() {
        std::stable_sort(items.begin(), items.end(), [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    }

    std::vector<Candidate> items;

private:
    std::size_t limit_;
    std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
};

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

std::int64_t basePoints(std::size_t foldedLength, std::uint8_t kind, std::uint32_t modified, std::uint32_t now) {
    std::int64_t points = foldedLength <= 60 ? std::int64_t(60 - foldedLength) : 0;
    if (kind == FileKind::package)
        points += 150;
    else if (kind == FileKind::folder)
        points += 40;
    if (modified >= now)
        return points + 120;
    std::uint32_t age = now - modified;
    if (age < 86400)
        points += 120;
    else if (age < 604800)
        points += 80;
    else if (age < 2592000)
        points += 40;
    return points;
}

std::optional<std::int64_t> wordPoints(std::string_view word, std::string_view name) {
    if (word.empty())
        return name.empty() ? 1000 : 600;
    auto at = find(name, word);
    if (at == std::string_view::npos)
        return std::nullopt;
    if (at == 0)
        return word.size() == name.size() ? 1000 : 600;
    switch (name[at - 1]) {
    case ' ':
    case '(':
    case '-':
    case '.':
    case '[':
    case '_':
        return 400;
    default:
        return 200;
    }
}

std::optional<std::int64_t> loosePoints(std::string_view word, std::string_view name) {
    if (typoMatch(word, name))
        return 150;
    if (abbreviationMatch(word, name))
        return 60;
    return std::nullopt;
}

std::optional<std::vector<FileIndexHit>> run(const FileIndexTable& table, const FileIndexQuery& query, std::size_t limit,
    std::uint32_t now, const std::function<bool()>& superseded) {
    auto stale = [&] { return superseded && superseded(); };

    std::set<std::string, std::less<>> allowed = query.extensions;
    for (const auto& kindName : query.kinds)
        if (auto found = kindExtensions().find(kindName); found != kindExtensions().end())
            allowed.insert(found->second.begin(), found->second.end());
    const bool foldersOnly = query.kinds.contains("folder");
    const bool appsOnly = query.kinds.contains("app");

    // "in:" is decided per containing folder, once, while scanning: deciding it
    // after the cut to the limit would lose matches that lie further down.
    std::vector<std::int8_t> insideVerdict;
    if (!query.inside.empty())
        insideVerdict.assign(table.count(), -1);
    auto passesInside = [&](std::size_t record) {
        if (query.inside.empty())
            return true;
        auto folder = std::size_t(table.parent[record]);
        auto& verdict = insideVerdict[folder];
        if (verdict < 0) {
            std::string folderPath = foldName(table.path(std::int32_t(folder)));
            verdict = 1;
            for (const auto& fragment : query.inside)
                if (folderPath.find(fragment) == std::string::npos)
                    verdict = 0;
        }
        return verdict == 1;
    };

    auto passesFilters = [&](std::size_t m) {
        std::uint8_t value = table.kind[m];
        if ((value & FileKind::removedBit) || table.parent[m] < 0)
            return false;
        if (foldersOnly && value != FileKind::folder)
            return false;
        std::string_view name = table.foldedName(m);
        if (appsOnly && !endsWith(name, ".app"))
            return false;
        if (!allowed.empty()) {
            auto dot = name.rfind('.');
            if (name.empty() || dot == std::string_view::npos || !allowed.contains(name.substr(dot + 1)))
                return false;
        }
        return passesInside(m);
    };

    TopList top(limit);
    const std::size_t count = table.count();
    for (std::size_t m = 0; m < count; ++m) {
        if (m % checkEvery == 0 && stale())
            return std::nullopt;
        if (!passesFilters(m))
            continue;
        std::string_view name = table.foldedName(m);
        std::int64_t points = 0;
        bool matched = true;
        for (const auto& word : query.words) {
            auto wordScore = wordPoints(word, name);
            if (!wordScore) {
                matched = false;
                break;
            }
            points += *wordScore;
        }
        if (!matched)
            continue;
        points += basePoints(name.size(), table.kind[m], table.modified[m], now);
        top.offer(points, std::int32_t(m));
    }

    bool looseWorthIt = top.items.size() < 8 && !query.words.empty() &&
                        std::all_of(query.words.begin(), query.words.end(), [](const auto& w) { return w.size() >= 3; });
    if (looseWorthIt) {
        if (stale())
            return std::nullopt;
        std::unordered_set<std::int32_t> already;
        for (const auto& candidate : top.items)
            already.insert(candidate.record);
        for (std::size_t m = 0; m < count; ++m) {
            if (m % checkEvery == 0 && stale())
                return std::nullopt;
            if (already.contains(std::int32_t(m)) || !passesFilters(m))
                continue;
            std::string_view name = table.foldedName(m);
            std::int64_t points = 0;
            bool matched = true;
            for (const auto& word : query.words) {
                auto wordScore = loosePoints(word, name);
                if (!wordScore) {
                    matched = false;
                    break;
                }
                points += *wordScore;
            }
            if (!matched)
                continue;
            points += basePoints(name.size(), table.kind[m], table.modified[m], now);
            top.offer(points, std::int32_t(m));
        }
    }
    if (stale())
        return std::nullopt;

    top.sortDescending();
    std::vector<FileIndexHit> hits;
    for (const auto& candidate : top.items) {
        if (hits.size() >= limit)
            break;
        auto record = std::size_t(candidate.record);
        FileIndexHit hit;
        hit.path = table.path(candidate.record);
        hit.name = repairedUTF8(table.name(record));
        hit.isFolder = (table.kind[record] & 0x01) != 0;
        hit.isPackage = (table.kind[record] & 0x02) != 0;
        hit.modified = Date(double(table.modified[record]));
        hits.push_back(std::move(hit));
    }
    return hits;
}

} // namespace harbex::FileIndexSearch
