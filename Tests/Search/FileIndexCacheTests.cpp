#include "Search/FileIndexCache.h"
#include "Support/TemporaryFolder.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string_view>
#include <utility>

using namespace harbex;

namespace {

const std::vector<std::string> roots = {"/", "/System/Applications"};

FileIndexTable sampleTable() {
    FileIndexTable table;
    auto root = table.appendRoot("/");
    table.appendRoot("/System/Applications");
    auto users = table.append("Users", root, FileKind::folder, 10);
    auto ana = table.append("ana", users, FileKind::folder, 11);
    table.append("Résumé.pdf", ana, FileKind::file, 12);
    auto gone = table.append("Old", ana, FileKind::folder, 13);
    table.append("x.txt", gone, FileKind::file, 14);
    table.append("Maps.app", 1, FileKind::package, 15);
    table.rebuildFolderIndex();
    table.remove(gone);
    return table;
}

// Byte offsets of the fields of an encoded sample, found by walking the counts
// (each field is padded to a multiple of 8 bytes).
struct Layout {
    std::size_t names, folded, nameStart, nameLength, foldStart, foldLength, parent, kind, modified, foldBag, foldPairs,
        siblingOrder, end;
};

std::uint64_t countAt(const std::string& bytes, std::size_t offset) {
    std::uint64_t value;
    std::memcpy(&value, bytes.data() + offset, 8);
    return value;
}

std::size_t padded(std::size_t size) { return (size + 7) / 8 * 8; }

Layout layoutOf(const std::string& bytes) {
    Layout l{};
    std::size_t at = 8;
    at += 8 + padded(countAt(bytes, at)); // roots
    at += 8;                              // lastEventID
    l.names = at;
    at += 8 + padded(countAt(bytes, at));
    l.folded = at;
    at += 8 + padded(countAt(bytes, at));
    const std::size_t widths[] = {4, 2, 4, 2, 4, 1, 4, 4, 8, 4};
    std::size_t* fields[] = {&l.nameStart, &l.nameLength, &l.foldStart, &l.foldLength, &l.parent,
                             &l.kind,      &l.modified,   &l.foldBag,   &l.foldPairs,  &l.siblingOrder};
    for (int i = 0; i < 10; ++i) {
        *fields[i] = at;
        at += 8 + padded(countAt(bytes, at) * widths[i]);
    }
    l.end = at;
    return l;
}

template <class T>
void poke(std::string& bytes, std::size_t offset, T value) {
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// The sample table with one change, encoded: for damage that a writer bug or a
// stray byte could make, spelled out as records rather than as byte offsets.
std::function<void(std::string&)> sampleWith(std::function<void(FileIndexTable&)> change) {
    return [change](std::string& bytes) {
        auto table = sampleTable();
        change(table);
        bytes = FileIndexCache::encode(table, roots, 1);
    };
}

constexpr std::int32_t users = 2, ana = 3; // records of the sample table

} // namespace

TEST(FileIndexCache, RoundTripKeepsEveryColumnAndTheEventID) {
    auto table = sampleTable();
    auto bytes = FileIndexCache::encode(table, roots, 4242);
    auto loaded = FileIndexCache::decode(bytes, roots);
    ASSERT_TRUE(loaded) << loaded.error().message;
    const auto& t = loaded->table;
    EXPECT_EQ(loaded->lastEventID, 4242u);
    EXPECT_EQ(t.names, table.names);
    EXPECT_EQ(t.folded, table.folded);
    EXPECT_EQ(t.nameStart, table.nameStart);
    EXPECT_EQ(t.nameLength, table.nameLength);
    EXPECT_EQ(t.foldStart, table.foldStart);
    EXPECT_EQ(t.foldLength, table.foldLength);
    EXPECT_EQ(t.parent, table.parent);
    EXPECT_EQ(t.kind, table.kind);
    EXPECT_EQ(t.modified, table.modified);
    EXPECT_EQ(t.foldBag, table.foldBag);
    EXPECT_EQ(t.foldPairs, table.foldPairs);
    EXPECT_EQ(t.removedCount, 2u);
    EXPECT_EQ(t.folderIndex, table.folderIndex);

    // Bytes that do not start on an 8-byte boundary (a copy, not the mapped
    // file) load the same.
    std::string shifted = " " + bytes;
    auto unaligned = FileIndexCache::decode(std::string_view(shifted).substr(1), roots);
    ASSERT_TRUE(unaligned) << unaligned.error().message;
    EXPECT_EQ(FileIndexCache::encode(unaligned->table, roots, 4242), bytes);

    std::string extra = bytes + "trailing bytes";
    EXPECT_TRUE(FileIndexCache::decode(extra, roots)) << "bytes after the last column are ignored";
}

TEST(FileIndexCache, StartsWithVersionRootsAndEventID) {
    FileIndexTable table;
    table.appendRoot("/");
    table.appendRoot("/System/Applications");
    auto bytes = FileIndexCache::encode(table, roots, ~std::uint64_t(0));
    const std::string expected = std::string("\x06\x00\x00\x00\x00\x00\x00\x00", 8) +
                                 std::string("\x16\x00\x00\x00\x00\x00\x00\x00", 8) + "/\n/System/Applications" +
                                 std::string(2, '\0') + std::string(8, '\xff');
    EXPECT_EQ(bytes.substr(0, expected.size()), expected);
}

TEST(FileIndexCache, LoadsThatMustFail) {
    const auto good = FileIndexCache::encode(sampleTable(), roots, 1);
    const auto l = layoutOf(good);
    ASSERT_EQ(l.end, good.size());
    std::uint32_t order[4];
    ASSERT_EQ(countAt(good, l.siblingOrder), 4u);
    std::memcpy(order, good.data() + l.siblingOrder + 8, sizeof order);
    ASSERT_EQ(std::vector<std::uint32_t>(order, order + 4), (std::vector<std::uint32_t>{2, 7, 3, 4}));

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        std::vector<std::string> roots = ::roots;
    };
    const std::vector<Case> cases = {
        {"old version", [](std::string& b) { poke<std::uint32_t>(b, 0, 4); }},
        {"other roots", [](std::string&) {}, {"/", "/System/Applications", "/media/disk"}},
        {"kind column one short",
         [&](std::string& b) {
             poke<std::uint64_t>(b, l.kind, countAt(b, l.kind) - 1);
             b.erase(l.kind + 8, 1);
         }},
        {"search keys one short",
         [&](std::string& b) { poke<std::uint64_t>(b, l.foldPairs, countAt(b, l.foldPairs) - 1); }},
        {"search keys missing", [&](std::string& b) { b.resize(l.foldBag); }},
        {"padding cut off the last column",
         [&](std::string& b) {
             poke<std::uint64_t>(b, l.foldBag, countAt(b, l.foldBag) + 1);
             b.resize(l.foldBag + 8 + 4 * (countAt(b, l.foldBag)));
         }},
        {"absurd count", [&](std::string& b) { poke<std::uint64_t>(b, l.parent, ~std::uint64_t(0) / 2); }},
        {"count that overflows when multiplied",
         [&](std::string& b) { poke<std::uint64_t>(b, l.nameStart, std::uint64_t(1) << 62); }},
        {"name past its pool", [&](std::string& b) { poke<std::uint32_t>(b, l.nameStart + 8 + 4 * 4, 0xFFFFFF00u); }},
        {"fold past its pool", [&](std::string& b) { poke<std::uint16_t>(b, l.foldLength + 8 + 2 * 4, 0xFFFF); }},
        {"parent not before the record", [&](std::string& b) { poke<std::int32_t>(b, l.parent + 8 + 4 * 3, 3); }},
        {"parent below -1", [&](std::string& b) { poke<std::int32_t>(b, l.parent + 8 + 4 * 3, -2); }},
        {"unknown kind", [&](std::string& b) { poke<std::uint8_t>(b, l.kind + 8 + 4, 3); }},
        {"unknown removed kind", [&](std::string& b) { poke<std::uint8_t>(b, l.kind + 8 + 4, 0x83); }},
        {"name lengths that add up past their pool",
         [&](std::string& b) {
             poke<std::uint32_t>(b, l.nameStart + 8 + 4 * 7, 0);
             poke<std::uint16_t>(b, l.nameLength + 8 + 2 * 7, std::uint16_t(countAt(b, l.names)));
         }},
        // A root record is walked from its name: it must be one of the header's roots.
        {"root record named other than the header's root", [&](std::string& b) { b[l.names + 8 + 2] = 'X'; }},
        {"record without a parent that is no root",
         sampleWith([](FileIndexTable& t) { t.append("/etc", -1, FileKind::folder, 1); })},
        {"root missing",
         [](std::string& b) {
             FileIndexTable table;
             table.appendRoot("/");
             b = FileIndexCache::encode(table, roots, 1);
         }},
        {"removed root", [&](std::string& b) { poke<std::uint8_t>(b, l.kind + 8 + 1, 0x81); }},
        {"root that is a file", [&](std::string& b) { poke<std::uint8_t>(b, l.kind + 8 + 1, FileKind::file); }},
        // A folder path goes to the system as a C string: a zero byte cuts it
        // to an ancestor, which every walk below it would list again.
        {"zero byte in a name", [&](std::string& b) { b[l.names + 8 + 21 + 2] = '\0'; }}, // "Us\0rs"
        {"slash in a name", sampleWith([](FileIndexTable& t) { t.append("a/b", ana, FileKind::folder, 1); })},
        {"empty name", sampleWith([](FileIndexTable& t) { t.append("", ana, FileKind::folder, 1); })},
        {"dot name", sampleWith([](FileIndexTable& t) { t.append(".", ana, FileKind::folder, 1); })},
        {"dot-dot name", sampleWith([](FileIndexTable& t) { t.append("..", users, FileKind::folder, 1); })},
        {"duplicate live siblings", sampleWith([](FileIndexTable& t) { t.append("ana", users, FileKind::file, 1); })},
        // The sibling order of the sample is records 2, 7, 3, 4 (the live
        // records with a parent, by parent): each damage below could hide twins.
        {"sibling order one short", [&](std::string& b) { poke<std::uint64_t>(b, l.siblingOrder, 3); }},
        {"sibling order missing", [&](std::string& b) { b.resize(l.siblingOrder); }},
        {"sibling order naming a record twice",
         [&](std::string& b) { poke<std::uint32_t>(b, l.siblingOrder + 8 + 4, 2); }},
        {"sibling order naming a removed record",
         [&](std::string& b) { poke<std::uint32_t>(b, l.siblingOrder + 8 + 4, 5); }},
        {"sibling order naming a root", [&](std::string& b) { poke<std::uint32_t>(b, l.siblingOrder + 8, 0); }},
        {"sibling order naming a record past the table",
         [&](std::string& b) { poke<std::uint32_t>(b, l.siblingOrder + 8 + 4, 0x7FFFFFFF); }},
        {"sibling order out of order",
         [&](std::string& b) {
             poke<std::uint32_t>(b, l.siblingOrder + 8, 7);
             poke<std::uint32_t>(b, l.siblingOrder + 8 + 4, 2);
         }},
    };
    for (const auto& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(FileIndexCache::decode(bytes, c.roots)) << c.what;
    }
    for (std::size_t cut = 0; cut < good.size(); ++cut)
        EXPECT_FALSE(FileIndexCache::decode(std::string_view(good).substr(0, cut), roots)) << "cut at " << cut;
}

// A file replaced by a folder of the same name leaves the old record removed
// beside the new one; only live twins are wrong. No roots and no records (every
// column empty) load too.
TEST(FileIndexCache, LoadsThatMustSucceed) {
    auto table = sampleTable();
    table.remove(table.append("Notes", ana, FileKind::file, 20));
    table.append("Notes", ana, FileKind::folder, 21);
    auto loaded = FileIndexCache::decode(FileIndexCache::encode(table, roots, 1), roots);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->table.liveCount(), table.liveCount());

    auto empty = FileIndexCache::decode(FileIndexCache::encode(FileIndexTable(), {}, 1), {});
    ASSERT_TRUE(empty) << empty.error().message;
    EXPECT_EQ(empty->table.count(), 0u);
}

TEST(FileIndexCache, FileIsWrittenForTheOwnerOnlyAndReadBack) {
    harbex::testing::TemporaryFolder tree{"harbex-fileindex"};
    auto path = tree / "FileIndex.bin";
    auto bytes = FileIndexCache::encode(sampleTable(), roots, 9);
    ASSERT_TRUE(FileIndexCache::writeFile(path, bytes));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    auto read = FileIndexCache::readFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->bytes(), bytes);
    EXPECT_FALSE(FileIndexCache::readFile(tree / "missing.bin"));
    EXPECT_FALSE(FileIndexCache::readFile(tree.path)) << "a folder is not a file";
}

// The file is mapped, not read: an empty or cut file on disk maps to just its
// bytes and fails to load, without a fault past its end.
TEST(FileIndexCache, MappedFileOfAnySizeLoadsOnlyWhenWhole) {
    harbex::testing::TemporaryFolder tree{"harbex-fileindex"};
    auto path = tree / "FileIndex.bin";
    const auto good = FileIndexCache::encode(sampleTable(), roots, 9);
    for (std::size_t size : {std::size_t(0), std::size_t(3), good.size() / 2, good.size() - 1, good.size()}) {
        ASSERT_TRUE(FileIndexCache::writeFile(path, std::string_view(good).substr(0, size)));
        auto read = FileIndexCache::readFile(path);
        ASSERT_TRUE(read) << size;
        EXPECT_EQ(read->bytes(), std::string_view(good).substr(0, size));
        EXPECT_EQ(bool(FileIndexCache::decode(*read, roots)), size == good.size()) << size;
    }
    // Moved, the mapping stays valid in its new owner until that one goes.
    auto read = FileIndexCache::readFile(path);
    ASSERT_TRUE(read);
    FileIndexCache::MappedFile kept = std::move(*read);
    EXPECT_TRUE(read->bytes().empty());
    EXPECT_TRUE(FileIndexCache::decode(kept, roots));
}

// Loaded from the mapped file, the columns are read where the file lies and
// the mapping outlives the caller's hold on it; the first change to a column
// copies that column alone, and the table reads the same either way.
TEST(FileIndexCache, AMappedLoadReadsInPlaceUntilAColumnChanges) {
    harbex::testing::TemporaryFolder tree{"harbex-fileindex"};
    auto path = tree / "FileIndex.bin";
    auto table = sampleTable();
    ASSERT_TRUE(FileIndexCache::writeFile(path, FileIndexCache::encode(table, roots, 9)));
    auto read = FileIndexCache::readFile(path);
    ASSERT_TRUE(read);
    auto file = std::make_shared<const FileIndexCache::MappedFile>(std::move(*read));
    auto loaded = FileIndexCache::decode(file, roots);
    ASSERT_TRUE(loaded) << loaded.error().message;
    file.reset();
    auto& t = loaded->table;
    EXPECT_TRUE(t.names.isInPlace() && t.kind.isInPlace() && t.modified.isInPlace() && t.foldPairs.isInPlace());
    EXPECT_EQ(t.path(4), "/Users/ana/Résumé.pdf");
    EXPECT_EQ(t.folderIndex, table.folderIndex);

    t.markRemoved(4);
    EXPECT_FALSE(t.kind.isInPlace());
    EXPECT_TRUE(t.names.isInPlace()) << "only the changed column is copied";
    auto added = t.append("Notes", ana, FileKind::folder, 30);
    EXPECT_FALSE(t.names.isInPlace());
    EXPECT_TRUE(t.isRemoved(4));
    EXPECT_EQ(t.path(added), "/Users/ana/Notes");
    EXPECT_EQ(t.path(4), "/Users/ana/Résumé.pdf");
    EXPECT_EQ(t.modified[7], 15u);

    // A copy of a table read in place reads the same bytes.
    auto reread = FileIndexCache::readFile(path);
    ASSERT_TRUE(reread);
    auto again = FileIndexCache::decode(std::make_shared<const FileIndexCache::MappedFile>(std::move(*reread)), roots);
    ASSERT_TRUE(again);
    FileIndexTable copy = again->table;
    again->table.reset();
    EXPECT_EQ(copy.name(7), "Maps.app");
    EXPECT_EQ(FileIndexCache::encode(copy, roots, 9), FileIndexCache::encode(table, roots, 9));
}

// Large tables are checked in slices over the cores: twins in folders early,
// in the middle and late in the sibling order are found, and a table without
// twins (a removed twin does not count) loads.
TEST(FileIndexCache, TwinsAreFoundInATableLargeEnoughToBeCheckedInSlices) {
    FileIndexTable table;
    const std::vector<std::string> oneRoot = {"/r"};
    auto root = table.appendRoot("/r");
    std::vector<std::int32_t> folders;
    for (int f = 0; f < 64; ++f)
        folders.push_back(table.append("folder " + std::to_string(f), root, FileKind::folder, 1));
    for (int i = 0; i < 150000; ++i)
        table.append("file " + std::to_string(i), folders[std::size_t(i) % folders.size()], FileKind::file, 1);
    ASSERT_TRUE(FileIndexCache::decode(FileIndexCache::encode(table, oneRoot, 1), oneRoot));
    for (int twin : {0, 70001, 149999}) {
        FileIndexTable withTwin = table;
        withTwin.append("file " + std::to_string(twin), folders[std::size_t(twin) % folders.size()], FileKind::file, 2);
        EXPECT_FALSE(FileIndexCache::decode(FileIndexCache::encode(withTwin, oneRoot, 1), oneRoot)) << twin;
        withTwin.markRemoved(std::int32_t(withTwin.count() - 1));
        EXPECT_TRUE(FileIndexCache::decode(FileIndexCache::encode(withTwin, oneRoot, 1), oneRoot)) << twin;
    }
}

TEST(FileIndexCache, DefaultLocationIsInTheUsersCaches) {
    harbex::testing::TemporaryFolder tree{"harbex-fileindex"};
    EXPECT_EQ(FileIndexCache::defaultLocation(tree.path), tree / "Library/Caches/QZ.Harbex/FileIndex.bin");
    EXPECT_TRUE(std::filesystem::is_directory(tree / "Library/Caches/QZ.Harbex"));
}
