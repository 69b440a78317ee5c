#include "Support/TemporaryFolder.h"
#include "Usage/History/IncrementalLogReader.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace harbex;
using Start = IncrementalLogReader::Start;
using State = IncrementalLogReader::FileState;
using File = IncrementalLogReader::File;

TEST(IncrementalLogReader, PlansFromTheStoredStateAndTheFileNow) {
    struct Case {
        const char* name;
        std::optional<State> stored;
        File now;
        IncrementalLogReader::Plan expected;
    };
    // The plan only carries the fingerprint; the read checks it.
    const std::uint64_t tail = 0x5eed'f00d'cafe'0001ull;
    const State readTo40{40, 7, 40, tail};
    const State readTo40BeforeFingerprints{40, 7, 40, std::nullopt};
    const Case cases[] = {
        {"new file", std::nullopt, {7, 100}, {Start::restart, 0, {7, 100}}},
        {"new and empty", std::nullopt, {7, 0}, {Start::skip, 0, {7, 0}}},
        {"grown", readTo40, {7, 100}, {Start::resume, 40, {7, 100}, tail}},
        {"unchanged", readTo40, {7, 40}, {Start::skip, 40, {7, 40}}},
        // The size stored with the offset is not what counts: an unfinished
        // line stays unread, so a file can be longer than its offset.
        {"unfinished line, no more", State{30, 7, 40, tail}, {7, 40}, {Start::resume, 30, {7, 40}, tail}},
        {"at its offset again", State{40, 7, 55, tail}, {7, 40}, {Start::skip, 40, {7, 40}}},
        {"read from the start, grown", State{0, 7, 0, tail}, {7, 50}, {Start::resume, 0, {7, 50}, tail}},
        {"replaced by a longer file", readTo40, {8, 100}, {Start::restart, 0, {8, 100}}},
        {"replaced by one of the same size", readTo40, {8, 40}, {Start::restart, 0, {8, 40}}},
        {"truncated below the offset", readTo40, {7, 30}, {Start::restart, 0, {7, 30}}},
        {"replaced by an empty file", readTo40, {8, 0}, {Start::skip, 0, {8, 0}}},
        {"truncated to nothing", readTo40, {7, 0}, {Start::skip, 0, {7, 0}}},
        // A row written before fingerprints were kept: the file is read once
        // more from the top when it has grown, and still left unopened when not.
        {"grown, stored before fingerprints", readTo40BeforeFingerprints, {7, 100}, {Start::restart, 0, {7, 100}}},
        {"unchanged, stored before fingerprints", readTo40BeforeFingerprints, {7, 40}, {Start::skip, 40, {7, 40}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IncrementalLogReader::plan(c.stored, c.now), c.expected) << c.name;
}

namespace {

// The fingerprint of `contents` read up to `offset`: of its last bytes before it.
std::uint64_t fingerprintOf(const std::string& contents, std::uint64_t offset) {
    const std::uint64_t length = std::min<std::uint64_t>(offset, IncrementalLogReader::fingerprintWindow);
    return IncrementalLogReader::fingerprint(std::string_view(contents).substr(offset - length, length));
}

// What one read handed over: each chunk's text, where it began and the state
// to store after it.
struct Taken {
    std::vector<std::string> chunks;
    std::vector<std::uint64_t> offsets;
    std::vector<State> states;
};

class IncrementalLogReaderRead : public ::testing::Test {
protected:
    // Reads `contents` as it would be read after a stat that saw `size` bytes
    // (all of them when absent), resuming at `offset` after a pass that took
    // in what the file holds before it (or what `before` held, when given).
    Expected<void> read(const std::string& contents, std::uint64_t offset, std::size_t chunkSize,
                        std::optional<std::uint64_t> size = std::nullopt,
                        const std::optional<std::string>& before = std::nullopt) {
        const std::string path = folder.file("log.jsonl", contents);
        const auto file = IncrementalLogReader::examine(path);
        EXPECT_TRUE(file);
        IncrementalLogReader::Plan plan{Start::resume,
                                        offset,
                                        {file->inode, size.value_or(file->size)},
                                        fingerprintOf(before.value_or(contents), offset)};
        inode = file->inode;
        return reader.read(path, plan, chunkSize, [&](const IncrementalLogReader::Lines& lines) -> Expected<void> {
            taken.chunks.emplace_back(lines.text);
            taken.offsets.push_back(lines.offset);
            taken.states.push_back(lines.advanced);
            return {};
        });
    }

    harbex::testing::TemporaryFolder folder{"harbex-log-reader"};
    IncrementalLogReader reader{"log"};
    Taken taken;
    std::uint64_t inode = 0;
};

} // namespace

TEST_F(IncrementalLogReaderRead, HandsOverCompleteLinesInChunks) {
    // A read grown to 128 bytes for the long line ends on a line feed.
    const std::string longLine = std::string(70, 'y') + "\n";
    std::string shortLines;
    for (int i = 0; i < 19; ++i)
        shortLines += "ab\n";
    struct Case {
        const char* name;
        std::string contents;
        std::uint64_t offset;
        std::size_t chunkSize;
        std::optional<std::uint64_t> statSize;
        std::vector<std::string> chunks;
        std::vector<std::uint64_t> offsets;
    };
    const Case cases[] = {
        {"all in one read", "a\nbb\n", 0, 64, std::nullopt, {"a\nbb\n"}, {0}},
        {"from the stored offset", "a\nbb\nc\n", 2, 64, std::nullopt, {"bb\nc\n"}, {2}},
        {"an unfinished last line stays", "a\nbb\nccc", 0, 64, std::nullopt, {"a\nbb\n"}, {0}},
        {"only an unfinished line", "abc", 0, 64, std::nullopt, {}, {}},
        {"one chunk per read", "ab\ncd\nef\n", 0, 4, std::nullopt, {"ab\n", "cd\n", "ef\n"}, {0, 3, 6}},
        {"a long line grows the read", "0123456789\nx\n", 0, 4, std::nullopt, {"0123456789\nx\n"}, {0}},
        {"then reads shrink again", "0123456789\nab\ncd\n", 0, 4, std::nullopt, {"0123456789\nab\n", "cd\n"}, {0, 14}},
        {"bytes after the stat wait", "a\nbb\nc\n", 0, 64, 5, {"a\nbb\n"}, {0}},
        {"nothing past the stat's size", "a\nbb\n", 5, 64, std::nullopt, {}, {}},
        // Each state's fingerprint is the last bytes before its offset, also
        // when a chunk is shorter than a fingerprint and when the read began
        // at a stored offset.
        {"fingerprints across short chunks",
         longLine + shortLines + "ab\n",
         0,
         4,
         std::nullopt,
         {longLine + shortLines, "ab\n"},
         {0, 128}},
        {"fingerprints from a stored offset",
         std::string(90, 'z') + "\nab\ncd\n",
         91,
         3,
         std::nullopt,
         {"ab\n", "cd\n"},
         {91, 94}},
    };
    for (const auto& c : cases) {
        taken = {};
        ASSERT_TRUE(read(c.contents, c.offset, c.chunkSize, c.statSize)) << c.name;
        EXPECT_EQ(taken.chunks, c.chunks) << c.name;
        EXPECT_EQ(taken.offsets, c.offsets) << c.name;
        const std::uint64_t size = c.statSize.value_or(c.contents.size());
        for (std::size_t i = 0; i < taken.states.size(); ++i)
            EXPECT_EQ(taken.states[i], (State{c.offsets[i] + c.chunks[i].size(), inode, size,
                                              fingerprintOf(c.contents, c.offsets[i] + c.chunks[i].size())}))
                << c.name;
    }
}

// A resume first checks that the file still holds, just before the offset,
// the bytes the last pass took in; a file written anew under the same inode
// does not, and is read from 0 instead.
TEST_F(IncrementalLogReaderRead, ResumesOnlyWhereTheFileStillHoldsItsFingerprint) {
    const std::size_t window = IncrementalLogReader::fingerprintWindow;
    const std::string longLine = std::string(window + 900, 'a') + "\n";
    // The long line with its byte `at` changed, and a line after it.
    const auto changedAt = [&](std::size_t at) {
        std::string changed = longLine;
        changed[at] = 'b';
        return changed + "c\n";
    };
    const std::size_t windowStart = longLine.size() - window;
    struct Case {
        const char* name;
        std::string before; // the file as the last pass read it
        std::string now;
        std::uint64_t offset;
        std::vector<std::uint64_t> offsets; // where the chunks handed over began
    };
    const Case cases[] = {
        {"grown", "a\nbb\n", "a\nbb\nc\n", 5, {5}},
        {"written anew", "a\nbb\n", "x\nyy\nc\n", 5, {0}},
        {"written anew, a line feed before the offset", "a\nbb\n", "xx\ny\nc\n", 5, {0}},
        // Lines of a log often differ only near their start.
        {"lines that differ in their first bytes",
         "1:" + std::string(100, 'z') + "\n",
         "2:" + std::string(100, 'z') + "\nc\n",
         103,
         {0}},
        {"the window's first byte differs", longLine, changedAt(windowStart), longLine.size(), {0}},
        // The window is all that is compared.
        {"a change before the window goes unseen",
         longLine,
         changedAt(windowStart - 1),
         longLine.size(),
         {longLine.size()}},
        {"at offset 0 there is nothing to check", "", "a\nbb\n", 0, {0}},
    };
    for (const auto& c : cases) {
        taken = {};
        ASSERT_TRUE(read(c.now, c.offset, 64, std::nullopt, c.before)) << c.name;
        EXPECT_EQ(taken.offsets, c.offsets) << c.name;
        ASSERT_FALSE(taken.states.empty()) << c.name;
        EXPECT_EQ(taken.states.back(), (State{c.now.size(), inode, c.now.size(), fingerprintOf(c.now, c.now.size())}))
            << c.name << ": the fingerprint of the file as read now";
    }
}

TEST_F(IncrementalLogReaderRead, AFileCutBelowTheOffsetSinceItsStatIsReadFromTheStart) {
    // Cut below the offset after the stat saw it whole: the check reads short.
    const std::string contents = "a\nbb\nc\n";
    const std::string path = folder.file("log.jsonl", contents);
    const auto file = IncrementalLogReader::examine(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(::truncate(path.c_str(), 3), 0);
    std::vector<std::uint64_t> offsets;
    const IncrementalLogReader::Plan plan{Start::resume, 5, *file, fingerprintOf(contents, 5)};
    ASSERT_TRUE(reader.read(path, plan, 64, [&](const IncrementalLogReader::Lines& lines) {
        offsets.push_back(lines.offset);
        return Expected<void>();
    }));
    EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0}));
}

TEST_F(IncrementalLogReaderRead, APaddedReaderLeavesReadableBytesPastTheLines) {
    IncrementalLogReader padded("log", 8);
    const std::string path = folder.file("log.jsonl", "a\nbb\ncc");
    const auto file = IncrementalLogReader::examine(path);
    ASSERT_TRUE(file);
    std::string past;
    ASSERT_TRUE(padded.read(path, {Start::restart, 0, *file}, 64, [&](const IncrementalLogReader::Lines& lines) {
        past.assign(lines.text.data() + lines.text.size(), lines.readablePadding);
        return Expected<void>();
    }));
    EXPECT_EQ(past, "cc" + std::string(8, ' ')) << "the unfinished rest of the read, then the padding";
}

TEST_F(IncrementalLogReaderRead, AFailedTakeEndsTheReadWithItsError) {
    const std::string path = folder.file("log.jsonl", "ab\ncd\nef\n");
    const auto file = IncrementalLogReader::examine(path);
    ASSERT_TRUE(file);
    int calls = 0;
    const auto result = reader.read(path, {Start::restart, 0, *file}, 4, [&](const IncrementalLogReader::Lines&) {
        return ++calls == 2 ? Expected<void>(makeError("The chunk couldn't be stored.")) : Expected<void>();
    });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "The chunk couldn't be stored.");
    EXPECT_EQ(calls, 2);
}

TEST_F(IncrementalLogReaderRead, AStopRequestEndsTheReadBeforeTheNextChunk) {
    const std::string path = folder.file("log.jsonl", "ab\ncd\nef\n");
    const auto file = IncrementalLogReader::examine(path);
    ASSERT_TRUE(file);
    std::vector<std::string> chunks;
    const auto result = reader.read(
        path, {Start::restart, 0, *file}, 4,
        [&](const IncrementalLogReader::Lines& lines) {
            chunks.emplace_back(lines.text);
            return Expected<void>();
        },
        [&] { return chunks.size() == 2; });
    EXPECT_TRUE(result) << "a stop is not a failure";
    EXPECT_EQ(chunks, (std::vector<std::string>{"ab\n", "cd\n"}));
}

TEST_F(IncrementalLogReaderRead, FilesThatCannotBeReadAreErrors) {
    EXPECT_FALSE(IncrementalLogReader::examine(folder / "gone.jsonl"));
    const auto gone = reader.read(folder / "gone.jsonl", {Start::restart, 0, {1, 10}}, 64,
                                  [](const IncrementalLogReader::Lines&) { return Expected<void>(); });
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "The file couldn't be opened because you don't have permission to view it.");

    const std::string directory = folder.folder("folder.jsonl");
    const auto unreadable = reader.read(directory, {Start::restart, 0, {1, 10}}, 64,
                                        [](const IncrementalLogReader::Lines&) { return Expected<void>(); });
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message, "The log couldn't be read: Is a directory.");
}
