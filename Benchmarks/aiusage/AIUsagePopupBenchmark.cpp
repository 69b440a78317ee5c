// AIUsagePopupBenchmark [requests]
//
// Fills a usage database in a temporary home with a million Claude requests
// (90 days, four models), then times, each as the median of a few runs:
//   read   the store's read of the history (limits, totals, local usage of
//          Claude and Codex); it runs on the history's queue when the history
//          changes, never on a click;
//   open   a click on the widget to the popup's first painted frame: the
//          store's published values, the popup's view tree, its layout and
//          its painting. The totals come from what the last read published
//          (the database's per-day sums), so opening reads no transcript and
//          no row.
#include "Foundation/FileSystem.h"
#include "UI/Qt/Snapshot.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/History/ClaudePricing.h"
#include "Widgets/AIUsage/Store/ClaudeUsageService.h"
#include "Widgets/AIUsage/Views/AIUsagePopupView.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace harbex;

namespace {

constexpr double day = 86400; // seconds
const char* const models[] = {"claude-opus-4-1", "claude-sonnet-4-5", "claude-haiku-4-5", "claude-opus-4-5"};

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes its values by copy, so sorting leaves the caller's list in run order; the first open is
// read from that list later. The list must not be empty. With an odd count the result is the true
// middle: 5 reads give index 2, 9 opens index 4.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Writes the requests in chunks, each under its own transcript name and in its own transaction.
// IDs come from the running index, so no two requests share one.
void fill(ClaudeUsageDatabase& database, std::size_t total, Date now) {
    constexpr std::size_t chunk = 10'000;
    const double span = 90 * day;
    for (std::size_t first = 0; first < total; first += chunk) {
        std::vector<ClaudeRequest> requests;
        // The upper bound cuts the last chunk short: a total of 25,000 gives chunks of 10,000,
        // 10,000 and 5,000.
        for (std::size_t index = first; index < std::min(first + chunk, total); ++index) {
            ClaudeRequest request;
            request.messageID = "msg_" + std::to_string(index);
            request.requestID = "req_" + std::to_string(index);
            // Spreads the requests evenly, oldest first. Of a million, index 0 lies 90 days back,
            // index 500,000 lies 45 days back and the last one 7.776 seconds back, so none reaches
            // now.
            request.timestamp = now + (-span + span * double(index) / double(total));
            request.model = models[index % 4];
            request.inputTokens = 1200;
            request.outputTokens = 800;
            request.cacheWriteTokens = 5000;
            request.cacheReadTokens = 40000;
            // Integer division puts 500 requests in a row into one session: 0 to 499 share
            // session-0, and a million make 2,000 sessions.
            request.session = "session-" + std::to_string(index / 500);
            request.project = "harbex";
            requests.push_back(std::move(request));
        }
        const std::string file = "/transcripts/" + std::to_string(first / chunk) + ".jsonl";
        // The rows and the position reached in their file go into one transaction. A failed insert
        // returns before the position is set, and its error comes out through the transaction's
        // result.
        auto written = database.transaction([&]() -> ClaudeUsageDatabase::Result<void> {
            auto inserted = database.insert(requests, file, now);
            if (!inserted)
                return inserted;
            return database.setFileState(file, {first + chunk, 42, first + chunk}, now);
        });
        if (!written) {
            std::fprintf(stderr, "filling the history failed: %s\n", written.error().message.c_str());
            std::exit(1);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin as it is constructed.
    // Offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Text that is not a number parses as 0, which fills nothing.
    const std::size_t total = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;

    // mkdtemp replaces the six X's in place, so it needs this writable string; the home is copied
    // from it only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "harbex-popup-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return 1;
    const std::string home = pattern;
    const AIUsagePaths paths(home);
    AIUsageLog log(paths.log(), "bench");
    // One moment serves the fill, the reads and the popup, so the day boundaries stay the same
    // however long the fill takes.
    const Date now = Date::systemNow();
    {
        // This handle lives only in its block and is gone before the next block opens the same
        // file.
        auto database = ClaudeUsageDatabase::open(paths.database());
        if (!database)
            return 1;
        const auto start = std::chrono::steady_clock::now();
        fill(**database, total, now);
        std::printf("filled %zu requests in %.1f s\n", total, millisecondsSince(start) / 1000);
    }

    {
        // Where a read's time goes.
        auto database = ClaudeUsageDatabase::open(paths.database());
        const Calendar calendar = Calendar::current();
        // Prices that can't be read fall back to an empty set, so the timing goes on without them.
        const ClaudePricing pricing((*database)->prices().valueOr({}));
        auto start = std::chrono::steady_clock::now();
        (void)(*database)->requestCount();
        std::printf("  count       %.1f ms\n", millisecondsSince(start));
        start = std::chrono::steady_clock::now();
        // A failed query also becomes an empty list and shows as 0 rows in the line printed below.
        const auto rows = (*database)->claudeUsageByDay(LocalUsageBuilder::firstDay(now, calendar)).valueOr({});
        std::printf("  by day      %.1f ms (%zu rows)\n", millisecondsSince(start), rows.size());
        start = std::chrono::steady_clock::now();
        (void)ClaudeUsageTotals::compute(**database, pricing, std::nullopt, now, calendar);
        std::printf("  totals      %.1f ms\n", millisecondsSince(start));
    }

    ClaudeUsageService service(paths, log);
    std::vector<double> reads;
    ClaudeUsageService::Reading reading;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // Every run reads the same history at the same moment. The last reading is kept, and both
        // the printed counts and the popup's values come from it.
        reading = service.readNow(now, false);
        reads.push_back(millisecondsSince(start));
    }
    std::printf("read   median %.1f ms (stored %lld requests, last 30 days %lld tokens)\n", median(reads),
                static_cast<long long>(reading.claude.storedRequests),
                static_cast<long long>(reading.claudeLocal ? reading.claudeLocal->last30Days.tokens : 0));

    // The popup's state is set by hand from that reading, so the timed part below gets its figures
    // from memory.
    AIUsagePopupModel model;
    model.values.claude = reading.claude;
    if (reading.claudeLocal)
        model.values.localUsage[AIProviderID::claude] = *reading.claudeLocal;
    model.setupState = AIUsageSetupState::ok();
    model.settings.detailed = true;
    model.hasLoaded = true;
    model.lastRefresh = now;
    model.now = now;
    model.expandedRows = {"claude.today"};
    std::vector<double> opens;
    for (int run = 0; run < 9; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // The view tree is built inside the timed stretch, so each run pays for building it as
        // well as for drawing it.
        const auto png = ui::renderToPng(AIUsagePopupView::body(model), {AIUsagePopupView::width, 700}, 2);
        opens.push_back(millisecondsSince(start));
        if (!png)
            return 1;
    }
    std::printf("open   median %.1f ms, first %.1f ms (view, layout and paint at scale 2, PNG encoding included)\n",
                median(opens), opens.front());
    std::filesystem::remove_all(home);
    return 0;
}
