/*
 * Runs SpeedTest from start to finish against shell scripts that play the measuring program, so no
 * network is used. The scripts take their answers from a scenario folder; a test calls start and
 * lets the clock run until a phase is reached or no step is running, and then reads phase, current
 * and stored. The second fixture puts fake clients on PATH and checks their flags and JSON
 * formats. Several tests make sure that cancelled or late work leaves later values alone and that
 * a failed test doesn't replace the stored result.
 */
#include "Support/TemporaryFolder.h"
#include "Widgets/System/SpeedTest.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

using namespace harbex;

namespace {

using Metric = SpeedTest::Metric;
using Kind = SpeedTest::PhaseKind;

// A stand-in network-quality tool driven by a scenario folder: "pingN" holds
// the JSON of the Nth latency round (the last one repeats), "down"/"up" the
// result of a throughput run, "down-extra"/"up-extra" shell run before it.
class SpeedTestTests : public ::testing::Test {
protected:
    ManualClock clock;
    harbex::testing::TemporaryFolder folder;
    // These initialisers call folder, and members are initialised in the order of declaration, so
    // folder must stay above them.
    std::string scenario = folder.folder("scenario");
    std::string temp = folder.folder("tmp");
    std::string tool;

    void SetUp() override {
        // With -c as first argument the script plays a latency round: it raises the number in
        // count, picks pingN or pinglast, sources the matching -extra file and prints the JSON.
        // Otherwise -u means a download run and anything else an upload run, and the result goes
        // to the file whose name is glued to a -c argument. The progress line comes before the
        // -extra file, so a sleep there leaves a live rate of 512 kbps standing.
        tool = folder.file("networkQuality",
                           "#!/bin/sh\nS='" + scenario +
                               "'\n"
                               "if [ \"$1\" = -c ]; then\n"
                               "  n=$(cat \"$S/count\" 2>/dev/null || echo 0); n=$((n+1)); echo $n > \"$S/count\"\n"
                               "  [ -f \"$S/ping$n\" ] || n=last\n"
                               "  [ -f \"$S/ping$n-extra\" ] && . \"$S/ping$n-extra\"\n"
                               "  cat \"$S/ping$n\"; exit 0\n"
                               "fi\n"
                               "for a in \"$@\"; do case \"$a\" in -c*) out=\"${a#-c}\";; esac; done\n"
                               "if [ \"$1\" = -u ]; then d=down; w=Downlink; else d=up; w=Uplink; fi\n"
                               "printf '%s: capacity 512 kbps\\n' $w\n"
                               "[ -f \"$S/$d-extra\" ] && . \"$S/$d-extra\"\n"
                               "cat \"$S/$d\" > \"$out\"\n");
        ::chmod(tool.c_str(), 0755);
        // There is no ping1, so the first round falls back to pinglast, the second reads ping2,
        // and later ones get pinglast again.
        scene("pinglast", R"({"il_h2_req_resp":[20,22,21],"other":{"interface-type":{"wifi":1}}})");
        scene("ping2", R"({"il_h2_req_resp":[30,30]})");
        scene("down", R"({"dl_throughput":93000000})");
        scene("up", R"({"ul_throughput":41000000})");
    }

    void scene(const std::string& name, const std::string& content) { folder.file("scenario/" + name, content); }
    // A full test leaves count at 2. Without this reset the next one would start at round 3 and
    // read pinglast for both rounds, never ping2.
    void resetCount() { std::filesystem::remove(scenario + "/count"); }

    // Zero running steps alone isn't enough, as a test could be between two steps, so the phase
    // must have left starting and testing too. A cancelled test also counts as settled once its
    // last step has ended.
    bool settled(SpeedTest& test) {
        return clock.runUntil(
            [&] {
                return test.runningSteps() == 0 && test.phase().kind != Kind::starting &&
                       test.phase().kind != Kind::testing;
            },
            20);
    }
};

TEST_F(SpeedTestTests, AFullTest) {
    SpeedTest test(tool, temp);
    test.start();
    // start returns before the tool has answered, so this title is seen ahead of the first round.
    EXPECT_EQ(test.phase().title(), "Starting\u2026");
    ASSERT_TRUE(settled(test));
    EXPECT_EQ(test.phase().kind, Kind::finished);
    ASSERT_TRUE(test.current());
    // 21 is the median of the first round (20, 22, 21); pooling all five samples would give 22.
    EXPECT_EQ(test.current()->ping, 21);
    EXPECT_EQ(test.current()->jitter, 1); // (2 + 1 + 0) / 3, no difference across rounds
    EXPECT_EQ(test.current()->download, 93e6);
    EXPECT_EQ(test.current()->upload, 41e6);
    EXPECT_EQ(test.current()->connection, "Wi-Fi");
    EXPECT_EQ(test.stored(), test.current());
    EXPECT_FALSE(test.live());
    EXPECT_FALSE(test.previous());
    // The result files of both throughput runs must be gone.
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST_F(SpeedTestTests, AFirstRoundWithFewerThanTwoSamplesFails) {
    // A single sample has no neighbour to differ from. ping2 still holds two samples, but they
    // don't rescue the test.
    scene("pinglast", R"({"il_h2_req_resp":[20]})");
    SpeedTest test(tool, temp);
    test.start();
    ASSERT_TRUE(settled(test));
    EXPECT_EQ(test.phase(), (SpeedTest::Phase{Kind::failed, Metric::ping,
                                              "Couldn\u2019t reach the test server. Check the internet connection and "
                                              "try again."}));
    // Metrics that were never measured are marked failed along with the ping, and nothing is
    // stored.
    EXPECT_EQ(test.current()->failed.size(), 4u);
    EXPECT_FALSE(test.stored());
}

TEST_F(SpeedTestTests, ADownloadOnlyFailureKeepsThePartialValues) {
    SpeedTest test(tool, temp);
    test.start();
    ASSERT_TRUE(settled(test));
    const auto first = test.stored();
    ASSERT_TRUE(first);
    resetCount();
    // A throughput of 0 counts as a failed run. The upload still follows, and its new value is
    // kept in current beside the ping.
    scene("down", R"({"dl_throughput":0})");
    scene("up", R"({"ul_throughput":50000000})");
    test.start();
    ASSERT_TRUE(settled(test));
    EXPECT_EQ(test.phase().message, "The download test didn\u2019t complete.");
    EXPECT_EQ(test.current()->ping, 21);
    EXPECT_EQ(test.current()->upload, 50e6);
    EXPECT_FALSE(test.current()->download);
    EXPECT_EQ(test.current()->failed, (std::set<Metric>{Metric::download}));
    // A partial result stays out of the store, which still holds the first test's values.
    EXPECT_EQ(test.stored(), first);
}

TEST_F(SpeedTestTests, CancelRestoresThePreviousResult) {
    SpeedTest test(tool, temp);
    test.start();
    ASSERT_TRUE(settled(test));
    const auto first = test.current();
    resetCount();
    // The 30-second sleep outlasts the limit of 10 used below, so the steps can end in time only
    // if cancel ends the tool.
    scene("down-extra", "sleep 30\n");
    test.start();
    ASSERT_TRUE(clock.runUntil([&] { return test.phase() == SpeedTest::Phase{Kind::testing, Metric::download}; }, 10));
    test.cancel();
    // The phase is set and the old result is back as soon as cancel returns, without waiting for
    // the step to end.
    EXPECT_EQ(test.phase().kind, Kind::cancelled);
    EXPECT_EQ(test.current(), first);
    EXPECT_FALSE(test.previous());
    ASSERT_TRUE(clock.runUntil([&] { return test.runningSteps() == 0; }, 10)); // the tool was ended, not waited for
    // Checked again because the step ends after the cancel, and its outcome must not overwrite the
    // restored state.
    EXPECT_EQ(test.current(), first);
    EXPECT_EQ(test.phase().kind, Kind::cancelled);
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST_F(SpeedTestTests, ACancelledRunThatResumesLateDoesNotTouchTheNextTest) {
    // The first test's ping round answers slowly with 100 ms samples; it is
    // cancelled and a second test starts before that answer arrives.
    scene("ping1", R"({"il_h2_req_resp":[100,100,100]})");
    scene("ping1-extra", "sleep 1\n");
    SpeedTest test(tool, temp);
    test.start();
    // The script raises count before it sleeps, so the file's presence shows that the first round
    // has begun while its answer is still to come.
    ASSERT_TRUE(clock.runUntil([&] { return std::filesystem::exists(scenario + "/count"); }, 10));
    test.cancel();
    EXPECT_FALSE(test.current());
    // count isn't reset: this test's first round is call 2 and reads 30, 30, and its second falls
    // back to pinglast. The jitter is (0 + 2 + 1) / 3 = 1.
    test.start();
    ASSERT_TRUE(clock.runUntil([&] { return test.runningSteps() == 0 && test.phase().kind == Kind::finished; }, 20));
    EXPECT_EQ(test.current()->ping, 30); // its own first round, not the cancelled test's 100
    EXPECT_EQ(test.current()->jitter, 1);
}

TEST_F(SpeedTestTests, ALateLiveReportAfterThePhaseMovedIsDropped) {
    // Holds the upload phase open long enough to send reports by hand.
    scene("up-extra", "sleep 30\n");
    SpeedTest test(tool, temp);
    test.start();
    ASSERT_TRUE(clock.runUntil([&] { return test.phase() == SpeedTest::Phase{Kind::testing, Metric::upload}; }, 10));
    EXPECT_EQ(test.phase().title(), "Testing Upload\u2026");
    test.reportLive(Metric::download, 5e6); // the download run's report arrives late
    // Not compared with an empty value, since the upload run may already have reported its own 512
    // kbps.
    EXPECT_NE(test.live(), 5e6);
    test.reportLive(Metric::upload, 7e6);
    EXPECT_EQ(test.live(), 7e6);
    test.cancel();
    EXPECT_FALSE(test.live());
    // Waits for the last step, so that none is still running when the test object and the
    // temporary folder go out of scope.
    ASSERT_TRUE(clock.runUntil([&] { return test.runningSteps() == 0; }, 10));
}

TEST_F(SpeedTestTests, TheLiveRateComesFromTheToolsProgress) {
    scene("down-extra", "sleep 30\n");
    SpeedTest test(tool, temp);
    test.start();
    // 512 kbps from the progress line arrives as 512,000 bits per second while the script is still
    // asleep, so the rate can't come from the result file.
    ASSERT_TRUE(clock.runUntil([&] { return test.live() == 512e3; }, 10));
    EXPECT_EQ(test.phase(), (SpeedTest::Phase{Kind::testing, Metric::download}));
    test.cancel();
    ASSERT_TRUE(clock.runUntil([&] { return test.runningSteps() == 0; }, 10));
}

TEST_F(SpeedTestTests, StartAndCancelOutsideTheirPhases) {
    SpeedTest missing(folder / "none", temp);
    // Cancelling before any start changes nothing.
    missing.cancel();
    EXPECT_EQ(missing.phase().kind, Kind::idle);
    missing.start();
    EXPECT_EQ(missing.phase().message,
              "This computer doesn\u2019t have a speed test program. Install speedtest-cli or librespeed-cli.");
    EXPECT_FALSE(missing.current());
}

// A distribution's speed-test client stands in for the network-quality tool
// behind the same phases: a fake client script of the client's own name on
// PATH, answering --json as the real one does, never the network.
class SpeedTestClientTests : public SpeedTestTests {
protected:
    // bin must be declared before path, which uses it. It comes first on PATH; the system folders
    // stay because the scripts call cat and sleep.
    std::string bin = folder.folder("bin");
    harbex::testing::ScopedEnvironment path{"PATH", bin + ":/usr/bin:/bin"};

    // The client answers with `ping`, `download` or `upload` by its flags; a
    // file "fail-<phase>" in the scenario makes that run fail.
    void install(const std::string& name, const std::string& ping, const std::string& down, const std::string& up) {
        scene("cping", ping);
        scene("cdown", down);
        scene("cup", up);
        // Each run appends its flags to calls, so a test can check the number and order of runs.
        // Flags outside the three known sets exit with 2, which makes a changed command line show
        // up as a failed run.
        const std::string script = folder.file("bin/" + name, "#!/bin/sh\nS='" + scenario +
                                                                  "'\n"
                                                                  "echo \"$*\" >> \"$S/calls\"\n"
                                                                  "case \"$*\" in\n"
                                                                  "  '--json --no-download --no-upload') p=ping;;\n"
                                                                  "  '--json --no-upload') p=down;;\n"
                                                                  "  '--json --no-download') p=up;;\n"
                                                                  "  *) exit 2;;\n"
                                                                  "esac\n"
                                                                  "[ -f \"$S/fail-$p\" ] && exit 1\n"
                                                                  "cat \"$S/c$p\"\n");
        ::chmod(script.c_str(), 0755);
    }
    std::string calls() {
        std::ifstream in(scenario + "/calls");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

TEST_F(SpeedTestClientTests, EachClientFillsThePhasesFromItsOwnJSON) {
    struct Case {
        const char* client;
        std::string ping, down, up;
        double expectedPing, expectedJitter, expectedDown, expectedUp;
        const char* calls;
    };
    // speedtest-cli gives a single ping without jitter, so it is run twice for latency: |20.5 -
    // 20.5| = 0. librespeed-cli brings its own jitter and is run once. Its 93.5 megabits become
    // 93.5e6 bits per second.
    const Case cases[] = {
        // speedtest-cli: bits per second, a ping per run; the jitter is the two rounds' spread.
        {"speedtest-cli", R"({"ping": 20.5, "download": 0, "upload": 0})", R"({"ping": 22, "download": 93000000.0})",
         R"({"ping": 22, "upload": 41000000.0})", 20.5, 0, 93e6, 41e6,
         "--json --no-download --no-upload\n--json --no-download --no-upload\n--json --no-upload\n--json "
         "--no-download\n"},
        // librespeed-cli: an array of one result in megabits per second, with its own jitter.
        {"librespeed-cli", R"([{"ping": 12.0, "jitter": 1.5, "download": 0, "upload": 0}])",
         R"([{"ping": 12, "jitter": 1, "download": 93.5, "upload": 0}])",
         R"([{"ping": 12, "jitter": 1, "download": 0, "upload": 41.25}])", 12, 1.5, 93.5e6, 41.25e6,
         "--json --no-download --no-upload\n--json --no-upload\n--json --no-download\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        // Starting from an empty bin leaves one fake client to find, and calls must go because the
        // script appends to it.
        std::filesystem::remove_all(bin);
        std::filesystem::create_directories(bin);
        std::filesystem::remove(scenario + "/calls");
        install(c.client, c.ping, c.down, c.up);
        SpeedTest test("", temp);
        test.start();
        ASSERT_TRUE(settled(test));
        EXPECT_EQ(test.phase().kind, Kind::finished) << test.phase().message;
        ASSERT_TRUE(test.current());
        EXPECT_EQ(test.current()->ping, c.expectedPing);
        EXPECT_EQ(test.current()->jitter, c.expectedJitter);
        EXPECT_EQ(test.current()->download, c.expectedDown);
        EXPECT_EQ(test.current()->upload, c.expectedUp);
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(SpeedTestClientTests, AFailedRunSaysWhichPhaseDidNotComplete) {
    install("speedtest-cli", R"({"ping": 20})", R"({"download": 93000000})", R"({"upload": 41000000})");
    // The script tests only whether this file exists, so its content doesn't matter.
    scene("fail-up", "");
    SpeedTest test("", temp);
    test.start();
    ASSERT_TRUE(settled(test));
    EXPECT_EQ(test.phase().kind, Kind::failed);
    EXPECT_EQ(test.phase().message, "The upload test didn\u2019t complete.");
    // The download had finished by then, so its value stays.
    EXPECT_EQ(test.current()->download, 93e6);
    EXPECT_TRUE(test.current()->failed.count(Metric::upload));

    scene("fail-ping", "");
    SpeedTest unreachable("", temp);
    unreachable.start();
    ASSERT_TRUE(settled(unreachable));
    EXPECT_EQ(unreachable.phase().kind, Kind::failed);
    // Either no result at all or one without values will do.
    EXPECT_FALSE(unreachable.current() && unreachable.current()->hasValue());
}

TEST_F(SpeedTestClientTests, TheClientIsFoundOnThePathAndUnavailableWithoutOne) {
    // An empty entry, a relative one and a folder that doesn't exist lead to an empty answer, not
    // an error.
    EXPECT_EQ(SpeedTestTool::findClient(folder / "no-networkQuality", bin + "::relative:/nowhere"), "");
    install("speedtest-cli", "{}", "{}", "{}");
    EXPECT_EQ(SpeedTestTool::findClient(folder / "no-networkQuality", "relative:" + bin), bin + "/speedtest-cli");
    // With both clients in the same folder librespeed-cli wins, so the search goes by preference
    // and not by which was installed first.
    install("librespeed-cli", "{}", "{}", "{}");
    EXPECT_EQ(SpeedTestTool::findClient(folder / "no-networkQuality", bin), bin + "/librespeed-cli");
    EXPECT_EQ(SpeedTestTool::findClient(tool, bin), tool) << "the network-quality tool where it is installed";

    std::filesystem::remove_all(bin);
    SpeedTest none("", temp);
    none.start();
    EXPECT_EQ(none.phase().kind, Kind::failed);
    EXPECT_EQ(none.phase().message,
              "This computer doesn\u2019t have a speed test program. Install speedtest-cli or librespeed-cli.");
}

TEST_F(SpeedTestClientTests, CancellingEndsARunningClientAtOnce) {
    // The script written here is replaced by the one below. There, exec makes the sleep take over
    // the shell's process, so ending the client ends the sleep as well and no child is left
    // running.
    install("speedtest-cli", R"({"ping": 20})", R"({"download": 1})", R"({"upload": 1})");
    // A client that hangs in its download run, as on a stalled network.
    folder.file("bin/speedtest-cli", "#!/bin/sh\ncase \"$*\" in '--json --no-upload') exec sleep 600;; esac\n"
                                     "echo '{\"ping\": 20}'\n");
    ::chmod((bin + "/speedtest-cli").c_str(), 0755);
    SpeedTest test("", temp);
    test.start();
    ASSERT_TRUE(clock.runUntil([&] { return test.phase() == SpeedTest::Phase{Kind::testing, Metric::download}; }, 20));
    test.cancel();
    EXPECT_EQ(test.phase().kind, Kind::cancelled);
    ASSERT_TRUE(clock.runUntil([&] { return test.runningSteps() == 0; }, 10)) << "the client was ended";
}

} // namespace
