// Transcript bytes as Claude Code writes them (JSON Lines), possibly damaged.
// Invariants: only complete lines are used; at most one request per line; the
// in-place and the padded copy paths decode the same requests; decoding the
// used prefix again gives the same result.

#include "FuzzSupport.h"
#include "Usage/History/ClaudeTranscriptParser.h"

#include <algorithm>
#include <cmath>

using namespace harbex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto chunk = ClaudeTranscriptParser::parse(bytes, std::string("-Users-anna-app"));

    FUZZ_CHECK(chunk.consumed <= size);
    const auto lastFeed = bytes.rfind('\n');
    FUZZ_CHECK(chunk.consumed == (lastFeed == std::string_view::npos ? 0 : lastFeed + 1));
    const auto lines = static_cast<std::size_t>(std::count(bytes.begin(), bytes.begin() + chunk.consumed, '\n'));
    FUZZ_CHECK(chunk.requests.size() + static_cast<std::size_t>(chunk.malformedLines) <= lines);

    // The same bytes in a buffer with room to decode in place.
    std::string padded(bytes);
    padded.append(64, '\0');
    const auto inPlace =
        ClaudeTranscriptParser::parse(std::string_view(padded.data(), size), std::string("-Users-anna-app"), 64);
    FUZZ_CHECK(inPlace == chunk);

    const auto again = ClaudeTranscriptParser::parse(bytes.substr(0, chunk.consumed), std::string("-Users-anna-app"));
    FUZZ_CHECK(again == chunk);
    return 0;
}
