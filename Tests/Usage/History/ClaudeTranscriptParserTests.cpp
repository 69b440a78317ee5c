#include "Usage/History/ClaudeTranscriptParser.h"

#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

using namespace harbex;

namespace claudetranscriptparsertests {

// One assistant record as Claude Code writes it, with its usage.
std::string assistantLine(const std::string& id, const std::string& usage = R"({"input_tokens":10,"output_tokens":20})",
                          const std::string& extra = R"("model":"claude-sonnet-4-5-20250929",)",
                          const std::string& timestamp = "2025-06-01T10:00:00.123Z") {
    return R"({"parentUuid":null,"sessionId":"s-1","message":{"id":")" + id + R"(",)" + extra +
           R"("role":"assistant","content":[{"type":"text","text":"hi"}],"usage":)" + usage + R"(},"requestId":"req-)" +
           id + R"(","type":"assistant","timestamp":")" + timestamp + R"("})";
}

// An assistant record with one more member, `junk`, before all of its own.
std::string withJunk(const std::string& junk) { return R"({"junk":)" + junk + "," + assistantLine("x").substr(1); }

ClaudeTranscriptParser::Chunk parse(const std::string& bytes) {
    return ClaudeTranscriptParser::parse(bytes, std::string("-Users-me-app"));
}

TEST(ClaudeTranscriptParser, ReadsAFullAssistantRecord) {
    const auto chunk = parse(
        assistantLine("msg_1", R"({"input_tokens":3,"output_tokens":7.9,"cache_creation_input_tokens":100,)"
                               R"("cache_read_input_tokens":true,"cache_creation":{"ephemeral_1h_input_tokens":40}})") +
        "\n");
    ASSERT_EQ(chunk.requests.size(), 1u);
    const auto& request = chunk.requests[0];
    EXPECT_EQ(request.messageID, "msg_1");
    EXPECT_EQ(request.requestID, "req-msg_1");
    EXPECT_EQ(request.model, "claude-sonnet-4-5-20250929");
    EXPECT_NEAR(request.timestamp.secondsSince1970, 1748772000.123, 1e-6);
    EXPECT_EQ(request.inputTokens, 3);
    EXPECT_EQ(request.outputTokens, 7); // cut toward zero
    EXPECT_EQ(request.cacheWriteTokens, 100);
    EXPECT_EQ(request.cacheWrite1hTokens, 40);
    EXPECT_EQ(request.cacheWrite5mTokens(), 60);
    EXPECT_EQ(request.cacheReadTokens, 1); // true reads as 1
    EXPECT_EQ(request.session, "s-1");
    EXPECT_EQ(request.project, "-Users-me-app");
    EXPECT_EQ(chunk.malformedLines, 0);
}

TEST(ClaudeTranscriptParser, ConsumesOnlyThroughTheLastLineFeed) {
    const std::string a = assistantLine("a");
    const std::string b = assistantLine("b");

    const auto noFeed = parse(a);
    EXPECT_EQ(noFeed, ClaudeTranscriptParser::Chunk{});

    const auto partial = parse(a + "\n" + b);
    ASSERT_EQ(partial.requests.size(), 1u);
    EXPECT_EQ(partial.requests[0].messageID, "a");
    EXPECT_EQ(partial.consumed, a.size() + 1);

    // The rest, once completed, is read by itself.
    const auto rest = parse(b + "\r\n\n\n");
    ASSERT_EQ(rest.requests.size(), 1u);
    EXPECT_EQ(rest.requests[0].messageID, "b");
    EXPECT_EQ(rest.consumed, b.size() + 4);
    EXPECT_EQ(rest.malformedLines, 0);
}

TEST(ClaudeTranscriptParser, MarkerPrefilterAndMalformedLines) {
    struct Case {
        const char* name;
        std::string line;
        std::int64_t malformed;
        std::size_t requests;
    };
    const Case cases[] = {
        {"blank", " \t \r", 0, 0},
        {"user record without marker", R"({"type":"user","message":{"content":"x"}})", 0, 0},
        // Not decoded at all, so even broken JSON without the marker passes.
        {"broken record without marker", R"({"type":"user",)", 0, 0},
        {"plain words", "hello there", 1, 0},
        {"indented record without marker", R"(  {"type":"user"})", 1, 0},
        {"cut off after the marker", assistantLine("x").substr(0, assistantLine("x").find("\"usage\"") + 20), 1, 0},
        {"marker but not an object", R"(["usage"])", 1, 0},
        {"marker in a string of a scalar", R"("usage")", 1, 0},
        {"trailing garbage", assistantLine("x") + " x", 1, 0},
        {"two objects on one line", assistantLine("x") + assistantLine("y"), 1, 0},
        {"indented record with marker", "  " + assistantLine("x") + "\r", 0, 1},
        {"marker elsewhere in a user record", R"({"type":"user","text":"\"usage\""})", 0, 0},
        {"invalid UTF-8 with marker", "{\"usage\":\"\xff\"}", 1, 0},
        // Members that are not read must still be valid JSON.
        {"valid member that is not read", withJunk(R"({"a":[1,-2.5e3,0,true,false,null,"\u00e9\n\"\\",{}]})"), 0, 1},
        {"double comma in an array", withJunk("[1,,2]"), 1, 0},
        {"cut-off literal", withJunk("tru"), 1, 0},
        {"cut-off null", withJunk("nul"), 1, 0},
        {"missing colon", withJunk(R"({"a" 1})"), 1, 0},
        {"leading zero", withJunk("01"), 1, 0},
        {"unknown escape", withJunk(R"("\q")"), 1, 0},
        {"short unicode escape", withJunk(R"("\u12G4")"), 1, 0},
        {"missing comma in an array", withJunk("[1 2]"), 1, 0},
        {"trailing comma in an object", withJunk(R"({"a":1,})"), 1, 0},
        {"damaged value of a read member of another type",
         assistantLine("x", R"({"input_tokens":5,"cache_creation":[1,,2]})"), 1, 0},
        {"damaged type",
         R"({"type":[tru],"timestamp":"2025-06-01T10:00:00Z","message":{"id":"a","usage":{"input_tokens":5}}})", 1, 0},
        {"damaged member of the message", assistantLine("x", R"({"input_tokens":5})", R"("stop":{"a":1,},)"), 1, 0},
        {"damaged member of the usage", assistantLine("x", R"({"service_tier":01,"input_tokens":5})"), 1, 0},
        // Walking a hostile depth could exhaust the stack; such a line is given up on.
        {"nesting too deep to walk", withJunk(std::string(100000, '[') + std::string(100000, ']')), 1, 0},
    };
    for (const auto& c : cases) {
        const auto chunk = parse(c.line + "\n");
        EXPECT_EQ(chunk.malformedLines, c.malformed) << c.name;
        EXPECT_EQ(chunk.requests.size(), c.requests) << c.name;
        EXPECT_EQ(chunk.consumed, c.line.size() + 1) << c.name;
    }
}

TEST(ClaudeTranscriptParser, DropsRecordsThatAreNoUsableRequest) {
    struct Case {
        const char* name;
        std::string line;
    };
    const Case cases[] = {
        {"synthetic model", assistantLine("a", R"({"input_tokens":5})", R"("model":"<synthetic>",)")},
        {"all counts zero", assistantLine("a", R"({"input_tokens":0,"output_tokens":0})")},
        {"counts of other types", assistantLine("a", R"({"input_tokens":"5","output_tokens":null})")},
        {"space instead of T", assistantLine("a", R"({"input_tokens":5})", "", "2025-06-01 10:00:00")},
        {"no zone", assistantLine("a", R"({"input_tokens":5})", "", "2025-06-01T10:00:00")},
        {"empty message id", assistantLine("", R"({"input_tokens":5})")},
        {"usage not an object", assistantLine("a", "5")},
        {"user type",
         R"({"type":"user","timestamp":"2025-06-01T10:00:00Z","message":{"id":"a","usage":{"input_tokens":5}}})"},
        {"no timestamp", R"({"type":"assistant","message":{"id":"a","usage":{"input_tokens":5}}})"},
        {"message id a number",
         R"({"type":"assistant","timestamp":"2025-06-01T10:00:00Z","message":{"id":7,"usage":{"input_tokens":5}}})"},
    };
    for (const auto& c : cases) {
        const auto chunk = parse(c.line + "\n");
        EXPECT_TRUE(chunk.requests.empty()) << c.name;
        EXPECT_EQ(chunk.malformedLines, 0) << c.name;
        EXPECT_FALSE(ClaudeTranscriptParser::request(nlohmann::json::parse(c.line), std::nullopt)) << c.name;
    }
}

TEST(ClaudeTranscriptParser, FieldDefaultsAndLenientCounts) {
    const std::string minimal =
        R"({"type":"assistant","timestamp":"2025-06-01T10:00:00Z","message":{"id":"m","usage":{"cache_read_input_tokens":5}}})";
    const auto chunk = parse(minimal + "\n");
    ASSERT_EQ(chunk.requests.size(), 1u);
    const auto& request = chunk.requests[0];
    EXPECT_EQ(request.model, "unknown");
    EXPECT_EQ(request.requestID, "");
    EXPECT_EQ(request.session, std::nullopt);
    EXPECT_EQ(request.cacheReadTokens, 5);
    EXPECT_EQ(request.timestamp, Date(1748772000));

    // The one-hour part can't exceed the cache writes it is part of.
    const auto clamped =
        parse(assistantLine(
                  "c", R"({"cache_creation_input_tokens":100,"cache_creation":{"ephemeral_1h_input_tokens":250}})") +
              "\n");
    ASSERT_EQ(clamped.requests.size(), 1u);
    EXPECT_EQ(clamped.requests[0].cacheWrite1hTokens, 100);
    EXPECT_EQ(clamped.requests[0].cacheWrite5mTokens(), 0);

    // Both decoders agree, key order and escapes included.
    const std::string escaped =
        R"({"message":{"usage":{"output_tokens":2,"cache_creation":"no"},"model":"claude-opus-4","id":"m\u0031"},)"
        R"("t\u0079pe":"assistant","timestamp":"2025-06-01T12:00:00+02:00","requestId":"r"})";
    const auto fast = parse(escaped + "\n");
    const auto decoded = ClaudeTranscriptParser::request(nlohmann::json::parse(escaped), std::string("-Users-me-app"));
    ASSERT_EQ(fast.requests.size(), 1u);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(fast.requests[0], *decoded);
    EXPECT_EQ(decoded->messageID, "m1");
    EXPECT_EQ(decoded->timestamp, Date(1748772000));
}

// A count too large for 64 bits is held at the largest value, and adding the
// counts up to see whether the record used anything must not overflow (found
// by fuzzing: the sum wrapped around in undefined behaviour).
TEST(ClaudeTranscriptParser, CountsHeldAtTheLargestValueStillAddUp) {
    const std::string huge =
        R"({"input_tokens":33333333333333333333333333333,"output_tokens":20,)"
        R"("cache_creation_input_tokens":9223372036854775807,"cache_read_input_tokens":9223372036854775807})";
    const auto chunk = parse(assistantLine("h", huge) + "\n");
    ASSERT_EQ(chunk.requests.size(), 1u);
    EXPECT_EQ(chunk.requests[0].inputTokens, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(chunk.requests[0].outputTokens, 20);
    const auto decoded =
        ClaudeTranscriptParser::request(nlohmann::json::parse(assistantLine("h", huge)), std::string("-Users-me-app"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, chunk.requests[0]);
}

TEST(ClaudeTranscriptParser, DecodesInPlaceWithPaddingAndThroughScratchWithout) {
    // Many lines so that some sit far from the end of the buffer and some near it.
    std::string bytes;
    for (int i = 0; i < 50; ++i)
        bytes += R"({"type":"user","message":{"content":"filler"}})"
                 "\n" +
                 assistantLine("m" + std::to_string(i)) + "\n";
    bytes += R"({"type":"assistant","usage")"; // unfinished tail, never read
    const auto unpadded = ClaudeTranscriptParser::parse(bytes, std::nullopt);

    std::string padded = bytes + std::string(64, '\0');
    const auto inPlace = ClaudeTranscriptParser::parse(std::string_view(padded.data(), bytes.size()), std::nullopt, 64);
    EXPECT_EQ(unpadded, inPlace);
    EXPECT_EQ(unpadded.requests.size(), 50u);
    EXPECT_EQ(unpadded.consumed, bytes.rfind('\n') + 1);
    EXPECT_EQ(unpadded.malformedLines, 0);
}

// The marker search tests many bytes at once: a marker is found wherever it
// falls against those blocks and the chunk's end, and near misses (the pair of
// letters it looks for first, a marker with a byte changed) are passed over.
TEST(ClaudeTranscriptParser, FindsTheMarkerAtEveryOffsetAndPassesOverNearMisses) {
    const std::string record = assistantLine("x");
    const std::size_t marker = record.find("\"usage\"");
    ASSERT_NE(marker, std::string::npos);
    std::string chunk;
    std::size_t records = 0;
    for (std::size_t shift = 0; shift < 40; ++shift) {
        // Lines of every length before it move the marker through every place in a block.
        chunk += "{\"type\":\"user\",\"text\":\"" + std::string(shift, 'x') +
                 " uxxg usag usagE \\\"usag\\\" \\\"usaGe\\\" uuuggg\"}\n";
        chunk += std::string(shift, ' ') + assistantLine("m" + std::to_string(shift)) + "\n";
        ++records;
    }
    const auto all = parse(chunk);
    EXPECT_EQ(all.requests.size(), records);
    EXPECT_EQ(all.malformedLines, 0);

    // A record that ends the chunk, cut at each length from just before its
    // marker to its end: only the whole one is a request, and the cut ones
    // are malformed once the marker is in them.
    for (std::size_t length = marker; length <= record.size(); ++length) {
        const auto last = parse(record.substr(0, length) + "\n");
        const bool whole = length == record.size();
        EXPECT_EQ(last.requests.size(), whole ? 1u : 0u) << length;
        EXPECT_EQ(last.malformedLines, length >= marker + 7 && !whole ? 1 : 0) << length;
    }
}

TEST(ContainsSubsequence, FindsContiguousBytesOnly) {
    EXPECT_TRUE(containsSubsequence("ab\"usage\"cd", "\"usage\""));
    EXPECT_TRUE(containsSubsequence("\"\"usage\"", "\"usage\""));
    EXPECT_FALSE(containsSubsequence("\"usag e\"", "\"usage\""));
    EXPECT_FALSE(containsSubsequence("abc", ""));
    EXPECT_FALSE(containsSubsequence("ab", "abc"));
    EXPECT_TRUE(containsSubsequence("abc", "abc"));
}

} // namespace claudetranscriptparsertests
