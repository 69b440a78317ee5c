// A usage database handed to the merge (the settings import): another user's
// or a damaged file. Invariants: a refused merge leaves the target exactly as
// it was; an accepted one keeps the target sound and grows it by no more than
// a small multiple of the file it took in.

#include "FuzzSupport.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <algorithm>
#include <sqlite3.h>

using namespace harbex;
using namespace harbex::fuzz;

namespace {

// Only the message, time and output count vary. The request ID follows from the message: "m1"
// gives "req-m1".
ClaudeRequest request(std::string message, double at, std::int64_t output) {
    ClaudeRequest made;
    made.messageID = std::move(message);
    made.requestID = "req-" + made.messageID;
    made.timestamp = Date(at);
    made.model = "claude-sonnet-4-5";
    made.inputTokens = 100;
    made.outputTokens = output;
    made.cacheWriteTokens = 50;
    made.cacheWrite1hTokens = 20;
    made.cacheReadTokens = 1000;
    made.session = "session-1";
    made.project = "-Users-anna-app";
    return made;
}

// The prefix keeps the requests of two databases apart ("m1" and "m2" against "o1" and "o2"),
// while the limit sample is the same in both.
void fill(ClaudeUsageDatabase& database, const std::string& prefix) {
    ClaudeLimitSample sample;
    sample.timestamp = Date(1797800000);
    sample.fiveHourPercentage = 42;
    sample.fiveHourResetsAt = Date(1797818000);
    FUZZ_CHECK(database.insert({request(prefix + "1", 1797800000, 50), request(prefix + "2", 1797801000, 70)},
                               std::nullopt, Date(1797802000)));
    FUZZ_CHECK(database.insert(std::vector<ClaudeLimitSample>{sample}));
}

// Every row of every table, sorted, as text: what "unchanged" means.
std::string dump(const std::string& path) {
    sqlite3* db = nullptr;
    // A second, read-only connection sees what has been committed and cannot itself alter the rows
    // being compared.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "<unreadable>";
    }
    std::vector<std::string> tables;
    sqlite3_stmt* list = nullptr;
    // Every name goes into the text, so an added or dropped index shows as a change too. Rows are
    // read only for entries whose SQL starts with CREATE TABLE; automatic indexes have null SQL,
    // hence the check.
    sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master ORDER BY name", -1, &list, nullptr);
    std::string out;
    while (list && sqlite3_step(list) == SQLITE_ROW) {
        out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(list, 0))) + "\n";
        if (auto sql = sqlite3_column_text(list, 1))
            if (std::string(reinterpret_cast<const char*>(sql)).starts_with("CREATE TABLE"))
                tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    }
    sqlite3_finalize(list);
    for (const auto& table : tables) {
        std::vector<std::string> rows;
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &select, nullptr);
        while (select && sqlite3_step(select) == SQLITE_ROW) {
            std::string row;
            for (int c = 0; c < sqlite3_column_count(select); ++c) {
                // The blob is fetched before its length because SQLite may convert the value
                // first, a number to text for instance, and the length must be that of the
                // converted form. The pointer is null for NULL and for empty blobs.
                const auto* text = sqlite3_column_blob(select, c);
                row += std::string(static_cast<const char*>(text ? text : ""),
                                   static_cast<std::size_t>(sqlite3_column_bytes(select, c)));
                // The separator keeps "a", "bc" distinct from "ab", "c".
                row += '\x1f';
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(select);
        // Without ORDER BY, SQLite promises no row order, so equal tables could otherwise give
        // different text.
        std::sort(rows.begin(), rows.end());
        out += table + ":\n";
        for (const auto& row : rows)
            out += row + "\n";
    }
    sqlite3_close(db);
    return out;
}

std::string pristineTarget;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The target every input is merged into, made once.
    pristineTarget = freshFolder("pristine") + "/AI Usage.sqlite";
    {
        // The inner block ends this object's life before any run copies the file. The copy takes
        // that one file alone and would miss content still held beside it, as in a write-ahead
        // log.
        auto database = ClaudeUsageDatabase::open(pristineTarget);
        FUZZ_CHECK(database);
        fill(**database, "m");
    }
    // Only when the variable is set: writes a well-formed database as a corpus seed, so mutations
    // can start from a file with real tables. Any older seed is removed first, so its rows do not
    // mix with the new ones.
    if (const char* folder = std::getenv("HARBEX_FUZZ_WRITE_SEEDS")) {
        const std::string seed = std::string(folder) + "/other-mac.sqlite";
        std::filesystem::remove(seed);
        auto other = ClaudeUsageDatabase::open(seed);
        FUZZ_CHECK(other);
        fill(**other, "o");
        FUZZ_CHECK((*other)->execute("VACUUM"));
    }
    return 0;
}

// Each run merges into a fresh copy of the pristine target, so the outcome does not build on
// earlier inputs and a saved input can be replayed alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder = freshFolder("merge");
    const std::string target = folder + "/AI Usage.sqlite";
    const std::string source = folder + "/imported.sqlite";
    std::filesystem::copy_file(pristineTarget, target);
    writeFile(source, std::string_view(reinterpret_cast<const char*>(data), size));
    auto database = ClaudeUsageDatabase::open(target);
    FUZZ_CHECK(database);
    // Taken after opening, so anything that opening itself changes is not blamed on the merge.
    const std::string before = dump(target);
    const auto sizeBefore = std::filesystem::file_size(target);
    if ((*database)->merge(source)) {
        auto check = (*database)->integrityCheck();
        FUZZ_CHECK(check && *check == "ok");
        const auto after = std::filesystem::file_size(target);
        // The sizes are unsigned, so a file that shrank must count as zero growth: from 100 to 80
        // gives 80 - 80 = 0.
        const auto grown = after - std::min(sizeBefore, after);
        // The fixed part leaves room for tiny inputs, as SQLite grows by whole pages. A 4096-byte
        // input may add 65536 + 262144 = 327680 bytes.
        FUZZ_CHECK_MSG(grown <= 16 * size + 256 * 1024, "the merge grew the target far beyond what it took in");
    } else {
        FUZZ_CHECK_MSG(dump(target) == before, "a refused merge changed the target");
    }
    return 0;
}
