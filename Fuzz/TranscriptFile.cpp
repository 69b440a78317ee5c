// A whole transcript file ingested into a real usage database.
// Invariants: no file fails; the requests found are those the parser finds in
// the complete lines; the database never holds more requests than were found
// (duplicates collapse); a second pass over the unchanged file finds nothing
// and changes nothing.

#include "FuzzSupport.h"
#include "Usage/History/ClaudeTranscriptIngestor.h"
#include "Usage/History/ClaudeTranscriptParser.h"
#include "Usage/History/ClaudeUsageDatabase.h"

using namespace harbex;
using namespace harbex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string home = freshFolder("home");
    ClaudePaths paths(home, home + "/Library/Application Support/Harbex");
    writeFile(paths.projects() + "/-Users-anna-app/session.jsonl", bytes);
    std::filesystem::create_directories(paths.harbexData());

    auto opened = ClaudeUsageDatabase::open(paths.database());
    FUZZ_CHECK(opened);
    auto database = std::move(*opened);
    ClaudeTranscriptIngestor ingestor(*database, paths, [] { return Date(1750000000); });
    ingestor.chunkSize = 256; // many chunks, and lines longer than one read

    const auto first = ingestor.ingestAll();
    FUZZ_CHECK(first.failedFiles == 0);
    const auto expected = ClaudeTranscriptParser::parse(bytes, std::string("-Users-anna-app"));
    FUZZ_CHECK(first.requestsFound == static_cast<std::int64_t>(expected.requests.size()));
    auto count = database->requestCount();
    FUZZ_CHECK(count);
    FUZZ_CHECK(*count <= first.requestsFound);

    // An unfinished last line is looked at again (more may come), but nothing new is found.
    const auto second = ingestor.ingestAll();
    FUZZ_CHECK(second.requestsFound == 0 && second.failedFiles == 0 && second.malformedLines == 0);
    if (bytes.empty() || bytes.back() == '\n')
        FUZZ_CHECK(second == ClaudeTranscriptIngestor::Report{});
    auto countAgain = database->requestCount();
    FUZZ_CHECK(countAgain && *countAgain == *count);
    return 0;
}
