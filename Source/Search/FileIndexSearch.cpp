#include "Search/FileIndexSearch.h"

#include "Search/NameFolding.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <map>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace harbex::FileIndexSearch {

namespace {

constexpr std::size_t checkEvery = 65536; // records between two looks at `superseded`

const std::map<std::string, std::vector<std::string>, std::less<>>& kindExtensions() {
    static const std::map<std::string, std::vector<std::string>, std::less<>> table = {
        {"image",
         {"png", "jpg", "jpeg", "heic", "gif", "tiff", "tif", "webp", "bmp", "svg", "raw", "dng", "psd", "avif"}},
        {"pdf", {"pdf"}},
        {"video", {"mov", "mp4", "m4v", "mkv", "avi", "webm", "wmv"}},
        {"audio", {"mp3", "m4a", "wav", "aiff", "aif", "flac", "aac", "ogg", "opus"}},
        {"document",
         {"txt", "md", "rtf", "doc", "docx", "pages", "odt", "csv", "xls", "xlsx", "numbers", "key", "ppt", "pptx",
          "epub"}},
        {"code", {"swift", "m",    "h",  "c",  "cpp", "rs", "go",   "py",  "js",   "ts",   "tsx",
                  "jsx",   "java", "kt", "rb", "php", "sh", "json", "yml", "yaml", "html", "css"}},
        {"archive", {"zip", "dmg", "tar", "gz", "rar", "7z", "xz", "pkg"}},
    };
    return table;
}

// Leftmost occurrence. Names are short, so memchr on the first byte and a
// compare beats memmem, whose set-up per call costs more than the name.
std::size_t find(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size())
        return std::string_view::npos;
    if (needle.empty())
        return 0;
    const char* begin = haystack.data();
    const char* last = begin + (haystack.size() - needle.size());
    for (const char* at = begin; at <= last; ++at) {
        at = static_cast<const char*>(std::memchr(at, needle[0], std::size_t(last - at) + 1));
        if (!at)
            return std::string_view::npos;
        if (std::memcmp(at + 1, needle.data() + 1, needle.size() - 1) == 0)
            return std::size_t(at - begin);
    }
    return std::string_view::npos;
}

// One edit (a substituted, missing or extra byte) between the word and some
// stretch of the name: every window of word length − 1, word length and word
// length + 1 is tried, as the loose pass's rule says. The bit-parallel form
// below gives the same answer; this one stays for words too long for it.
bool typoMatchByWindows(std::string_view word, std::string_view name) {
    const std::size_t length = word.size();
    // One edit leaves one half of the word intact, so a name that holds neither
    // half cannot match; this keeps the window loop off nearly every name.
    const std::size_t half = length / 2;
    if (find(name, word.substr(0, half)) == std::string_view::npos &&
        find(name, word.substr(half)) == std::string_view::npos)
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

// A window within one edit of the word is exactly a stretch of the name at
// edit distance at most 1, which the shift-and automaton with one error finds
// in one walk over the name. Bit i of `exact` says the word's first i + 1
// bytes end here unchanged, of `oneEdit` that they end here with one edit.
bool typoMatchByBits(const LooseWord& loose, std::string_view name) {
    const std::uint64_t last = std::uint64_t(1) << (loose.word.size() - 1);
    std::uint64_t exact = 0;
    std::uint64_t oneEdit = 1; // the word's first byte left out
    for (unsigned char c : name) {
        const std::uint64_t at = loose.positions[c];
        const std::uint64_t nextExact = ((exact << 1) | 1) & at;
        oneEdit = (((oneEdit << 1) | 1) & at) // this byte matches after an earlier edit
                  | (exact << 1) | 1          // this byte stands in for a word byte
                  | exact                     // this byte is extra
                  | (nextExact << 1);         // the next word byte is missing
        exact = nextExact;
        if (oneEdit & last)
            return true;
    }
    return false;
}

bool typoMatch(const LooseWord& loose, std::string_view name) {
    const std::size_t length = loose.word.size();
    if (length < 5 || name.size() + 1 < length)
        return false;
    if (length > 64)
        return typoMatchByWindows(loose.word, name);
    return typoMatchByBits(loose, name);
}

// Whether the word's bytes occur in the name in order. Bit i of `found`
// says the word's first i + 1 bytes do so in the name read so far; the
// table of the byte's places in the word is read independently of it, which
// keeps the walk short of a load per byte in its chain.
bool spreadOver(const LooseWord& loose, std::string_view name) {
    const std::uint64_t last = std::uint64_t(1) << (loose.word.size() - 1);
    std::uint64_t found = 0;
    for (unsigned char c : name) {
        found |= ((found << 1) | 1) & loose.positions[c];
        if (found & last)
            return true;
    }
    return false;
}

bool abbreviationMatch(const LooseWord& loose, std::string_view name) {
    const std::string_view word = loose.word;
    if (word.empty() || name.empty())
        return false;
    // The word must at least be spread over the whole name in order: one walk
    // rules out most names whose bytes are all there.
    if (word.size() <= 64) {
        if (!spreadOver(loose, name))
            return false;
    } else {
        std::size_t spread = 0;
        for (std::size_t n = 0; n < name.size() && spread < word.size(); ++n)
            spread += name[n] == word[spread];
        if (spread < word.size())
            return false;
    }
    // A plain loop for the first byte: names are short, a memchr call per
    // occurrence costs more than the bytes it skips.
    for (std::size_t start = 0; start < name.size(); ++start) {
        if (name[start] != word[0])
            continue;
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
        std::stable_sort(items.begin(), items.end(),
                         [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    }

    std::vector<Candidate> items;

private:
    std::size_t limit_;
    std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
};

bool hasSuffix(std::string_view text, std::string_view suffix) {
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

namespace {

// The scan's forms of wordPoints and loosePoints, with 0 for no match (every
// match scores more), so that the per-name loop passes plain integers.
std::int64_t exactScore(std::string_view word, std::string_view name) {
    if (word.empty())
        return name.empty() ? 1000 : 600;
    auto at = find(name, word);
    if (at == std::string_view::npos)
        return 0;
    if (at == 0)
        return word.size() == name.size() ? 1000 : 600;
    switch (name[at - 1]) {
    case ' ':
    case '(':
    case '-':
    case '.':
    case '[':
    case '_': return 400;
    default: return 200;
    }
}

} // namespace

std::uint32_t byteBag(std::string_view text) { return FileIndexTable::bagOf(text); }

std::uint64_t bytePairs(std::string_view text) { return FileIndexTable::pairsOf(text); }

LooseWord::LooseWord(std::string_view text) : word(text), bag(byteBag(text)), pairs(bytePairs(text)) {
    for (std::size_t i = 0; i < word.size() && i < 64; ++i)
        positions[static_cast<unsigned char>(word[i])] |= std::uint64_t(1) << i;
    if (word.size() >= 5) {
        firstHalfPairs = bytePairs(word.substr(0, word.size() / 2));
        secondHalfPairs = bytePairs(word.substr(word.size() / 2));
    }
}

namespace {

// Whether at most two bits are set: without a popcount instruction in the
// baseline, std::popcount is a library call on every name.
inline bool atMostTwoBits(std::uint64_t bits) {
    bits &= bits - 1;
    bits &= bits - 1;
    return bits == 0;
}

inline bool holdsAHalf(const LooseWord& loose, std::uint64_t namePairs) {
    return (namePairs & loose.firstHalfPairs) == loose.firstHalfPairs ||
           (namePairs & loose.secondHalfPairs) == loose.secondHalfPairs;
}

std::int64_t looseScore(const LooseWord& loose, std::string_view name, std::uint32_t nameBag, std::uint64_t namePairs) {
    // A typo leaves at most one of the word's bytes out of the name and breaks
    // at most two of its adjacent pairs; an abbreviation leaves no byte out.
    // The bags tell most names apart without a walk.
    const std::uint32_t missing = loose.bag & ~nameBag;
    if ((missing & (missing - 1)) == 0 && atMostTwoBits(loose.pairs & ~namePairs) && holdsAHalf(loose, namePairs) &&
        typoMatch(loose, name))
        return 150;
    if (missing == 0 && abbreviationMatch(loose, name))
        return 60;
    return 0;
}

std::optional<std::int64_t> asPoints(std::int64_t score) { return score ? std::optional(score) : std::nullopt; }

} // namespace

std::optional<std::int64_t> wordPoints(std::string_view word, std::string_view name) {
    return asPoints(exactScore(word, name));
}

std::optional<std::int64_t> loosePoints(const LooseWord& loose, std::string_view name, std::uint32_t nameBag,
                                        std::uint64_t namePairs) {
    return asPoints(looseScore(loose, name, nameBag, namePairs));
}

std::optional<std::int64_t> loosePoints(std::string_view word, std::string_view name) {
    return loosePoints(LooseWord(word), name, byteBag(name), bytePairs(name));
}

namespace {

// The candidate tests of a block of 64 records, eight at a time, on
// processors with 256-bit integer vectors (asked once at run time; the
// plain loops above give the same masks everywhere else).
bool haveWideVectors() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}

__attribute__((target("avx2"))) std::uint64_t exactBlockWide(std::uint32_t wordBag, std::uint64_t wordPairs,
                                                             const std::uint32_t* bags, const std::uint64_t* pairs) {
    const __m256i bagWanted = _mm256_set1_epi32(int(wordBag));
    const __m256i pairsWanted = _mm256_set1_epi64x((long long)wordPairs);
    const __m256i zero = _mm256_setzero_si256();
    std::uint64_t mask = 0;
    for (int j = 0; j < 64; j += 8) {
        const __m256i bag = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bags + j));
        const unsigned bagBits = unsigned(
            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_andnot_si256(bag, bagWanted), zero))));
        unsigned pairBits = 0;
        for (int h = 0; h < 2; ++h) {
            const __m256i pair = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + j + 4 * h));
            pairBits |= unsigned(_mm256_movemask_pd(
                            _mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_andnot_si256(pair, pairsWanted), zero))))
                        << (4 * h);
        }
        mask |= std::uint64_t(bagBits & pairBits) << j;
    }
    return mask;
}

__attribute__((target("avx2"))) std::uint64_t looseBlockWide(const LooseWord& loose, const std::uint32_t* bags,
                                                             const std::uint64_t* pairs) {
    const __m256i bagWanted = _mm256_set1_epi32(int(loose.bag));
    const __m256i pairsWanted = _mm256_set1_epi64x((long long)loose.pairs);
    const __m256i firstHalf = _mm256_set1_epi64x((long long)loose.firstHalfPairs);
    const __m256i secondHalf = _mm256_set1_epi64x((long long)loose.secondHalfPairs);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i allOnes = _mm256_set1_epi32(-1);
    std::uint64_t mask = 0;
    for (int j = 0; j < 64; j += 8) {
        const __m256i bag = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bags + j));
        const __m256i missing = _mm256_andnot_si256(bag, bagWanted);
        const unsigned noneMissing =
            unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(missing, zero))));
        const unsigned atMostOneMissing = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(
            _mm256_cmpeq_epi32(_mm256_and_si256(missing, _mm256_add_epi32(missing, allOnes)), zero))));
        unsigned pairsFit = 0;
        for (int h = 0; h < 2; ++h) {
            const __m256i pair = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs + j + 4 * h));
            __m256i broken = _mm256_andnot_si256(pair, pairsWanted);
            broken = _mm256_and_si256(broken, _mm256_add_epi64(broken, allOnes));
            broken = _mm256_and_si256(broken, _mm256_add_epi64(broken, allOnes));
            const __m256i half = _mm256_or_si256(_mm256_cmpeq_epi64(_mm256_and_si256(pair, firstHalf), firstHalf),
                                                 _mm256_cmpeq_epi64(_mm256_and_si256(pair, secondHalf), secondHalf));
            const __m256i fits = _mm256_and_si256(_mm256_cmpeq_epi64(broken, zero), half);
            pairsFit |= unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(fits))) << (4 * h);
        }
        mask |= std::uint64_t(noneMissing | (atMostOneMissing & pairsFit)) << j;
    }
    return mask;
}

// What one pass over a range of records kept.
struct Slice {
    std::vector<Candidate> kept; // best first, equal scores by record index
    std::size_t matched = 0;
    std::size_t listed = 0; // size of the lazy list at the end, before the final cut
    bool stale = false;
};

class Scan {
public:
    Scan(const FileIndexTable& table, const FileIndexQuery& query, std::size_t limit, std::uint32_t now,
         const std::function<bool()>& superseded)
        : table(table), query(query), limit(limit), now(now), superseded(superseded) {
        allowed = query.extensions;
        for (const auto& kindName : query.kinds)
            if (auto found = kindExtensions().find(kindName); found != kindExtensions().end())
                allowed.insert(found->second.begin(), found->second.end());
        foldersOnly = query.kinds.contains("folder");
        appsOnly = query.kinds.contains("app");
        looseWords.reserve(query.words.size());
        for (const auto& word : query.words) {
            looseWords.emplace_back(word);
            exactBag |= looseWords.back().bag;
            exactPairs |= looseWords.back().pairs;
        }
        // Tables put together by hand may lack the columns; they are small.
        haveBags = table.foldBag.size() == table.count() && table.foldPairs.size() == table.count();
        // A fragment without "/" lies inside one name of the path, so it can be
        // looked for name by name up the parents, each folder's answer kept.
        byName = query.inside.size() <= 64 &&
                 std::none_of(query.inside.begin(), query.inside.end(),
                              [](const std::string& fragment) { return fragment.find('/') != std::string::npos; });
        if (byName)
            allFragments =
                query.inside.size() == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << query.inside.size()) - 1;
    }

    // One pass over [begin, end). `loose` picks the second pass's matching;
    // `skip` holds the records that are candidates already.
    Slice pass(std::size_t begin, std::size_t end, bool loose, const std::unordered_set<std::int32_t>& skip) const {
        Slice slice;
        TopList top(limit);
        // "in:" is decided per containing folder, once, while scanning: deciding
        // it after the cut to the limit would lose matches that lie further down.
        InsideMemo insideMemo;
        // Pass borders are multiples of the check interval, so each check falls
        // at the start of a block.
        std::uint64_t next = begin < end ? candidatesOf(begin, end, loose) : 0;
        prefetchColumns(begin, next);
        for (std::size_t block = begin; block < end; block += 64) {
            if (block % checkEvery == 0 && superseded && superseded()) {
                slice.stale = true;
                return slice;
            }
            std::uint64_t candidates = next;
            if (haveBags)
                for (auto c = candidates; c; c &= c - 1)
                    __builtin_prefetch(table.folded.data() + table.foldStart[block + std::size_t(std::countr_zero(c))]);
            if (block + 64 < end) {
                next = candidatesOf(block + 64, end, loose);
                prefetchColumns(block + 64, next);
            }
            while (candidates) {
                consider(block + std::size_t(std::countr_zero(candidates)), loose, skip, insideMemo, slice, top);
                candidates &= candidates - 1;
            }
        }
        slice.listed = top.items.size();
        top.sortDescending();
        if (top.items.size() > limit)
            top.items.resize(limit);
        slice.kept = std::move(top.items);
        return slice;
    }

private:
    // Blocks of 64 records: the key columns alone say which records of a
    // block can match at all, in a loop without branches, and only those
    // are read further.
    std::uint64_t candidatesOf(std::size_t block, std::size_t end, bool loose) const {
        const std::size_t size = std::min<std::size_t>(64, end - block);
        if (!haveBags)
            return size == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << size) - 1;
        return loose ? looseCandidates(block, size) : exactCandidates(block, size);
    }

    // The few candidates of a block lie far apart in every column, so
    // each read of theirs would wait for memory: their columns are asked
    // for one block ahead, and their names as their block begins.
    void prefetchColumns(std::size_t block, std::uint64_t candidates) const {
        if (!haveBags)
            return;
        for (; candidates; candidates &= candidates - 1) {
            const std::size_t m = block + std::size_t(std::countr_zero(candidates));
            __builtin_prefetch(table.kind.data() + m);
            __builtin_prefetch(table.parent.data() + m);
            __builtin_prefetch(table.foldStart.data() + m);
            __builtin_prefetch(table.foldLength.data() + m);
            __builtin_prefetch(table.modified.data() + m);
        }
    }

    // Every word must occur, so a name without all their byte classes and
    // pairs cannot match exactly: most names fail here unread.
    std::uint64_t exactCandidates(std::size_t first, std::size_t size) const {
        const std::uint32_t* bags = table.foldBag.data() + first;
        const std::uint64_t* pairs = table.foldPairs.data() + first;
        if (size == 64 && haveWideVectors())
            return exactBlockWide(exactBag, exactPairs, bags, pairs);
        std::uint64_t candidates = 0;
        for (std::size_t j = 0; j < size; ++j)
            candidates |= std::uint64_t(((exactBag & ~bags[j]) | (exactPairs & ~pairs[j])) == 0) << j;
        return candidates;
    }

    // What looseScore asks of the bags before it reads a name: no more than
    // one of a word's byte classes missing, and then no more than two of its
    // pairs and every pair of one half of it there; an abbreviation misses none.
    std::uint64_t looseCandidates(std::size_t first, std::size_t size) const {
        const std::uint32_t* bags = table.foldBag.data() + first;
        const std::uint64_t* pairs = table.foldPairs.data() + first;
        std::uint64_t candidates = size == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << size) - 1;
        for (const auto& loose : looseWords) {
            if (size == 64 && haveWideVectors()) {
                candidates &= looseBlockWide(loose, bags, pairs);
                continue;
            }
            std::uint64_t kept = 0;
            for (std::size_t j = 0; j < size; ++j) {
                const std::uint32_t missing = loose.bag & ~bags[j];
                std::uint64_t broken = loose.pairs & ~pairs[j];
                broken &= broken - 1;
                broken &= broken - 1;
                kept |= std::uint64_t(missing == 0 ||
                                      ((missing & (missing - 1)) == 0 && broken == 0 && holdsAHalf(loose, pairs[j])))
                        << j;
            }
            candidates &= kept;
        }
        return candidates;
    }

    bool passesFilters(std::size_t m) const {
        std::uint8_t value = table.kind[m];
        if ((value & FileKind::removedBit) || table.parent[m] < 0)
            return false;
        if (foldersOnly && value != FileKind::folder)
            return false;
        std::string_view name = table.foldedName(m);
        if (appsOnly && !hasSuffix(name, ".app"))
            return false;
        if (allowed.empty())
            return true;
        auto dot = name.rfind('.');
        return dot != std::string_view::npos && allowed.contains(name.substr(dot + 1));
    }

    // Per folder, which "in:" fragments its path holds (bit i: fragment i);
    // records of one folder lie together, so the last answer is kept apart.
    struct InsideMemo {
        std::unordered_map<std::int32_t, std::uint64_t> found;
        std::int32_t lastFolder = -1;
        bool lastVerdict = false;
    };

    bool passesInside(std::size_t record, InsideMemo& memo) const {
        if (query.inside.empty())
            return true;
        auto folder = table.parent[record];
        if (folder == memo.lastFolder)
            return memo.lastVerdict;
        bool inside = byName ? (fragmentsInPath(folder, memo.found) == allFragments) : pathHoldsAll(folder);
        memo.lastFolder = folder;
        memo.lastVerdict = inside;
        return inside;
    }

    // Offers record `m` to the list when it passes the filters, every word and "in:".
    void consider(std::size_t m, bool loose, const std::unordered_set<std::int32_t>& skip, InsideMemo& insideMemo,
                  Slice& slice, TopList& top) const {
        if (!passesFilters(m))
            return;
        std::string_view name = table.foldedName(m);
        const std::uint32_t nameBag = !loose ? 0 : haveBags ? table.foldBag[m] : byteBag(name);
        const std::uint64_t namePairs = !loose ? 0 : haveBags ? table.foldPairs[m] : bytePairs(name);
        std::int64_t points = 0;
        for (std::size_t w = 0; w < query.words.size(); ++w) {
            std::int64_t wordScore =
                loose ? looseScore(looseWords[w], name, nameBag, namePairs) : exactScore(query.words[w], name);
            if (wordScore == 0)
                return;
            points += wordScore;
        }
        // The records to skip are the few exact candidates: asked after the
        // words, so nearly no record pays for the lookup.
        if ((loose && skip.contains(std::int32_t(m))) || !passesInside(m, insideMemo))
            return;
        ++slice.matched;
        top.offer(points + basePoints(name.size(), table.kind[m], table.modified[m], now), std::int32_t(m));
    }

    // The folded path as one string: for fragments that span names.
    bool pathHoldsAll(std::int32_t folder) const {
        std::string folderPath = foldName(table.path(folder));
        return std::all_of(query.inside.begin(), query.inside.end(),
                           [&](const std::string& fragment) { return folderPath.find(fragment) != std::string::npos; });
    }

    // Folding works byte class by byte class and "/" never joins with its
    // neighbours, so the folded path is the folded names joined by "/" and a
    // fragment without "/" is in it exactly when it is in one of the names.
    std::uint64_t fragmentsInPath(std::int32_t folder, std::unordered_map<std::int32_t, std::uint64_t>& found) const {
        std::vector<std::int32_t> chain;
        std::uint64_t above = 0;
        for (std::int32_t at = folder; at >= 0 && std::size_t(at) < table.count(); at = table.parent[std::size_t(at)]) {
            if (auto known = found.find(at); known != found.end()) {
                above = known->second;
                break;
            }
            chain.push_back(at);
            if (table.parent[std::size_t(at)] >= at)
                break; // never loops, even on a table that breaks the invariant
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            std::string_view name = table.foldedName(std::size_t(*it));
            for (std::size_t i = 0; i < query.inside.size(); ++i)
                if (!(above >> i & 1) && find(name, query.inside[i]) != std::string_view::npos)
                    above |= std::uint64_t(1) << i;
            found.emplace(*it, above);
        }
        return above;
    }

    const FileIndexTable& table;
    const FileIndexQuery& query;
    std::size_t limit;
    std::uint32_t now;
    const std::function<bool()>& superseded;
    std::set<std::string, std::less<>> allowed;
    bool foldersOnly = false;
    bool appsOnly = false;
    std::vector<LooseWord> looseWords;
    std::uint32_t exactBag = 0;
    std::uint64_t exactPairs = 0;
    bool haveBags = false;
    bool byName = false;
    std::uint64_t allFragments = 0;
};

// Below this many records one thread is quick enough; above it the scan is
// split over the cores and merged, which gives the same order as one pass.
constexpr std::size_t parallelFrom = 131072;

std::vector<Slice> runPass(const Scan& scan, std::size_t count, std::size_t limit, bool loose,
                           const std::unordered_set<std::int32_t>& skip) {
    const std::size_t threads = FileIndexTable::workerCount();
    // The fewer-than-eight rule needs the plain lazy list when the limit is small.
    if (count < parallelFrom || limit < 8 || threads == 1)
        return {scan.pass(0, count, loose, skip)};
    // Matches are not spread evenly over the table, so halves would leave one
    // core waiting for the other: the threads take chunks of the check
    // interval in turn, and the chunks' lists are merged in table order.
    // The chunks are scanned on new threads while the caller waits: threads
    // kept from pass to pass were woken on the caller's core and took turns
    // there on a busy machine, whereas new threads are spread over the cores.
    // Chunk borders on multiples of the check interval keep the superseded
    // checks at the same records as a single pass.
    const std::size_t chunks = (count + checkEvery - 1) / checkEvery;
    std::vector<Slice> slices(chunks);
    std::atomic<std::size_t> nextChunk{0};
    auto work = [&] {
        for (std::size_t c = nextChunk++; c < chunks; c = nextChunk++)
            slices[c] = scan.pass(c * checkEvery, std::min(count, (c + 1) * checkEvery), loose, skip);
    };
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t)
        workers.emplace_back(work);
    for (auto& worker : workers)
        worker.join();
    return slices;
}

} // namespace

std::optional<std::vector<FileIndexHit>> run(const FileIndexTable& table, const FileIndexQuery& query,
                                             std::size_t limit, std::uint32_t now,
                                             const std::function<bool()>& superseded) {
    auto stale = [&] { return superseded && superseded(); };
    const Scan scan(table, query, limit, now, superseded);
    const std::size_t count = table.count();

    std::vector<Candidate> candidates;
    std::size_t listed = 0;
    auto gather = [&](std::vector<Slice> slices) {
        for (auto& slice : slices) {
            if (slice.stale)
                return false;
            // Split passes only run with a limit of at least 8, where "fewer
            // than eight on the list" and "fewer than eight matches" agree.
            listed += slices.size() == 1 ? slice.listed : slice.matched;
            candidates.insert(candidates.end(), slice.kept.begin(), slice.kept.end());
        }
        return true;
    };

    if (!gather(runPass(scan, count, limit, false, {})))
        return std::nullopt;
    const std::size_t firstPassListed = listed;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    if (candidates.size() > limit)
        candidates.resize(limit);

    bool looseWorthIt =
        firstPassListed < 8 && !query.words.empty() &&
        std::all_of(query.words.begin(), query.words.end(), [](const auto& w) { return w.size() >= 3; });
    if (looseWorthIt) {
        if (stale())
            return std::nullopt;
        std::unordered_set<std::int32_t> already;
        for (const auto& candidate : candidates)
            already.insert(candidate.record);
        if (!gather(runPass(scan, count, limit, true, already)))
            return std::nullopt;
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    }
    if (stale())
        return std::nullopt;

    std::vector<FileIndexHit> hits;
    for (const auto& candidate : candidates) {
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
