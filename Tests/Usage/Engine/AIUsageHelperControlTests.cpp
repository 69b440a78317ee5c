/*
 * Takes the helper's control object through health checks, install, update, restart and uninstall
 * in a temporary home. Every launchctl command is caught by the fixture's process-wide handler and
 * answered by a scripted function when one is set, otherwise by a simulated launchd that keeps its
 * state between commands. The tests then compare the recorded commands, the files on disk and the
 * health that results. Since the record grows with each command, tests clear it before the step
 * they want to judge.
 */
#include "AIUsageHelperFixture.h"
#include "Foundation/PropertyList.h"
#include "Usage/Engine/AIUsageHelperStatus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace harbex;
using Health = AIUsageHelperControl::Health;

namespace aiusagehelpercontroltests {

// Health takes the time as an argument, so heartbeat ages are exact and no test depends on the
// real clock.
const Date now(1'772'528'707); // 2026-03-03 09:05:07 UTC

// A launchctl reply with just an exit status and output. Status 0 means success; the tests use 113
// for a service that launchd cannot find.
ToolResult answer(int status, std::string output = {}) { return {status, std::move(output), "", false}; }

// The body must bring its own tabs and a final newline. One tab marks a line of the service
// itself, two tabs a line inside a nested block, and the health cases depend on that difference.
std::string printed(const std::string& body) {
    return "gui/0/QZ.Harbex.ai-usage-helper = {\n\tactive count = 1\n" + body + "}\n";
}

// Each test gets a new object, and with it a new home, an empty record and a simulated launchd
// with nothing loaded, so no state passes from one test to another.
class HelperControlTest : public ::testing::Test, protected HelperFixture {
protected:
    // Puts the agent in place without install, so a test can have an installed helper while
    // launchctl has recorded nothing. A failed ASSERT leaves only this function, not the test that
    // called it.
    void writePlist() const {
        EXPECT_TRUE(FileSystem::createDirectories(FileSystem::deletingLastPathComponent(control.plistURL())));
        ASSERT_TRUE(
            writeXMLPropertyListFile(control.plistURL(), PlistValue(control.launchAgent(control.installedProgram()))));
    }
    // The start is set one hour before the heartbeat, and no scan or watched folder is given, so
    // only the pid and the heartbeat can affect the health.
    void writeStatus(std::int32_t pid, Date heartbeat) const {
        control.writeStatus({pid, heartbeat - 3600, heartbeat, std::nullopt, std::nullopt, {}});
    }
    // launchctl that answers "print" and "print-disabled" with the given texts.
    void script(int printStatus, std::string print, std::string disabled = "disabled services = {\n}\n") {
        // The texts are captured by copy because the function is called long after script has
        // returned. While it is set, the simulated launchd is bypassed.
        launchctl.answer = [=](const std::vector<std::string>& arguments) {
            if (arguments[0] == "print")
                return answer(printStatus, print);
            if (arguments[0] == "print-disabled")
                return answer(0, disabled);
            // Other commands, such as bootout or kickstart, succeed without output.
            return answer(0);
        };
    }
};

// The rows fix the order in which health is decided: a missing plist comes first, then the
// disabled mark, then whether the service is loaded, then its state, and last the heartbeat. A row
// that meets several conditions shows which one wins.
TEST_F(HelperControlTest, HealthDecisions) {
    const std::string running = printed("\tstate = running\n\tpid = 4242\n\tlast exit code = (never exited)\n");
    const std::string disabledMark = "disabled services = {\n\t\"QZ.Harbex.ai-usage-helper\" => disabled\n}\n";
    struct Case {
        const char* name;
        bool plist;
        int printStatus;
        std::string print;
        std::string disabled;
        // No value means that no status file is written for the row.
        std::optional<std::pair<std::int32_t, double>> status; // pid, heartbeat age
        Health expected;
    };
    // The heartbeat limit is inclusive: 660 s old still counts as running, 661 s as unresponsive.
    // A status file counts only if its pid equals the one launchctl prints, so a heartbeat 5000 s
    // old from pid 4243 is ignored for pid 4242 and gives running without a heartbeat. A pid must
    // be readable as a whole: "42x" does not match a status from pid 42. A label must match in
    // full too, so the mark for the longer label ending in ".x" disables nothing here.
    const Case cases[] = {
        {"no plist, even when loaded", false, 0, running, "", std::pair{4242, 10.0}, Health::notInstalled()},
        {"disabled wins over not loaded", true, 113, "Could not find service", disabledMark, std::nullopt,
         Health::disabled()},
        {"disabled also as => true", true, 0, running, "\t\"QZ.Harbex.ai-usage-helper\" => true\n", std::nullopt,
         Health::disabled()},
        {"another label's mark", true, 0, running, "\t\"QZ.Harbex.ai-usage-helper.x\" => disabled\n", std::nullopt,
         Health::running(std::nullopt)},
        {"not loaded", true, 113, "Could not find service", "", std::nullopt, Health::notRunning("not loaded")},
        {"stopped with an exit code", true, 0, printed("\tstate = not running\n\tlast exit code = 78: EX_CONFIG\n"), "",
         std::nullopt, Health::notRunning("last exit: 78: EX_CONFIG")},
        {"stopped", true, 0, printed("\tstate = waiting\n"), "", std::nullopt, Health::notRunning("stopped")},
        {"nested lines never count", true, 0,
         printed(
             "\tstate = waiting\n\tendpoints = {\n\t\tstate = running\n\t\tpid = 4242\n\t\tlast exit code = 1\n\t}\n"),
         "", std::nullopt, Health::notRunning("stopped")},
        {"heartbeat 660 s old", true, 0, running, "", std::pair{4242, 660.0}, Health::running(now - 660)},
        {"heartbeat 661 s old", true, 0, running, "", std::pair{4242, 661.0}, Health::unresponsive(now - 661)},
        {"status of another process", true, 0, running, "", std::pair{4243, 5000.0}, Health::running(std::nullopt)},
        {"no status file", true, 0, running, "", std::nullopt, Health::running(std::nullopt)},
        {"later line wins", true, 0, printed("\tstate = running\n\tpid = 1\n\tpid = 4242\n"), "", std::pair{4242, 1.0},
         Health::running(now - 1)},
        {"unreadable pid never matches", true, 0, printed("\tstate = running\n\tpid = 42x\n"), "", std::pair{42, 1.0},
         Health::running(std::nullopt)},
    };
    for (const auto& test : cases) {
        // All rows share one home, so both files are removed first; otherwise a row without a
        // plist or status would see those of the row before. The unlink results are ignored
        // because the files may not exist yet.
        SCOPED_TRACE(test.name);
        ::unlink(control.plistURL().c_str());
        ::unlink(control.statusFile().c_str());
        if (test.plist)
            writePlist();
        // Turns the row's age into a time: an age of 660 becomes a heartbeat at now - 660.
        if (test.status)
            writeStatus(test.status->first, now - test.status->second);
        script(test.printStatus, test.print, test.disabled.empty() ? "disabled services = {\n}\n" : test.disabled);
        EXPECT_EQ(control.health(now), test.expected);
    }
}

// A status that cannot be read in full counts as no status, and it does not make a running helper
// unhealthy. The first text has a fraction in its heartbeat, the second lacks the watching list,
// and the third has a pid of 2^32, one more than 32 unsigned bits can hold.
TEST_F(HelperControlTest, StatusWithFractionsOrWithoutWatchingIsNoStatus) {
    writePlist();
    script(0, printed("\tstate = running\n\tpid = 4242\n"));
    const char* broken[] = {
        R"({"pid":4242,"startedAt":"2026-03-03T08:00:00Z","heartbeatAt":"2026-03-03T09:05:00.500Z","watching":[]})",
        R"({"pid":4242,"startedAt":"2026-03-03T08:00:00Z","heartbeatAt":"2026-03-03T09:05:00Z"})",
        R"({"pid":4294967296,"startedAt":"2026-03-03T08:00:00Z","heartbeatAt":"2026-03-03T09:05:00Z","watching":[]})",
        // Beyond what a signed 64-bit reading holds: not wrapped round to -1.
        R"({"pid":18446744073709551615,"startedAt":"2026-03-03T08:00:00Z","heartbeatAt":"2026-03-03T09:05:00Z","watching":[]})",
        "not json",
    };
    EXPECT_TRUE(FileSystem::createDirectories(control.folder()));
    for (const char* text : broken) {
        ASSERT_TRUE(FileSystem::writeAtomically(control.statusFile(), text));
        // For the oversized pids this is the deciding check: a wrapped value would not match 4242
        // either, so health alone would look the same.
        EXPECT_FALSE(control.readStatus()) << text;
        EXPECT_EQ(control.health(now), Health::running(std::nullopt)) << text;
    }
}

// Times lose their fraction rather than being rounded: 1772524800.75 is written as 08:00:00, not
// 08:00:01. Keys come out in alphabetical order, and the two scan fields are left out while they
// have no value.
TEST(AIUsageHelperStatus, WritesSortedWholeSecondJsonAndReadsItBack) {
    AIUsageHelperStatus status{77, Date(1772524800.75), Date(1772528707.25), std::nullopt, std::nullopt, {"a", "b"}};
    EXPECT_EQ(status.encoded(),
              "{\n  \"heartbeatAt\": \"2026-03-03T09:05:07Z\",\n  \"pid\": 77,\n"
              "  \"startedAt\": \"2026-03-03T08:00:00Z\",\n  \"watching\": [\n    \"a\",\n    \"b\"\n  ]\n}");
    // With the scan fields set, the second encoding covers the optional values that the exact text
    // above leaves out.
    status.lastScanAt = Date(1772528700);
    status.lastScan = "nothing new";
    const auto decoded = AIUsageHelperStatus::decode(status.encoded());
    ASSERT_TRUE(decoded);
    // The quarter second was dropped when encoding, so the decoded heartbeat is 1772528707 and not
    // the original value.
    EXPECT_EQ(decoded->heartbeatAt, Date(1772528707));
    EXPECT_EQ(decoded->lastScanAt, Date(1772528700));
    EXPECT_EQ(decoded->lastScan, "nothing new");
    EXPECT_EQ(decoded->watching, (std::vector<std::string>{"a", "b"}));
}

TEST(AIUsageHelperHealth, Summaries) {
    EXPECT_EQ(Health::running(now).summary(), "Running");
    EXPECT_EQ(Health::notRunning("last exit: 1").summary(), "Not running (last exit: 1)");
    EXPECT_EQ(Health::unresponsive(now).summary(), "Not responding");
    EXPECT_EQ(Health::notInstalled().summary(), "Not installed");
    EXPECT_EQ(Health::disabled().summary(), "Turned off in System Settings › General › Login Items");
    // A missing heartbeat does not count against a running helper, for example just after a start.
    // An unresponsive one is unhealthy although its process still exists.
    EXPECT_TRUE(Health::running(std::nullopt).isHealthy());
    EXPECT_FALSE(Health::unresponsive(now).isHealthy());
    EXPECT_EQ(AIUsageHelperControl::Failure::launchd("x").description(), "launchd didn't start the helper: x");
    EXPECT_EQ(AIUsageHelperControl::Failure::missingProgram().description(),
              "This copy of Harbex doesn't include the helper program.");
}

// Checks the dictionary that becomes the launchd plist. KeepAlive makes launchd start the helper
// again when it exits, and ThrottleInterval keeps such starts at least 30 seconds apart.
TEST_F(HelperControlTest, LaunchAgentForTheUserAndForAnotherHome) {
    auto agent = control.launchAgent("/p/harbex");
    EXPECT_EQ(agent.at("Label"), PlistValue("QZ.Harbex.ai-usage-helper"));
    EXPECT_EQ(agent.at("ProgramArguments"), PlistValue(PlistValue::Array{"/p/harbex", "ai", "helper"}));
    EXPECT_EQ(agent.at("RunAtLoad"), PlistValue(true));
    EXPECT_EQ(agent.at("KeepAlive"), PlistValue(true));
    EXPECT_EQ(agent.at("ThrottleInterval"), PlistValue(30));
    EXPECT_EQ(agent.at("ProcessType"), PlistValue("Background"));
    EXPECT_EQ(agent.at("LowPriorityIO"), PlistValue(true));
    EXPECT_EQ(agent.at("Nice"), PlistValue(10));
    EXPECT_EQ(agent.at("AssociatedBundleIdentifiers"), PlistValue(PlistValue::Array{"QZ.Harbex"}));
    EXPECT_EQ(agent.at("StandardOutPath"), PlistValue("/dev/null"));
    // Standard output is discarded, while errors go to a log in the usage folder, where they
    // outlast the process.
    EXPECT_EQ(agent.at("StandardErrorPath"), PlistValue(paths.folder() + "/Helper Errors.log"));
    EXPECT_FALSE(agent.contains("EnvironmentVariables"));
    // The same home written another way is still the user's.
    EXPECT_FALSE(AIUsageHelperControl(AIUsagePaths(home.path + "/"), AIUsagePaths::helperLabel)
                     .launchAgent("/p")
                     .contains("EnvironmentVariables"));

    // With another home and another label, the started process cannot rely on the defaults, so
    // both values reach it through its environment.
    const AIUsageHelperControl other(AIUsagePaths(home.path + "/other"), "test.helper");
    EXPECT_EQ(other.launchAgent("/p").at("EnvironmentVariables"),
              PlistValue(PlistValue::Dictionary{{"HARBEX_HELPER_LABEL", "test.helper"},
                                                {"HARBEX_HOME", home.path + "/other"}}));
}

// Follows a first install and then a second one over a loaded service, using the simulated launchd
// so that the commands have real effects on its state.
TEST_F(HelperControlTest, InstallCopiesWritesTheAgentAndBootstraps) {
    ASSERT_TRUE(control.install(program));
    // The order matters: bootout unloads an earlier instance and enable clears a disabled mark,
    // since launchd refuses to bootstrap a service that is still loaded or disabled. On a first
    // install bootout finds nothing to unload, and install carries on.
    EXPECT_EQ(launchctl.commands(), (std::vector<std::string>{"bootout", "enable", "bootstrap"}));
    EXPECT_EQ(launchctl.calls[0], (std::vector<std::string>{"bootout", control.service()}));
    EXPECT_EQ(launchctl.calls[2], (std::vector<std::string>{"bootstrap", control.userDomain(), control.plistURL()}));
    EXPECT_EQ(control.service(), Launchd::serviceTarget("QZ.Harbex.ai-usage-helper"));

    EXPECT_EQ(FileSystem::readFile(control.installedProgram()).valueOr(""), "#!/bin/sh\nexit 0\n");
    EXPECT_EQ(FileSystem::fileInfo(control.installedProgram())->mode, 0755u);
    // Nothing may remain at the staging path once the program is in its final place.
    EXPECT_FALSE(FileSystem::exists(control.stagingProgram()));
    const auto plist = readPropertyListFile(control.plistURL());
    ASSERT_TRUE(plist);
    EXPECT_EQ(*plist, PlistValue(control.launchAgent(control.installedProgram())));
    EXPECT_TRUE(launchctl.launchd.isLoaded("QZ.Harbex.ai-usage-helper"));
    // The simulated launchd starts no program, so nobody writes a status file and the helper runs
    // without a heartbeat.
    EXPECT_EQ(control.health(now), Health::running(std::nullopt));

    // Installing again over a loaded, disabled service clears both first.
    launchctl.launchd.launchctl({"disable", control.service()});
    // The service is still loaded at this point, yet the mark decides. The disable command went
    // straight to the simulated launchd, so it is not in the record.
    EXPECT_EQ(control.health(now), Health::disabled());
    ASSERT_TRUE(control.install(program));
    EXPECT_EQ(control.health(now), Health::running(std::nullopt));
}

// Install checks the program before it touches launchd. A file without execute permission and a
// path with no file both fail, with no command run and nothing installed.
TEST_F(HelperControlTest, InstallWithoutAnExecutableProgramRunsNothing) {
    ::chmod(program.c_str(), 0644);
    auto installed = control.install(program);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error(), AIUsageHelperControl::Failure::missingProgram());
    EXPECT_FALSE(control.install(home.path + "/nothing"));
    EXPECT_TRUE(launchctl.calls.empty());
    EXPECT_FALSE(control.isInstalled());
}

// One first attempt and five retries make six bootstraps. After each failure the launch state is
// read, because an error does not prove that the service is not loaded.
TEST_F(HelperControlTest, BootstrapRetriesFiveTimesThenReportsLaunchctlsWords) {
    // The message is launchctl's output with surrounding white space removed; if nothing is left,
    // "unknown error" takes its place.
    for (const auto& [output, message] :
         {std::pair<std::string, std::string>{"Bootstrap failed: 5: Input/output error\n",
                                              "Bootstrap failed: 5: Input/output error"},
          {" \n\t", "unknown error"}}) {
        // Both passes use the same fixture, so commands and pauses from the first must go or the
        // exact comparisons below would fail.
        launchctl.calls.clear();
        pauses.clear();
        // The output is named in the capture list because before C++20 a structured binding cannot
        // be captured by the default &.
        launchctl.answer = [&, &output = output](const std::vector<std::string>& arguments) {
            if (arguments[0] == "bootstrap")
                return answer(5, output);
            // Reports the service as not loaded, which is what keeps the retries going.
            if (arguments[0] == "print")
                return answer(113, "Could not find service");
            return answer(0);
        };
        auto installed = control.install(program);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error(), AIUsageHelperControl::Failure::launchd(message));
        std::vector<std::string> expected{"bootout", "enable"};
        for (int attempt = 0; attempt < 6; ++attempt)
            expected.insert(expected.end(), {"bootstrap", "print", "print-disabled"});
        EXPECT_EQ(launchctl.commands(), expected);
        // Pauses fall only between attempts: six attempts give five pauses of 0.25 s, 1.25 s in
        // all, with none after the last failure.
        EXPECT_EQ(pauses, std::vector<double>(5, 0.25));
        // What the install made before launchd refused stays for the next try.
        EXPECT_TRUE(control.isInstalled());
        EXPECT_TRUE(FileSystem::exists(control.installedProgram()));
    }
}

// Bootstrap can fail because the service is already loaded. The state read afterwards shows it
// loaded, so install succeeds at the first attempt without a pause or retry.
TEST_F(HelperControlTest, BootstrapThatComplainsAboutALoadedServiceSucceeds) {
    launchctl.answer = [&](const std::vector<std::string>& arguments) {
        if (arguments[0] == "bootstrap")
            return answer(5, "Bootstrap failed: 5: Input/output error\n");
        if (arguments[0] == "print")
            return answer(0, printed("\tstate = running\n"));
        return answer(0);
    };
    EXPECT_TRUE(control.install(program));
    EXPECT_EQ(launchctl.commands(),
              (std::vector<std::string>{"bootout", "enable", "bootstrap", "print", "print-disabled"}));
    EXPECT_TRUE(pauses.empty());
}

// An update compares the shipped program with the installed copy and restarts the helper only
// after replacing it. It returns true only when it did so.
TEST_F(HelperControlTest, UpdateReplacesOnlyDifferentBytesAndRestarts) {
    EXPECT_FALSE(control.updateIfNeeded(program)); // never installed
    EXPECT_TRUE(launchctl.calls.empty());

    ASSERT_TRUE(control.install(program));
    const auto firstPid = launchctl.launchd.pid("QZ.Harbex.ai-usage-helper");
    launchctl.calls.clear();
    // Equal bytes lead to no launchctl command at all, so a running helper is not interrupted.
    EXPECT_FALSE(control.updateIfNeeded(program));
    EXPECT_TRUE(launchctl.calls.empty());

    // The new script has the same length as the old one, so comparing sizes would miss the change.
    writeProgram("#!/bin/sh\nexit 1\n");
    EXPECT_TRUE(control.updateIfNeeded(program));
    EXPECT_EQ(FileSystem::readFile(control.installedProgram()).valueOr(""), "#!/bin/sh\nexit 1\n");
    // The restart reads the launch state first, then picks kickstart because the service is
    // loaded. The -k option ends the running process, which would otherwise go on with the old
    // program.
    EXPECT_EQ(launchctl.commands(), (std::vector<std::string>{"print", "print-disabled", "kickstart"}));
    EXPECT_EQ(launchctl.calls.back(), (std::vector<std::string>{"kickstart", "-k", control.service()}));
    // A new pid proves that the process was really replaced.
    EXPECT_NE(launchctl.launchd.pid("QZ.Harbex.ai-usage-helper"), firstPid);

    // The installed copy gone while the agent stays: copied back and restarted.
    ::unlink(control.installedProgram().c_str());
    launchctl.calls.clear();
    EXPECT_TRUE(control.updateIfNeeded(program));
    EXPECT_TRUE(FileSystem::exists(control.installedProgram()));
    EXPECT_EQ(launchctl.commands().back(), "kickstart");

    ::chmod(program.c_str(), 0644);
    EXPECT_FALSE(control.updateIfNeeded(program));
}

// Restart needs an installed agent. It then picks its command by launch state: kickstart for a
// loaded service, bootstrap for an unloaded one.
TEST_F(HelperControlTest, RestartKickstartsALoadedHelperAndLoadsAnUnloadedOne) {
    EXPECT_FALSE(control.restart());
    EXPECT_TRUE(launchctl.calls.empty());

    ASSERT_TRUE(control.install(program));
    launchctl.calls.clear();
    EXPECT_TRUE(control.restart());
    EXPECT_EQ(launchctl.commands(), (std::vector<std::string>{"print", "print-disabled", "kickstart"}));

    // Unloads the service behind the control object's back; the plist stays, so there is still
    // something to bootstrap from.
    launchctl.launchd.launchctl({"bootout", control.service()});
    launchctl.calls.clear();
    EXPECT_TRUE(control.restart());
    EXPECT_EQ(launchctl.commands(), (std::vector<std::string>{"print", "print-disabled", "bootstrap"}));
    EXPECT_TRUE(launchctl.launchd.isLoaded("QZ.Harbex.ai-usage-helper"));

    // Here the service looks loaded but kickstart fails with 113, and restart has to pass that
    // failure on.
    launchctl.answer = [](const std::vector<std::string>& arguments) {
        return arguments[0] == "print" ? answer(0, printed("\tstate = running\n"))
                                       : answer(arguments[0] == "kickstart" ? 113 : 0);
    };
    EXPECT_FALSE(control.restart());
}

// Uninstall also works when nothing is installed: it still sends bootout, in case a service is
// loaded without its files.
TEST_F(HelperControlTest, UninstallRemovesWhatInstallMadeAndKeepsTheHistory) {
    control.uninstall();
    EXPECT_EQ(launchctl.commands(), std::vector<std::string>{"bootout"});

    ASSERT_TRUE(control.install(program));
    // Creates the status file that a live helper would leave, so its removal can be checked.
    writeStatus(1, now);
    EXPECT_TRUE(FileSystem::writeAtomically(paths.database(), "db"));
    launchctl.calls.clear();
    control.uninstall();
    EXPECT_EQ(launchctl.commands(), std::vector<std::string>{"bootout"});
    EXPECT_FALSE(launchctl.launchd.isLoaded("QZ.Harbex.ai-usage-helper"));
    for (const auto& gone : {control.plistURL(), control.installedProgram(), control.statusFile()})
        EXPECT_FALSE(FileSystem::exists(gone)) << gone;
    // The bin folder and the usage database outlive the helper, so a later install finds the
    // history again.
    for (const auto& kept : {paths.folder() + "/bin", paths.database()})
        EXPECT_TRUE(FileSystem::exists(kept)) << kept;
    EXPECT_EQ(control.health(now), Health::notInstalled());
}

TEST_F(HelperControlTest, LaunchctlThatCannotStartReadsAsNotLoaded) {
    // Without the plist, health would stop at not installed and never ask launchctl.
    writePlist();
    launchctl.answer = [](const std::vector<std::string>&) {
        return ToolResult{-1, "", "The file “launchctl” doesn’t exist.\n", false};
    };
    // The failure text arrives as the tool's error text with empty output, and the control object
    // hands it on as output, so callers look in one place for the message.
    EXPECT_EQ(control.launchctl({"print"}).output, "The file “launchctl” doesn’t exist.\n");
    // A failed query gives the default state, neither loaded nor disabled.
    EXPECT_EQ(control.launchState(), AIUsageHelperControl::LaunchState{});
    EXPECT_EQ(control.health(now), Health::notRunning("not loaded"));
}

} // namespace aiusagehelpercontroltests
