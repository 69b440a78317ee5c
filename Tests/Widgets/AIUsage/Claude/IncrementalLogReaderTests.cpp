/*
 * Checks how a growing log is read piece by piece: first the decision made from a stored state and
 * the file's present inode and size, then the read that carries it out. The fixture writes a log,
 * examines it, builds a plan by hand and records what the reader's callback receives. Chunks end
 * at a newline, and the state handed over with each one is what a caller would store to go on from
 * there. The last tests end a read early, through a failing callback, a stop request or an
 * unreadable path.
 */
#include "Widgets/AIUsage/Claude/IncrementalLogReader.h"

#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace harbex;
using Start = IncrementalLogReader::Start;
using State = IncrementalLogReader::FileState;
using File = IncrementalLogReader::File;

// An empty file is skipped at offset 0. Otherwise a missing state, another inode or a size below
// the offset means a restart at 0, a size equal to the offset means skip, and a larger one means
// resume at the offset.
TEST(IncrementalLogReader, PlansFromTheStoredStateAndTheFileNow) {
    struct Case {
        const char* name;
        std::optional<State> stored;
        File now;
        IncrementalLogReader::Plan expected;
    };
    // A State is offset, inode and size, while a File is inode and size, so this one has read all
    // 40 bytes of inode 7.
    const State readTo40{40, 7, 40};
    const Case cases[] = {
        {"new file", std::nullopt, {7, 100}, {Start::restart, 0, {7, 100}}},
        {"new and empty", std::nullopt, {7, 0}, {Start::skip, 0, {7, 0}}},
        {"grown", readTo40, {7, 100}, {Start::resume, 40, {7, 100}}},
        {"unchanged", readTo40, {7, 40}, {Start::skip, 40, {7, 40}}},
        // The size stored with the offset is not what counts: an unfinished
        // line stays unread, so a file can be longer than its offset.
        {"unfinished line, no more", State{30, 7, 40}, {7, 40}, {Start::resume, 30, {7, 40}}},
        {"at its offset again", State{40, 7, 55}, {7, 40}, {Start::skip, 40, {7, 40}}},
        {"read from the start, grown", State{0, 7, 0}, {7, 50}, {Start::resume, 0, {7, 50}}},
        {"replaced by a longer file", readTo40, {8, 100}, {Start::restart, 0, {8, 100}}},
        {"replaced by one of the same size", readTo40, {8, 40}, {Start::restart, 0, {8, 40}}},
        {"truncated below the offset", readTo40, {7, 30}, {Start::restart, 0, {7, 30}}},
        {"replaced by an empty file", readTo40, {8, 0}, {Start::skip, 0, {8, 0}}},
        {"truncated to nothing", readTo40, {7, 0}, {Start::skip, 0, {7, 0}}},
    };
    // Whole plans are compared, so a skip must also carry the right offset: 40 for the unchanged
    // file, 0 for an empty one.
    for (const auto& c : cases)
        EXPECT_EQ(IncrementalLogReader::plan(c.stored, c.now), c.expected) << c.name;
}

namespace {

// What one read handed over: each chunk's text, where it began and the state
// to store after it.
struct Taken {
    // The three vectors run in parallel: entry i of each comes from the same callback call.
    std::vector<std::string> chunks;
    std::vector<std::uint64_t> offsets;
    std::vector<State> states;
};

class IncrementalLogReaderRead : public ::testing::Test {
protected:
    // Reads `contents` as it would be read after a stat that saw `size` bytes
    // (all of them when absent), from `offset`.
    Expected<void> read(const std::string& contents, std::uint64_t offset, std::size_t chunkSize,
                        std::optional<std::uint64_t> size = std::nullopt) {
        const std::string path = folder.file("log.jsonl", contents);
        const auto file = IncrementalLogReader::examine(path);
        EXPECT_TRUE(file);
        // The start is resume even at offset 0, so the given offset is used as it stands. A size
        // smaller than the real one plays a file that grew between the stat and the read.
        IncrementalLogReader::Plan plan{Start::resume, offset, {file->inode, size.value_or(file->size)}};
        inode = file->inode;
        return reader.read(path, plan, chunkSize, [&](const IncrementalLogReader::Lines& lines) -> Expected<void> {
            taken.chunks.emplace_back(lines.text);
            taken.offsets.push_back(lines.offset);
            taken.states.push_back(lines.advanced);
            return {};
        });
    }

    harbex::testing::TemporaryFolder folder{"harbex-log-reader"};
    // The name given here turns up in the read error, as in "The log couldn't be read".
    IncrementalLogReader reader{"log"};
    Taken taken;
    std::uint64_t inode = 0;
};

} // namespace

TEST_F(IncrementalLogReaderRead, HandsOverCompleteLinesInChunks) {
    // Sizes are in bytes. With a chunk size of 4, "ab\ncd\nef\n" is first read as "ab\nc"; the
    // part up to the newline is handed over and the next read begins at 3, not 4. A line of 11
    // bytes doesn't fit in 4, so the read grows until it holds a newline, and lines that came
    // along with it go into the same chunk.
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
        {"then reads shrink again", "0123456789\nab\ncd\n", 0, 4, std::nullopt,
         {"0123456789\nab\n", "cd\n"}, {0, 14}},
        {"bytes after the stat wait", "a\nbb\nc\n", 0, 64, 5, {"a\nbb\n"}, {0}},
        {"nothing past the stat's size", "a\nbb\n", 5, 64, std::nullopt, {}, {}},
    };
    for (const auto& c : cases) {
        // The callback appends, so what the previous case left has to go first.
        taken = {};
        ASSERT_TRUE(read(c.contents, c.offset, c.chunkSize, c.statSize)) << c.name;
        EXPECT_EQ(taken.chunks, c.chunks) << c.name;
        EXPECT_EQ(taken.offsets, c.offsets) << c.name;
        const std::uint64_t size = c.statSize.value_or(c.contents.size());
        // The stored offset is the end of the chunk and the size is the one from the stat. In "one
        // chunk per read" the second chunk starts at 3 and has 3 bytes, which gives offset 6 and
        // size 9.
        for (std::size_t i = 0; i < taken.states.size(); ++i)
            EXPECT_EQ(taken.states[i], (State{c.offsets[i] + c.chunks[i].size(), inode, size})) << c.name;
    }
}

TEST_F(IncrementalLogReaderRead, APaddedReaderLeavesReadableBytesPastTheLines) {
    IncrementalLogReader padded("log", 8);
    const std::string path = folder.file("log.jsonl", "a\nbb\ncc");
    const auto file = IncrementalLogReader::examine(path);
    ASSERT_TRUE(file);
    std::string past;
    ASSERT_TRUE(padded.read(path, {Start::restart, 0, *file}, 64, [&](const IncrementalLogReader::Lines& lines) {
        // Here readablePadding is 10, counted from the end of the text: the 2 unread bytes "cc"
        // and the 8 spaces asked for in the constructor.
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
        // The second of three chunks fails, so "ef\n" must never be offered and the count stays at
        // 2.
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
    // The plan is made up, since examine has no File to give for a missing path.
    const auto gone = reader.read(folder / "gone.jsonl", {Start::restart, 0, {1, 10}}, 64,
                                  [](const IncrementalLogReader::Lines&) { return Expected<void>(); });
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "The file couldn't be opened because you don't have permission to view it.");

    // A directory can be opened for reading on POSIX systems and fails at the read itself, so this
    // reaches a different message from the missing file.
    const std::string directory = folder.folder("folder.jsonl");
    const auto unreadable = reader.read(directory, {Start::restart, 0, {1, 10}}, 64,
                                        [](const IncrementalLogReader::Lines&) { return Expected<void>(); });
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().message, "The log couldn't be read: Is a directory.");
}
