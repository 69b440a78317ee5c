/*
 * Tests the functions that run the network-quality tool and read its output, one layer below
 * SpeedTest. Plain text goes straight into result, connection, capacity and ProgressLines, while
 * latency and throughput run small shell scripts in place of the tool. A run comes back as a
 * value, a failure with a message for the user, or a cancellation. The throughput tests also check
 * that the result file is gone from temp after success, failure, timeout and cancellation.
 */
#include "Support/TemporaryFolder.h"
#include "Widgets/System/SpeedTestTool.h"

#include <chrono>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>

using namespace harbex;
using namespace harbex::SpeedTestTool;

namespace {

// A stand-in for the network-quality tool, written as a small shell script.
std::string standIn(const harbex::testing::TemporaryFolder& folder, const std::string& body) {
    const std::string path = folder.file("networkQuality", "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

// The flag is shared, so a thread that sets it to true reaches a run already in progress; each
// call gives a new, unset one.
CancelToken token() { return std::make_shared<std::atomic<bool>>(false); }

std::size_t filesIn(const std::string& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}

TEST(SpeedTestToolTests, JsonResults) {
    EXPECT_EQ(std::get<SpeedTestFailure>(result("not json")).message,
              "The test couldn\u2019t connect. Check the internet connection and try again.");
    // Valid JSON that isn't an object gets the same message as text that can't be parsed.
    EXPECT_EQ(std::get<SpeedTestFailure>(result("[1]")).message,
              "The test couldn\u2019t connect. Check the internet connection and try again.");
    EXPECT_EQ(std::get<SpeedTestFailure>(result(R"({"error_code":7})")).message,
              "The test couldn\u2019t connect (error 7).");
    // An error code of 0 means success and leaves the object usable.
    EXPECT_TRUE(std::holds_alternative<Json>(result(R"({"error_code":0})")));
}

TEST(SpeedTestToolTests, ConnectionTypes) {
    // The presence of a key decides, not its value, and Wi-Fi is preferred: wifi false beside
    // cellular true still gives Wi-Fi. An interface-type that isn't an object yields no connection
    // name.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {R"({"other":{"interface-type":{"wifi":false,"cellular":true}}})", "Wi-Fi"},
        {R"({"other":{"interface-type":{"wired":1}}})", "Ethernet"},
        {R"({"other":{"interface-type":{"cellular":1}}})", "Cellular"},
        {R"({"other":{"interface-type":{"loopback":1}}})", std::nullopt},
        {R"({"other":{"interface-type":"wifi"}})", std::nullopt},
        {R"({})", std::nullopt},
    };
    // The parsed result is dereferenced directly, so every text in the table must be a valid JSON
    // object.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(connection(*parseJsonObject(text)), expected) << text;
}

TEST(SpeedTestToolTests, ProgressLines) {
    // The label must match in case, kbps may start with either case, and a rate must be above 0.
    // Units are decimal: 245.317 Mbps is 245,317,000 bits per second.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"Downlink: capacity 245.317 Mbps, responsiveness 300 RPM", 245'317'000},
        {"Downlink: capacity 1.2 Gbps", 1'200'000'000},
        {"Downlink: capacity 512 kbps", 512'000},
        {"Downlink: capacity 512 Kbps", 512'000},
        {"Downlink: capacity 900 bps", 900},
        {"Downlink: capacity 12 Mbit", std::nullopt},
        {"Downlink: capacity 0.000 Mbps", std::nullopt},
        {"Downlink: capacity -3 Mbps", std::nullopt},
        {"Uplink: capacity 20 Mbps", std::nullopt},
        {"downlink: capacity 20 Mbps", std::nullopt},
        {"Downlink: capacity 20", std::nullopt},
        {"Downlink: capacity   7   Mbps", 7'000'000},
    };
    for (const auto& [line, expected] : cases)
        EXPECT_EQ(capacity(line, "Downlink"), expected) << line;
}

TEST(SpeedTestToolTests, ALineSplitAcrossReadsIsJoinedAndReportsAreThrottled) {
    ProgressLines lines("Downlink");
    // The second argument is the time in seconds. Unfinished text is held for the next call, and a
    // carriage return ends a line just as a newline does.
    EXPECT_EQ(lines.feed("Downlink: capac", 0), std::nullopt);
    EXPECT_EQ(lines.feed("ity 10 Mbps\r", 0), 10e6);
    EXPECT_EQ(lines.feed("Downlink: capacity 20 Mbps\n", 0.1), std::nullopt); // within 0.25 s: dropped
    // Of several finished lines the last wins, so 40 is reported, and the tail ending in 5 waits.
    // The next call adds "0 Mbps" to it, which gives 50.
    EXPECT_EQ(lines.feed("Downlink: capacity 30 Mbps\nDownlink: capacity 40 Mbps\nDownlink: capacity 5", 0.4), 40e6);
    EXPECT_EQ(lines.feed("0 Mbps\n", 0.7), 50e6);
}

TEST(SpeedTestToolTests, ALatencyRoundDrainsAChattyTool) {
    harbex::testing::TemporaryFolder folder;
    // Far more than a pipe buffer before the result: a tool read only at its
    // end would block for ever and the round would time out.
    const std::string tool = standIn(folder, "printf '{\"il_h2_req_resp\":[12,14,13],\"pad\":\"'\n"
                                             "head -c 300000 /dev/zero | tr '\\0' x\n"
                                             "printf '\",\"other\":{\"interface-type\":{\"wifi\":1}}}'\n");
    const auto start = std::chrono::steady_clock::now();
    auto outcome = latency(tool, token(), 5);
    ASSERT_TRUE(std::holds_alternative<LatencyRound>(outcome));
    EXPECT_EQ(std::get<LatencyRound>(outcome).samples, (std::vector<double>{12, 14, 13}));
    EXPECT_EQ(std::get<LatencyRound>(outcome).connection, "Wi-Fi");
    // The limit of 4 s lies under the 5 s timeout, so the round must have ended by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
}

TEST(SpeedTestToolTests, ALatencyRoundThatHangsTimesOut) {
    harbex::testing::TemporaryFolder folder;
    // exec puts sleep in the shell's place, so ending the tool leaves no child behind that holds
    // its output open.
    auto outcome = latency(standIn(folder, "exec sleep 30\n"), token(), 0.3);
    ASSERT_TRUE(std::holds_alternative<SpeedTestFailure>(outcome));
    EXPECT_EQ(std::get<SpeedTestFailure>(outcome).message, "The test server didn\u2019t respond in time.");
}

// The throughput stand-in prints progress on the terminal and writes its
// result to the file named by the argument that starts with -c.
std::string throughputTool(const harbex::testing::TemporaryFolder& folder, const std::string& resultJson,
                           const std::string& extra = "") {
    // The script exits with 3 unless its output is a terminal, so a run over a plain pipe would
    // fail. extra goes between the progress line and the writing of the result, where a sleep
    // leaves the result unwritten.
    return standIn(folder, "for a in \"$@\"; do case \"$a\" in -c*) out=\"${a#-c}\";; esac; done\n"
                           "[ -t 1 ] || { echo 'not a terminal' >&2; exit 3; }\n"
                           "printf 'Downlink: capacity 1.2 Gbps\\n'\n" +
                               extra + "printf '%s' '" + resultJson + "' > \"$out\"\n");
}

TEST(SpeedTestToolTests, AThroughputRunReportsLiveRatesAndRemovesItsResultFile) {
    harbex::testing::TemporaryFolder folder;
    const std::string temp = folder.folder("tmp");
    const std::string tool =
        throughputTool(folder, R"({"dl_throughput":93000000,"other":{"interface-type":{"wiredEthernet":1}}})");
    // The lock lets the callback come from a thread other than this one.
    std::mutex mutex;
    std::vector<double> rates;
    auto outcome = throughput(
        tool, SpeedDirection::download, token(),
        [&](double rate) {
            std::lock_guard lock(mutex);
            rates.push_back(rate);
        },
        temp, 10);
    ASSERT_TRUE(std::holds_alternative<ThroughputRun>(outcome));
    EXPECT_EQ(std::get<ThroughputRun>(outcome).value, 93e6);
    EXPECT_EQ(std::get<ThroughputRun>(outcome).connection, "Ethernet");
    // The one progress line of 1.2 Gbps arrives as one report of 1.2e9 bits per second; the final
    // 93e6 isn't sent as a live rate.
    EXPECT_EQ(rates, (std::vector<double>{1.2e9}));
    EXPECT_EQ(filesIn(temp), 0u);
}

TEST(SpeedTestToolTests, EveryWayOutRemovesTheResultFile) {
    harbex::testing::TemporaryFolder folder;
    const std::string temp = folder.folder("tmp");
    struct Case {
        std::string json, extra;
        double timeout;
        std::string message;
    };
    // A rate of 0 and a result for the other direction both count as incomplete. In the last case
    // the script sleeps past the 0.5 s limit before it can write its JSON.
    const Case cases[] = {
        {R"({"dl_throughput":0})", "", 10, "The test didn\u2019t complete."},
        {R"({"ul_throughput":5})", "", 10, "The test didn\u2019t complete."},
        {R"({"error_code":3})", "", 10, "The test couldn\u2019t connect (error 3)."},
        {R"({"dl_throughput":5})", "sleep 30\n", 0.5, "The test server didn\u2019t respond in time."},
    };
    for (const Case& c : cases) {
        auto outcome =
            throughput(throughputTool(folder, c.json, c.extra), SpeedDirection::download, token(), {}, temp, c.timeout);
        ASSERT_TRUE(std::holds_alternative<SpeedTestFailure>(outcome)) << c.json;
        EXPECT_EQ(std::get<SpeedTestFailure>(outcome).message, c.message);
        EXPECT_EQ(filesIn(temp), 0u) << c.json;
    }
    // The cancel comes after 200 ms, far ahead of the 30 s sleep and the 20 s timeout, so neither
    // of those can explain the outcome.
    auto cancelled = token();
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        *cancelled = true;
    });
    auto outcome = throughput(throughputTool(folder, R"({"dl_throughput":5})", "sleep 30\n"), SpeedDirection::download,
                              cancelled, {}, temp, 20);
    // Joined before the end of the scope, since destroying a std::thread that is still joinable
    // ends the process.
    canceller.join();
    EXPECT_TRUE(std::holds_alternative<SpeedTestCancelled>(outcome));
    EXPECT_EQ(filesIn(temp), 0u);
}

TEST(SpeedTestToolTests, AToolThatCannotStart) {
    harbex::testing::TemporaryFolder folder;
    auto outcome = throughput(folder / "missing", SpeedDirection::upload, token(), {}, folder.folder("tmp"), 5);
    ASSERT_TRUE(std::holds_alternative<SpeedTestFailure>(outcome));
    // rfind with position 0 matches only at the very start, so whatever reason follows the colon
    // may vary.
    EXPECT_EQ(std::get<SpeedTestFailure>(outcome).message.rfind("Couldn\u2019t start the test: ", 0), 0u);
}

} // namespace
