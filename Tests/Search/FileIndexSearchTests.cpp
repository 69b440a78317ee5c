/*
 * Checks searches over in-memory tables, from the query text to the ranked hits. Query text is
 * split into folded words and filters; a name's score is the sum of its word points plus base
 * points for length, kind and age; a loose pass joins in when the exact one finds fewer than
 * eight. The first tests pin worked scores and small rankings. The later ones apply the plain
 * rules record by record and require the search to give the same answer, with fixed random seeds
 * so that a failure repeats.
 */
#include "Search/FileIndexCache.h"
#include "Search/FileIndexSearch.h"
#include "Search/NameFolding.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace harbex;

namespace {

// Passed to the searches as the current time, so recency points depend on the table alone and not
// on the day the tests run. lastYear lies 400 days back, where a record earns nothing for its age.
constexpr std::uint32_t now = 1800000000;
constexpr std::uint32_t hoursAgo(int h) { return now - std::uint32_t(h) * 3600; }
constexpr std::uint32_t lastYear = now - 400 * 86400;

// A small index: "/" with folders, each name added with its kind and time.
class SearchTable {
public:
    // The root becomes record 0, which is why the reference scans below start at record 1: a root
    // is never a hit.
    SearchTable() { root = table.appendRoot("/"); }
    // A parent of -2 stands for the root made by the constructor. It cannot be -1, because append
    // takes that for a record without a parent.
    std::int32_t add(const std::string& name, std::uint8_t kind = FileKind::file, std::uint32_t modified = lastYear,
                     std::int32_t parent = -2) {
        return table.append(name, parent == -2 ? root : parent, kind, modified);
    }
    std::vector<std::string> names(const std::string& text, std::size_t limit = 20) const {
        std::vector<std::string> result;
        // No stop callback is passed here, so the result is dereferenced without a check, unlike
        // in the test of the superseded scan.
        auto hits = FileIndexSearch::run(table, FileIndexQuery(text), limit, now);
        for (const auto& hit : *hits)
            result.push_back(hit.name);
        return result;
    }
    FileIndexTable table;
    std::int32_t root;
};

} // namespace

TEST(FileIndexQuery, ParsesWordsAndFilters) {
    // The value of ext: is split at the comma, loses its leading dot and is folded, so ".PNG,jpg"
    // gives png and jpg. The last ext: has no value and adds nothing. Only the word outside the
    // filters ends up in words.
    FileIndexQuery query("  Résumé ext:.PNG,jpg kind:Image in:Downloads ext: ");
    EXPECT_EQ(query.words, (std::vector<std::string>{"resume"}));
    EXPECT_EQ(query.extensions, (std::set<std::string, std::less<>>{"png", "jpg"}));
    EXPECT_EQ(query.kinds, (std::set<std::string, std::less<>>{"image"}));
    EXPECT_EQ(query.inside, (std::vector<std::string>{"downloads"}));
    // A folder filter alone counts as an empty query, although kind:app alone does list records
    // further down.
    EXPECT_TRUE(FileIndexQuery("in:Downloads").isEmpty());
    EXPECT_TRUE(FileIndexQuery("   ").isEmpty());
}

TEST(FileIndexScoring, PointsTable) {
    struct Case {
        std::string word, name;
        std::optional<std::int64_t> points;
    };
    // The whole name gives 1000, its beginning 600, a place right after a separator 400 and any
    // other place 200. An empty word follows the same rules: it equals the empty name and begins
    // every other one.
    const std::vector<Case> exact = {
        {"notes", "notes", 1000},
        {"notes", "notes.txt", 600},
        {"notes", "meeting notes", 400},
        {"notes", "x(notes", 400},
        {"notes", "x-notes", 400},
        {"notes", "x.notes", 400},
        {"notes", "x[notes", 400},
        {"notes", "x_notes", 400},
        {"notes", "footnotes", 200},
        {"notes", "note", std::nullopt},
        {"", "", 1000},
        {"", "a", 600},
    };
    for (const auto& c : exact)
        EXPECT_EQ(FileIndexSearch::wordPoints(c.word, c.name), c.points) << c.word << " in " << c.name;

    // An abbreviation must fit in twice the word's length. For "cfg" that is six bytes, "config",
    // which holds c, f and g in order. For "cjs" the j is the eighth byte of the name, past the
    // six, so nothing matches.
    const std::vector<Case> loose = {
        {"raport", "report.pdf", 150},          // one substituted byte
        {"reprt", "report.pdf", 150},           // one missing byte
        {"repoort", "report.pdf", 150},         // one extra byte
        {"rpeort", "report.pdf", std::nullopt}, // a swapped pair is two edits
        {"cfg", "config.json", 60},             // abbreviation within twice the word's length
        {"cjs", "config.json", std::nullopt},
        {"abc", "", std::nullopt},
    };
    for (const auto& c : loose)
        EXPECT_EQ(FileIndexSearch::loosePoints(c.word, c.name), c.points) << c.word << " in " << c.name;

    // Length gives 60 minus the name's bytes, never below zero: 9 bytes give 51, 70 give 0. A
    // folder adds 40 and a package 150. Age adds 120 at two hours, 80 at three days and 40 at ten.
    // A time later than now counts as fresh; the times are unsigned, so a plain subtraction would
    // wrap to a huge age.
    EXPECT_EQ(FileIndexSearch::basePoints(9, FileKind::file, hoursAgo(2), now), 51 + 120);
    EXPECT_EQ(FileIndexSearch::basePoints(13, FileKind::folder, lastYear, now), 47 + 40);
    EXPECT_EQ(FileIndexSearch::basePoints(8, FileKind::package, now + 50, now), 52 + 150 + 120);
    EXPECT_EQ(FileIndexSearch::basePoints(70, FileKind::file, now - 3 * 86400, now), 80);
    EXPECT_EQ(FileIndexSearch::basePoints(70, FileKind::file, now - 10 * 86400, now), 40);
    EXPECT_EQ(FileIndexSearch::basePoints(60, FileKind::file, lastYear, now), 0);
}

TEST(FileIndexScoring, ExampleScoresRankBestFirst) {
    SearchTable s;
    s.add("Meeting Notes", FileKind::folder, lastYear);
    s.add("Notes.txt", FileKind::file, hoursAgo(2));
    // "Notes.txt" gets 600 + 51 + 120 = 771, and "Meeting Notes" gets 400 + 47 + 40 = 487. The
    // folder's 40 points do not make up for matching later in the name and being old.
    auto hits = *FileIndexSearch::run(s.table, FileIndexQuery("notes"), 10, now);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].name, "Notes.txt"); // 771
    EXPECT_EQ(hits[0].path, "/Notes.txt");
    EXPECT_FALSE(hits[0].isFolder);
    EXPECT_EQ(hits[1].name, "Meeting Notes"); // 487
    EXPECT_TRUE(hits[1].isFolder);
    EXPECT_EQ(hits[1].modified, Date(double(lastYear)));
}

TEST(FileIndexScoring, FiltersAndKinds) {
    SearchTable s;
    auto projects = s.add("Projects", FileKind::folder);
    s.add("Projects.app", FileKind::package);
    s.add("projects.pdf");
    s.add("Maps.app", FileKind::package, hoursAgo(1));
    s.add("Long Name Application.app", FileKind::package);
    s.add("photo.PNG");
    s.add("scan.pdf", FileKind::file, lastYear, projects);
    auto removed = s.add("projects-old.pdf");
    s.table.markRemoved(removed);

    EXPECT_EQ(s.names("kind:folder Projects"), (std::vector<std::string>{"Projects"}));
    // Without a word, base points alone decide: Maps.app 52 + 150 + 120 = 322, Projects.app 48 +
    // 150 = 198, and the 25-byte name 35 + 150 = 185.
    EXPECT_EQ(s.names("kind:app"), (std::vector<std::string>{"Maps.app", "Projects.app", "Long Name Application.app"}));
    EXPECT_EQ(s.names("ext:pdf"), s.names("kind:pdf"));
    EXPECT_EQ(s.names("ext:pdf"), (std::vector<std::string>{"scan.pdf", "projects.pdf"}));
    EXPECT_EQ(s.names("kind:image"), (std::vector<std::string>{"photo.PNG"}));
    EXPECT_TRUE(FileIndexQuery("ext:").isEmpty()) << "ext: without a value adds nothing";
    EXPECT_EQ(s.names("ext:, report"), s.names("report"));
    EXPECT_EQ(s.names("kind:nothing").size(), 7u)
        << "an unknown kind filters nothing; roots and removed records never show";
    // The filter looks at the folder a record lies in, not at its own name: projects.pdf is left
    // out because it lies directly in "/".
    EXPECT_EQ(s.names("in:projects pdf"), (std::vector<std::string>{"scan.pdf"}));
}

TEST(FileIndexScoring, LoosePassOnlyWhenFewExactHits) {
    SearchTable s;
    s.add("report.pdf");
    s.add("config.json");
    s.add("zz");
    EXPECT_EQ(s.names("raport"), (std::vector<std::string>{"report.pdf"}));
    EXPECT_EQ(s.names("cfg"), (std::vector<std::string>{"config.json"}));
    EXPECT_TRUE(s.names("rpeort").empty());
    // By the abbreviation rule "cf" would fit config.json, whose f is the fourth byte of a
    // four-byte window. The empty result therefore shows that the loose pass did not run.
    EXPECT_TRUE(s.names("cf").empty()) << "a word of two bytes gets no second pass";

    // These eight names all begin with "cfg", which is just enough exact hits to keep the loose
    // pass from running. With seven, config.json would come back as an abbreviation.
    for (int i = 0; i < 8; ++i)
        s.add("cfg" + std::to_string(i));
    auto hits = s.names("cfg");
    EXPECT_EQ(hits.size(), 8u);
    EXPECT_EQ(std::count(hits.begin(), hits.end(), "config.json"), 0) << "eight exact hits skip the loose pass";
}

TEST(FileIndexScoring, EqualScoresKeepTheLowestRecords) {
    SearchTable s;
    std::vector<std::string> expected;
    for (int i = 0; i < 50; ++i) {
        // Counting from 100 keeps every name at seven bytes. With the same kind and time as well,
        // all fifty scores are equal and only the record number can decide which twenty stay.
        std::string name = "file" + std::to_string(100 + i);
        s.add(name);
        if (i < 20)
            expected.push_back(name);
    }
    EXPECT_EQ(s.names("file", 20), expected);
}

TEST(FileIndexScoring, InsideFilterFindsMatchesBeyondTheLimit) {
    SearchTable s;
    // Many better-scoring matches elsewhere, and one in Downloads that scores lowest.
    for (int i = 0; i < 100; ++i)
        s.add("report" + std::to_string(i) + ".pdf", FileKind::file, hoursAgo(1));
    auto downloads = s.add("Downloads", FileKind::folder);
    s.add("the quarterly report, final version, really final this time.pdf", FileKind::file, lastYear, downloads);
    // The file in Downloads scores 400, since its 63-byte name earns no length points, while
    // report0.pdf scores 600 + 49 + 120 = 769. Cutting to five hits before applying the folder
    // filter would lose the only right answer.
    auto hits = *FileIndexSearch::run(s.table, FileIndexQuery("in:Downloads report"), 5, now);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].path, "/Downloads/the quarterly report, final version, really final this time.pdf");
}

TEST(FileIndexScoring, SupersededScanStopsAndGivesNothing) {
    SearchTable s;
    // The callback is asked once per 65,536 records, so the table must be larger than that: a
    // smaller one would finish after the first question and never be told to stop.
    for (int i = 0; i < 70000; ++i)
        s.add("n" + std::to_string(i));
    int asked = 0;
    auto result = FileIndexSearch::run(s.table, FileIndexQuery("n1"), 10, now, [&] { return ++asked > 1; });
    EXPECT_FALSE(result);
    EXPECT_EQ(asked, 2) << "asked at record 0 and stopped at record 65,536";
}

TEST(FileIndexScoring, SplitScanOfALargeIndexGivesTheSingleScanOrder) {
    // Large enough to be split over threads; scores repeat so that ties cross
    // the chunk borders.
    SearchTable s;
    for (int i = 0; i < 200000; ++i) {
        // Record numbers are one higher than i because of the root. Of the three full matches, i =
        // 150000 has age zero and scores 1000 + 55 + 120 = 1175, so the best hit is neither the
        // first nor the last of them.
        bool best = i == 199998 || i == 100001 || i == 150000; // the best matches lie in later chunks
        s.add(best ? std::string("alpha") : (i % 7 == 0 ? "alpha " : "beta ") + std::to_string(i % 13), FileKind::file,
              now - std::uint32_t(i % 5) * 86400 * 3);
    }
    struct Ranked {
        std::int64_t score;
        std::size_t record;
    };
    std::vector<Ranked> expected;
    for (std::size_t m = 1; m < s.table.count(); ++m) {
        auto name = s.table.foldedName(m);
        auto points = FileIndexSearch::wordPoints("alpha", name);
        if (points)
            expected.push_back(
                {*points + FileIndexSearch::basePoints(name.size(), s.table.kind[m], s.table.modified[m], now), m});
    }
    // Only scores are compared, and the stable sort leaves ties in record order. That is the tie
    // rule the split scan has to keep when it merges its chunks.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Ranked& a, const Ranked& b) { return a.score > b.score; });
    expected.resize(50);

    auto hits = FileIndexSearch::run(s.table, FileIndexQuery("alpha"), 50, now);
    ASSERT_TRUE(hits);
    ASSERT_EQ(hits->size(), 50u);
    for (std::size_t i = 0; i < 50; ++i)
        EXPECT_EQ((*hits)[i].path, s.table.path(std::int32_t(expected[i].record))) << i;
    EXPECT_EQ((*hits)[0].name, "alpha");
}

namespace {

// The loose rules as written, one window at a time: the reference that the
// fast matcher must agree with byte for byte.
bool plainTypoMatch(std::string_view word, std::string_view name) {
    // Words under five bytes get no typo rule. The name may be one byte shorter than the word,
    // which then has one byte too many.
    const std::size_t length = word.size();
    if (length < 5 || name.size() + 1 < length)
        return false;
    for (std::size_t k = 0; k + length <= name.size() + 1; ++k) {
        // The three window sizes stand for the three edits: one byte shorter when the word has an
        // extra byte, equal for a substituted one, one longer when the word lacks a byte. Near the
        // end of the name the longer windows no longer fit and are skipped.
        for (std::size_t window : {length - 1, length, length + 1}) {
            if (k + window > name.size())
                continue;
            std::string_view part = name.substr(k, window);
            std::size_t i = 0, j = 0;
            while (i < length && j < window && word[i] == part[j]) {
                ++i;
                ++j;
            }
            // Word and window differ by at most one byte in length, so when either runs out
            // without a mismatch, at most one edit is left.
            if (i == length || j == window)
                return true;
            // Past the first mismatch one byte is skipped on the longer side, or on both when the
            // lengths are equal, and the rest must be identical. "raport" against "report" skips a
            // and e, then compares "port" with "port". "reprt" against "report" skips only the o
            // and compares "rt" with "rt".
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

bool plainAbbreviationMatch(std::string_view word, std::string_view name) {
    if (word.empty() || name.empty())
        return false;
    for (std::size_t start = 0; start < name.size(); ++start) {
        if (name[start] != word[0])
            continue;
        // The window counts the starting byte. Taking the first fitting byte for each letter is
        // enough within one window, but each start has to be tried: "cfg" in "cab config" fails
        // from the first c and succeeds from the second.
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

std::optional<std::int64_t> plainLoosePoints(std::string_view word, std::string_view name) {
    // The typo rule goes first because it is worth more: a name that fits both rules gets 150, not
    // 60.
    if (plainTypoMatch(word, name))
        return 150;
    if (plainAbbreviationMatch(word, name))
        return 60;
    return std::nullopt;
}

} // namespace

TEST(FileIndexScoring, LooseMatchingAgreesWithThePlainRules) {
    // A small alphabet makes near misses common; lengths cross the typo rule's
    // five-byte floor and the 64-byte reach of the one-walk matcher.
    std::mt19937 random(7);
    // Bytes are drawn one at a time, so the two bytes of é also turn up alone or swapped. The
    // matchers compare bytes and must agree on such text too.
    const std::string alphabet = "abcde. _\xc3\xa9";
    auto text = [&](std::size_t length) {
        std::string out;
        for (std::size_t i = 0; i < length; ++i)
            out += alphabet[random() % alphabet.size()];
        return out;
    };
    std::size_t typos = 0, abbreviations = 0;
    for (int round = 0; round < 100000; ++round) {
        std::size_t wordLength = 3 + random() % (round % 50 == 0 ? 80 : 7);
        std::string word = text(wordLength);
        std::string name;
        if (random() % 2) {
            // The word with up to two edits, inside a longer name.
            name = text(random() % 6) + word + text(random() % 6);
            // The name holds at least the three bytes of the shortest word, so even after one
            // erasure it is not empty and the remainder by its size stays defined.
            for (std::size_t edits = random() % 3; edits > 0; --edits) {
                std::size_t at = random() % name.size();
                switch (random() % 3) {
                case 0: name[at] = alphabet[random() % alphabet.size()]; break;
                case 1: name.erase(at, 1); break;
                default: name.insert(at, 1, alphabet[random() % alphabet.size()]); break;
                }
            }
        } else {
            name = text(random() % 24);
        }
        auto expected = plainLoosePoints(word, name);
        typos += expected == 150;
        abbreviations += expected == 60;
        ASSERT_EQ(FileIndexSearch::loosePoints(word, name), expected) << '"' << word << "\" in \"" << name << '"';
        // The second form takes a prepared word and the name's byte bag and pairs. It must give
        // the same points, or a shortcut built on them would drop real matches.
        FileIndexSearch::LooseWord loose(word);
        ASSERT_EQ(
            FileIndexSearch::loosePoints(loose, name, FileIndexSearch::byteBag(name), FileIndexSearch::bytePairs(name)),
            expected);
    }
    // Agreement would mean little if nearly every round expected no match, so a minimum number of
    // both kinds is required.
    EXPECT_GT(typos, 5000u);
    EXPECT_GT(abbreviations, 500u);
}

TEST(FileIndexScoring, InsideFilterAgreesWithTheFoldedFolderPath) {
    SearchTable s;
    // Nested folders whose names fold (case, width, accents), and fragments
    // that lie in one name, span names or repeat along the path.
    // A second root whose name is a whole path.
    std::vector<std::int32_t> folders = {s.root, s.table.appendRoot("/Volumes/Project Disk")};
    const std::vector<std::string> folderNames = {
        "Projects", "ＰＲＯＪＥＣＴ", "Re\xcc\x81sume\xcc\x81", "archive", "a", "b", "Dow nloads", "proj", "ects"};
    std::mt19937 random(11);
    for (int i = 0; i < 400; ++i) {
        auto parent = folders[random() % folders.size()];
        // Each new folder can become the parent of later ones, so paths grow deep and the same
        // names repeat along them.
        folders.push_back(s.add(folderNames[random() % folderNames.size()], FileKind::folder, lastYear, parent));
        s.add("notes " + std::to_string(i) + ".txt", FileKind::file, lastYear - std::uint32_t(i), folders.back());
        s.add("notes " + std::to_string(i) + ".md", FileKind::file, lastYear, parent);
    }
    for (const std::string fragments :
         {"in:project", "in:résumé", "in:a/b", "in:projects/a", "in:a in:b", "in:proj in:ects", "in:/",
          "in:DOW in:nloads in:ar", "in:disk", "in:volumes/project", "in:", "in:nothing-here"}) {
        FileIndexQuery query(fragments + " notes");
        std::vector<std::string> expected;
        for (std::size_t m = 1; m < s.table.count(); ++m) {
            // This skip also keeps the second root away from the lines below, which look up the
            // parent's path: a root has no parent record.
            if (!FileIndexSearch::wordPoints("notes", s.table.foldedName(m)))
                continue;
            std::string folderPath = foldName(s.table.path(s.table.parent[m]));
            // Every fragment must occur somewhere in the one folded path, in any order, and may
            // reach across a slash as "a/b" does.
            if (std::all_of(query.inside.begin(), query.inside.end(), [&](const std::string& fragment) {
                    return folderPath.find(fragment) != std::string::npos;
                }))
                expected.push_back(s.table.path(std::int32_t(m)));
        }
        auto hits = *FileIndexSearch::run(s.table, query, 2000, now);
        std::vector<std::string> found;
        for (const auto& hit : hits)
            found.push_back(hit.path);
        // Only the set of hits is compared here, not their ranking. At most 800 notes exist, so
        // the limit of 2000 cuts nothing off.
        std::sort(expected.begin(), expected.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, expected) << fragments;
        if (fragments == "in:project" || fragments == "in:disk") {
            EXPECT_GT(found.size(), 100u) << fragments;
        }
    }
}

TEST(FileIndexScoring, ByteClassColumnsFollowCompactionAndTheCacheFile) {
    // The columns are derived, never saved: a stale one would hide matches.
    SearchTable s;
    auto folder = s.add("Reports", FileKind::folder);
    for (int i = 0; i < 300; ++i) {
        auto record = s.add((i % 3 ? "report " : "Résumé draft ") + std::to_string(i) + ".pdf", FileKind::file,
                            lastYear, i % 2 ? folder : s.root);
        if (i % 4 == 0)
            s.table.markRemoved(record);
    }
    const std::vector<std::string> queries = {"report", "raport", "resume", "rsm", "in:reports draft", "drft 1"};
    auto answers = [&](const FileIndexTable& table) {
        std::vector<std::vector<FileIndexHit>> all;
        for (const auto& text : queries)
            all.push_back(*FileIndexSearch::run(table, FileIndexQuery(text), 500, now));
        return all;
    };
    auto columnsMatchPool = [](const FileIndexTable& table) {
        // The sizes are compared first because the loop reads both columns up to the table's
        // record count.
        if (table.foldBag.size() != table.count() || table.foldPairs.size() != table.count())
            return false;
        for (std::size_t i = 0; i < table.count(); ++i)
            if (table.foldBag[i] != FileIndexTable::bagOf(table.foldedName(i)) ||
                table.foldPairs[i] != FileIndexTable::pairsOf(table.foldedName(i)))
                return false;
        return true;
    };
    const auto before = answers(s.table);
    EXPECT_FALSE(before[0].empty());
    EXPECT_FALSE(before[1].empty());

    // Equal scores are ranked by record number, so getting the same answers afterwards also shows
    // that compacting keeps the remaining records in their relative order.
    s.table.compact();
    EXPECT_TRUE(columnsMatchPool(s.table));
    EXPECT_EQ(answers(s.table), before);

    const std::vector<std::string> roots = {"/"};
    auto loaded = FileIndexCache::decode(FileIndexCache::encode(s.table, roots, 1), roots);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(columnsMatchPool(loaded->table));
    EXPECT_EQ(answers(loaded->table), before);
}

// The whole search, split over threads with every shortcut of the scan,
// against the rules applied record by record: an exact pass, and when it
// finds fewer than eight, a loose pass over the rest, then one ranking.
TEST(FileIndexScoring, LooseQueriesOverALargeIndexGiveWhatThePlainRulesGive) {
    const std::vector<std::string> words = {"report", "quarterly", "budget",  "notes",   "draft", "annual",
                                            "final",  "résumé",    "invoice", "roadmap", "sprt",  "rpt"};
    std::mt19937 random(11);
    SearchTable s;
    for (int i = 0; i < 140000; ++i) {
        std::string name = words[random() % words.size()];
        // Some names carry a typo, some a second word; most are noise.
        if (random() % 4 == 0)
            name[random() % name.size()] = "aeiorpt"[random() % 7];
        if (random() % 2)
            name += (random() % 2 ? " " : "_") + words[random() % words.size()];
        if (random() % 3)
            name = "x" + std::to_string(random() % 100000) + "-" + name.substr(0, random() % name.size());
        s.add(name + "." + std::to_string(i % 17), i % 9 == 0 ? FileKind::folder : FileKind::file,
              now - std::uint32_t(random() % 40) * 86400);
    }
    const auto& t = s.table;
    const std::size_t limit = 40;

    int loosePasses = 0;
    for (const std::string text :
         {"raport", "quartrly", "anual budgt", "rprt", "buget notes", "résume", "invioce", "zzzzz"}) {
        const FileIndexQuery query(text);
        struct Ranked {
            std::int64_t score;
            std::size_t record;
        };
        auto byScore = [](const Ranked& a, const Ranked& b) { return a.score > b.score; };
        // One pass over all records but the root: each word must match, and the points of the
        // words are added up. A missing word counts as 0, which has no effect because the record
        // is then dropped. The loose pass is given the exact hits to skip, so no record is listed
        // twice.
        auto passOver = [&](bool loose, const std::vector<Ranked>& skip) {
            std::vector<Ranked> found;
            for (std::size_t m = 1; m < t.count(); ++m) {
                auto name = t.foldedName(m);
                std::int64_t points = 0;
                bool all = true;
                for (const auto& word : query.words) {
                    auto p = loose ? FileIndexSearch::loosePoints(word, name) : FileIndexSearch::wordPoints(word, name);
                    all = all && p;
                    points += p.value_or(0);
                }
                bool skipped = std::any_of(skip.begin(), skip.end(), [&](const Ranked& r) { return r.record == m; });
                if (all && !skipped)
                    found.push_back(
                        {points + FileIndexSearch::basePoints(name.size(), t.kind[m], t.modified[m], now), m});
            }
            std::stable_sort(found.begin(), found.end(), byScore);
            return found;
        };
        auto expected = passOver(false, {});
        if (expected.size() < 8) {
            ++loosePasses;
            auto loose = passOver(true, expected);
            // The exact hits stand first when the stable sort runs, so on equal scores they stay
            // ahead of loose ones whatever their record numbers.
            expected.insert(expected.end(), loose.begin(), loose.end());
            std::stable_sort(expected.begin(), expected.end(), byScore);
        }
        if (expected.size() > limit)
            expected.resize(limit);

        auto hits = FileIndexSearch::run(t, query, limit, now);
        ASSERT_TRUE(hits);
        std::vector<std::string> got, want;
        for (const auto& hit : *hits)
            got.push_back(hit.path);
        for (const auto& ranked : expected)
            want.push_back(t.path(std::int32_t(ranked.record)));
        EXPECT_EQ(got, want) << text;
        // No name contains a z, so "zzzzz" covers the case where both passes find nothing. The
        // other queries must find something, or comparing two empty lists would pass unnoticed.
        if (text != "zzzzz") {
            EXPECT_FALSE(want.empty()) << text;
        }
    }
    EXPECT_GE(loosePasses, 5);
}
