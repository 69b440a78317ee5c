#include "Foundation/MainQueue.h"
#include "Platform/Launchd.h"
#include "Platform/SystemPaths.h"
#include "Platform/SystemTools.h"
#include "PlatformTestSupport.h"

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

using namespace harbex;
using namespace harbex::testing;

// Provides a launchd instance and an agent's property list on disk, written but not loaded, so
// each test decides when and how to load it.
class LaunchdTests : public PlatformFixture {
protected:
    Launchd launchd;
    std::string label = "QZ.Harbex.ai-usage-helper";
    std::string plist;

    void SetUp() override {
        PlatformFixture::SetUp();
        plist = SystemPaths::launchAgents() + "/" + label + ".plist";
        // exec replaces the shell with sleep, so the process id launchd knows is the long-running
        // program itself and ending it leaves no child behind.
        write(home + "/bin/helper", "#!/bin/sh\nexec sleep 2147483647\n", 0755);
        PlistValue::Dictionary agent{
            {"Label", label},
            {"ProgramArguments", PlistValue::Array{home + "/bin/helper", "ai", "helper"}},
            {"RunAtLoad", true},
            {"KeepAlive", true},
            {"EnvironmentVariables", PlistValue::Dictionary{{"HARBEX_HOME", home}}},
        };
        EXPECT_TRUE(FileSystem::createDirectories(SystemPaths::launchAgents()));
        ASSERT_TRUE(writeXMLPropertyListFile(plist, PlistValue(agent)));
    }

    // Several tests return with their agent still loaded and leave it to this reset.
    void TearDown() override { launchd.reset(); }

    // The lines of a "print" that start with exactly one tab, as "key = value".
    static std::map<std::string, std::string> topLevel(const std::string& text) {
        std::map<std::string, std::string> values;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            // The last line may lack a newline; the end of the text then closes it.
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            // A second tab marks a line of a nested block, such as an argument, which must not be
            // mistaken for a value of the service itself.
            if (line.size() < 2 || line[0] != '\t' || line[1] == '\t')
                continue;
            auto equals = line.find(" = ");
            // Splits at the first " = ". In "\tpid = 42" that is position 4, so the key is the 3
            // characters after the tab, "pid", and the value starts at position 7, "42". Lines
            // without the separator, such as a closing brace, are dropped.
            if (equals != std::string::npos)
                values[line.substr(1, equals - 1)] = line.substr(equals + 3);
        }
        return values;
    }
};

TEST_F(LaunchdTests, BootstrapPrintAndBootoutSpeakLaunchctlsTextAndRunTheProgram) {
    const std::string service = Launchd::serviceTarget(label);
    EXPECT_EQ(service, "gui/" + std::to_string(getuid()) + "/" + label);

    auto notLoaded = launchd.launchctl({"print", service});
    // An unknown service gives 113 for print and kickstart, but 3 for bootout, as the end of this
    // test shows.
    EXPECT_EQ(notLoaded.status, 113);
    EXPECT_NE(notLoaded.output.find("Could not find service \"" + label + "\""), std::string::npos);

    ASSERT_EQ(launchd.launchctl({"bootstrap", Launchd::userDomain(), plist}).status, 0);
    EXPECT_EQ(launchd.launchctl({"bootstrap", Launchd::userDomain(), plist}).status, 5)
        << "loading twice fails as launchctl does";

    auto printed = launchd.launchctl({"print", service});
    ASSERT_EQ(printed.status, 0);
    EXPECT_TRUE(printed.output.starts_with(service + " = {\n"));
    auto values = topLevel(printed.output);
    EXPECT_EQ(values["state"], "running");
    EXPECT_EQ(values["path"], plist);
    EXPECT_EQ(values["last exit code"], "(never exited)");
    ASSERT_TRUE(launchd.pid(label));
    EXPECT_EQ(values["pid"], std::to_string(*launchd.pid(label)));
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_EQ(::kill(*launchd.pid(label), 0), 0) << "the program is a real process";
    EXPECT_NE(printed.output.find("\t\thelper\n"), std::string::npos) << "arguments are a nested block";
    EXPECT_EQ(values.count("helper"), 0u);

    const pid_t first = *launchd.pid(label);
    EXPECT_EQ(launchd.launchctl({"kickstart", "-k", service}).status, 0);
    EXPECT_NE(launchd.pid(label), first) << "kickstart -k starts a new process";

    // Read again because the kickstart changed the process id, and kept because a service that is
    // no longer loaded cannot be asked for it.
    const pid_t running = *launchd.pid(label);
    EXPECT_EQ(launchd.launchctl({"bootout", service}).status, 0);
    EXPECT_FALSE(launchd.isLoaded(label));
    EXPECT_EQ(launchd.launchctl({"bootout", service}).status, 3);
    EXPECT_EQ(launchd.launchctl({"kickstart", "-k", service}).status, 113);
    // The process may outlive the bootout call for a moment, and signal 0 still succeeds on one
    // that has ended but has not been reaped. The result of the wait is dropped because the next
    // line makes the check.
    waitUntil([&] { return ::kill(running, 0) != 0; });
    EXPECT_NE(::kill(running, 0), 0) << "bootout ends the program";
}

TEST_F(LaunchdTests, DisabledServicesShowInPrintDisabledAndCannotLoad) {
    // Loading alone matters here, so no process is started.
    launchd.setStartsPrograms(false);
    const std::string service = Launchd::serviceTarget(label);
    EXPECT_EQ(launchd.launchctl({"disable", service}).status, 0);
    auto listing = launchd.launchctl({"print-disabled", Launchd::userDomain()});
    EXPECT_EQ(listing.status, 0);
    EXPECT_NE(listing.output.find("\"" + label + "\" => disabled"), std::string::npos);
    EXPECT_NE(launchd.launchctl({"bootstrap", Launchd::userDomain(), plist}).status, 0);

    EXPECT_EQ(launchd.launchctl({"enable", service}).status, 0);
    // Enabling takes the label out of the listing altogether instead of showing it with another
    // state.
    EXPECT_EQ(launchd.launchctl({"print-disabled", Launchd::userDomain()}).output.find(label), std::string::npos);
    // load and unload take the property list's path, where bootstrap also needs the domain and
    // bootout the service target.
    EXPECT_EQ(launchd.launchctl({"load", "-w", plist}).status, 0);
    EXPECT_TRUE(launchd.isLoaded(label));
    EXPECT_EQ(launchd.launchctl({"unload", plist}).status, 0);
    EXPECT_FALSE(launchd.isLoaded(label));
}

TEST_F(LaunchdTests, AnExitedProgramReportsItsLastExitCode) {
    // Replaces the sleeping helper from SetUp before the agent is loaded. The agent still has
    // KeepAlive, so "not running" is what it reports between two runs.
    write(home + "/bin/helper", "#!/bin/sh\nexit 3\n", 0755);
    ASSERT_EQ(launchd.launchctl({"bootstrap", Launchd::userDomain(), plist}).status, 0);
    std::map<std::string, std::string> values;
    // The values are assigned outside the lambda, so the checks below look at the same printout
    // that ended the wait.
    waitUntil([&] {
        values = topLevel(launchd.launchctl({"print", Launchd::serviceTarget(label)}).output);
        return values["state"] == "not running";
    });
    EXPECT_EQ(values["state"], "not running");
    EXPECT_EQ(values["last exit code"], "3");
    EXPECT_EQ(values.count("pid"), 0u);
}

// Agents whose program runs until the test lets it end (by making "<program>.stop"),
// writing a line to each output on every start; time is the main queue's.
class KeptAliveAgentTests : public LaunchdTests {
protected:
    // Time for restarts moves only when a test advances this clock, which makes the edges of the
    // throttle exact.
    ManualClock clock;
    std::string program = home + "/bin/agent";
    std::string out = home + "/Logs/agent.out";
    std::string err = home + "/Logs/agent.err";
    // Set for the whole test and restored in TearDown. With this mask a file created as 0644 would
    // come out as 0600, so the mode check on the output files means something.
    mode_t previousMask = ::umask(077);

    void SetUp() override {
        LaunchdTests::SetUp();
        // $0 is the program's own path, so the stop file is "<program>.stop". The script deletes
        // it before exiting; otherwise the next run would find it and end at once. The status 3 is
        // what "last exit code" is compared with.
        write(program,
              "#!/bin/sh\necho run\necho oops >&2\n"
              "while [ ! -e \"$0.stop\" ]; do sleep 0.01; done\nrm -f \"$0.stop\"\nexit 3\n",
              0755);
        EXPECT_TRUE(FileSystem::createDirectories(home + "/Logs"));
    }
    void TearDown() override {
        LaunchdTests::TearDown();
        ::umask(previousMask);
    }

    // Rewrites the base fixture's property list, so it has to come before bootstrap. Entries in
    // extra replace defaults with the same key, which is how one test redirects StandardOutPath.
    void writeAgent(PlistValue::Dictionary extra) {
        PlistValue::Dictionary agent{
            {"Label", label},           {"ProgramArguments", PlistValue::Array{program}},
            {"RunAtLoad", true},        {"StandardOutPath", out},
            {"StandardErrorPath", err},
        };
        for (auto& [key, value] : extra)
            agent[key] = value;
        ASSERT_TRUE(writeXMLPropertyListFile(plist, PlistValue(agent)));
    }
    std::map<std::string, std::string> printed() {
        return topLevel(launchd.launchctl({"print", Launchd::serviceTarget(label)}).output);
    }
    // Lets the running program end and waits (in real time) until launchd noticed.
    void endProgram() {
        const auto running = launchd.pid(label);
        ASSERT_TRUE(running);
        write(program + ".stop", "");
        // Waits for a different process id and not for none, because a program allowed to restart
        // at once may already be running again when this looks.
        ASSERT_TRUE(eventually([&] { return launchd.pid(label) != running; }));
    }
    // Runs the main queue until `condition` holds (at most 10 s of real time):
    // the condition may change on a thread of its own, without posting anything.
    bool eventually(const std::function<bool()>& condition) {
        // Manual time must stand still while polling, or a waiting restart could come due inside a
        // wait; the test advances the clock itself.
        return waitUntil([&] { return clock.runUntil(condition, 0); });
    }
    // An unreadable file gives a marker text in place of a failure, so a poll can begin before the
    // program has created its output.
    static std::string contents(const std::string& path) {
        auto text = FileSystem::readFile(path);
        return text ? *text : std::string("<unreadable>");
    }
};

TEST_F(KeptAliveAgentTests, KeepAliveStartsTheProgramAgainNoSoonerThanTheThrottleAfterItsLastStart) {
    writeAgent({{"KeepAlive", true}});
    ASSERT_EQ(launchd.launchctl({"bootstrap", Launchd::userDomain(), plist}).status, 0);
    const pid_t first = *launchd.pid(label);

    // It ran longer than launchd's 10 s: it starts again at once.
    clock.advance(25);
    endProgram();
    ASSERT_TRUE(eventually([&] { return launchd.pid(label).has_value(); }));
    EXPECT_NE(*launchd.pid(label), first);
    EXPECT_EQ(::kill(*launchd.pid(label), 0), 0);
    EXPECT_EQ(printed()["runs"], "2");

    // It ended at once: the next start waits for the rest of the 10 s.
    endProgram();
    // Taken while the next start is pending; the output paths checked further down come from this
    // same printout.
    auto values = printed();
    EXPECT_EQ(values["state"], "not running");
    EXPECT_EQ(values["last exit code"], "3");
    // The second run started at 25 s and ended without time passing, so the third is due at 35 s.
    // Advancing 9.5 reaches 34.5, still too early, and another 0.5 reaches 35.
    clock.advance(9.5);
    EXPECT_FALSE(launchd.pid(label));
    clock.advance(0.5);
    ASSERT_TRUE(launchd.pid(label));
    EXPECT_EQ(printed()["runs"], "3");
    EXPECT_EQ(printed()["state"], "running");

    // Every run appends to the same files, made 0644 whatever the umask.
    ASSERT_TRUE(eventually([&] { return contents(out) == "run\nrun\nrun\n" && contents(err) == "oops\noops\noops\n"; }))
        << contents(out) << contents(err);
    for (const auto& path : {out, err}) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0644u) << path;
    }
    EXPECT_EQ(values["stdout path"], out);
    EXPECT_EQ(values["stderr path"], err);

    // Booted out, it is ended for good; a waiting start is dropped too.
    const pid_t last = *launchd.pid(label);
    EXPECT_EQ(launchd.launchctl({"bootout", Launchd::serviceTarget(label)}).status, 0);
    // Only ESRCH means that the process is gone; kill can also fail for other reasons, such as
    // missing permission.
    ASSERT_TRUE(eventually([&] { return ::kill(last, 0) != 0 && errno == ESRCH; }));
    // Far past the throttle, so a restart that had survived the bootout would have come due by
    // now.
    clock.advance(60);
    EXPECT_FALSE(launchd.isLoaded(label));
}

TEST_F(KeptAliveAgentTests, TheThrottleIntervalKeyAndAgentsNotKeptAlive) {
    writeAgent({{"KeepAlive", true}, {"ThrottleInterval", std::int64_t(30)}});
    ASSERT_EQ(launchd.launchctl({"bootstrap", Launchd::userDomain(), plist}).status, 0);
    endProgram();
    // The first run started at 0 s, so the interval of 30 replaces the default 10: nothing at 29,
    // a new start at 30.
    clock.advance(29);
    EXPECT_FALSE(launchd.pid(label));
    clock.advance(1);
    EXPECT_TRUE(launchd.pid(label));

    // A kickstart during the wait starts it once, not twice.
    endProgram();
    EXPECT_EQ(launchd.launchctl({"kickstart", Launchd::serviceTarget(label)}).status, 0);
    const auto kicked = launchd.pid(label);
    // Longer than the 30 s interval, so a leftover restart would show as another process id or a
    // fourth run. The three counted are the first start, the throttled restart and the kickstart.
    clock.advance(60);
    EXPECT_EQ(launchd.pid(label), kicked);
    EXPECT_EQ(printed()["runs"], "3");
    EXPECT_EQ(launchd.launchctl({"bootout", Launchd::serviceTarget(label)}).status, 0);

    // The earlier bootout is needed first, because loading a label twice fails. After the new load
    // the count of runs begins again at 1.
    writeAgent({{"KeepAlive", false}});
    ASSERT_EQ(launchd.launchctl({"bootstrap", Launchd::userDomain(), plist}).status, 0);
    endProgram();
    clock.advance(60);
    EXPECT_FALSE(launchd.pid(label));
    EXPECT_EQ(printed()["runs"], "1");
}

TEST_F(KeptAliveAgentTests, AnOutputFileThatCannotBeOpenedFallsBackToNothing) {
    writeAgent({{"KeepAlive", false}, {"StandardOutPath", home + "/Missing/agent.out"}});
    ASSERT_EQ(launchd.launchctl({"bootstrap", Launchd::userDomain(), plist}).status, 0);
    EXPECT_TRUE(launchd.pid(label)) << "the program starts all the same";
    // The text in the error file proves that the program ran, although its other output had
    // nowhere to go.
    ASSERT_TRUE(eventually([&] { return contents(err) == "oops\n"; }));
    // The missing parent folder is not created on the program's behalf.
    EXPECT_FALSE(FileSystem::fileInfo(home + "/Missing"));
    endProgram();
}

TEST_F(LaunchdTests, TheSystemToolsRunnerReachesTheSharedLaunchd) {
    // The shared instance outlives this test and the fixture's TearDown resets only its own
    // member, so the test has to reset this one and turn program starts back on itself.
    Launchd::shared().setStartsPrograms(false);
    auto answer =
        SystemTools::shared().run("/bin/launchctl", {.arguments = {"bootstrap", Launchd::userDomain(), plist}});
    EXPECT_EQ(answer.status, 0);
    EXPECT_TRUE(Launchd::shared().isLoaded(label));
    Launchd::shared().reset();
    Launchd::shared().setStartsPrograms(true);
}
