/*
 * Checks the safety net that gives users their own macOS Dock back when Harbex ends without
 * restoring it. Arming writes a marker, a shell script and a launch agent, and starts a watcher
 * process. The script then runs from one of two places: the watcher, once the process it waits for
 * is gone, or launchd at the next login. The marker ties these together: without it the script
 * does nothing, and the script removes it only after every key was restored. Disarming takes all
 * of it away, while keeping for login stops just the watcher. Many tests run the real script in
 * /bin/sh against simulated macOS tools.
 */
#include "Dock/System/DockRestoreSafetyNet.h"
#include "Dock/System/SystemDockController.h"
#include "DockSystemTestSupport.h"
#include "Foundation/Process.h"
#include "Platform/ShellQuoting.h"
#include "Platform/SystemToolShims.h"
#include "Support/WaitUntil.h"

#include <csignal>
#include <sstream>
#include <sys/stat.h>

using namespace harbex;
using namespace harbex::testing;

class DockRestoreSafetyNetTests : public DockSystemFixture {
protected:
    // The probe in the last test is a separate process that arms its own safety net, and its
    // marker is looked up through this folder, so the two paths have to agree.
    std::string support = home + "/Library/Application Support/Harbex";
    std::unique_ptr<DockRestoreSafetyNet> net;
    std::vector<std::string> agentsLoaded;

    void SetUp() override {
        DockSystemFixture::SetUp();
        net = std::make_unique<DockRestoreSafetyNet>(support, home + "/Library/LaunchAgents");
    }
    void TearDown() override {
        // A watcher is a real process that could outlive its test, so it is stopped while the
        // temporary home is still in place. Disarming twice is fine, so tests may also do it
        // themselves.
        EXPECT_TRUE(net->disarm());
        Launchd::shared().reset();
        DockSystemFixture::TearDown();
    }

    // A tool's path as the script spells it. The quotes matter because the shims live below
    // "Application Support", which has a space.
    static std::string tool(const std::string& macPath) { return shellQuoted(SystemToolShims::scriptPath(macPath)); }
    // Drops line ends, so text with and without a final newline gives the same list; a test that
    // cares about the last newline has to check it separately.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);)
            result.push_back(line);
        return result;
    }

    // The Dock as we leave it while hidden.
    void hideTheDock() {
        for (const auto& [key, value] : SystemDockController().hiddenValues())
            setSystemDock(key, value);
    }
    // Read from the marker's absence, so it means a run in which every key was restored, and it
    // says something only after arming. A run that failed leaves the marker and counts as not run.
    bool scriptRan() const { return !FileSystem::exists(net->markerPath()); }
};

TEST_F(DockRestoreSafetyNetTests, TheScriptWritesEachSavedKeyInAscendingOrderWithEveryValueQuoted) {
    // Deliberately out of order, with one case for each kind of value: "__unset__" has to become a
    // delete, a whole number has to be written as a float, and the apostrophe has to survive
    // quoting.
    const PlistValue::Dictionary
        backup{
            {"tilesize", 64},        {"orientation", "it's"}, {"autohide-delay", "__unset__"},
            {"autohide", true},      {"no-bouncing", false},  {"autohide-time-modifier", 0.25},
            {"show-recents", false}, // not one of ours: never written
        };
    const std::string marker = "/tmp/o'dd folder/dock-hidden";
    // A single-quoted shell string can't contain an apostrophe, so each one closes the string,
    // adds an escaped apostrophe and opens it again.
    const std::string quotedMarker = "'/tmp/o'\\''dd folder/dock-hidden'";
    const std::string defaultsTool = tool("/usr/bin/defaults");
    // At login, with "opens-at-login" in the marker, the script gives Harbex about 90 seconds (90
    // tries, one second apart) to appear and leaves the Dock to it if it does. The marker is
    // checked again after the wait because it may have gone meanwhile. A failed delete counts only
    // if the key can still be read, since a key that was absent already is the wanted result. One
    // failure doesn't stop the other keys; it keeps the marker and makes the last line, and so the
    // exit status, fail.
    const std::vector<std::string> expected{
        "#!/bin/sh",
        "# Written by Harbex: restores your macOS Dock if Harbex couldn't (crash, Force Quit, restart).",
        "[ -f " + quotedMarker + " ] || exit 0",
        "if [ \"$1\" = login ] && " + tool("/usr/bin/grep") + " -q 'opens-at-login' " + quotedMarker +
            " 2>/dev/null; then",
        "  n=0",
        "  while [ $n -lt 90 ]; do",
        "    " + tool("/usr/bin/pgrep") + " -xq -U \"$(" + tool("/usr/bin/id") + " -u)\" Harbex && exit 0",
        "    " + tool("/bin/sleep") + " 1; n=$((n + 1))",
        "  done",
        "  [ -f " + quotedMarker + " ] || exit 0",
        "fi",
        "failed=",
        defaultsTool + " write 'com.apple.dock' 'autohide' -bool true || failed=1",
        defaultsTool + " delete 'com.apple.dock' 'autohide-delay' 2>/dev/null || ! " + defaultsTool +
            " read 'com.apple.dock' 'autohide-delay' >/dev/null 2>&1 || failed=1",
        defaultsTool + " write 'com.apple.dock' 'autohide-time-modifier' -float 0.25 || failed=1",
        defaultsTool + " write 'com.apple.dock' 'no-bouncing' -bool false || failed=1",
        defaultsTool + " write 'com.apple.dock' 'orientation' -string 'it'\\''s' || failed=1",
        defaultsTool + " write 'com.apple.dock' 'tilesize' -float 64.0 || failed=1",
        "[ -z \"$failed\" ] && " + tool("/bin/rm") + " -f " + quotedMarker,
        tool("/usr/bin/killall") + " Dock 2>/dev/null",
        "[ -z \"$failed\" ]",
    };
    const std::string text = DockRestoreSafetyNet::script(backup, "__unset__", "com.apple.dock", marker);
    EXPECT_EQ(lines(text), expected);
    EXPECT_TRUE(text.ends_with("[ -z \"$failed\" ]\n"));
    // The simulated tools are their shims in the simulated system's writable place, never Linux's programs.
    const std::string world = home + "/Library/Application Support/Harbex/System";
    EXPECT_EQ(SystemToolShims::scriptPath("/usr/bin/killall"), world + "/usr/bin/killall");
    EXPECT_EQ(SystemToolShims::scriptPath("/usr/bin/pgrep"), world + "/usr/bin/pgrep");
    EXPECT_EQ(SystemToolShims::scriptPath("/usr/bin/defaults"), world + "/usr/bin/defaults");
}

TEST_F(DockRestoreSafetyNetTests, NumbersAreWrittenAsShortestDoubles) {
    // Whole numbers keep a ".0", and fractions use the fewest digits that read back as the same
    // double: 0.1 stays "0.1" instead of its long binary expansion.
    for (const auto& [value, text] : std::vector<std::pair<double, std::string>>{
             {64, "64.0"}, {1000, "1000.0"}, {0, "0.0"}, {0.5, "0.5"}, {0.1, "0.1"}, {48.25, "48.25"}, {-2, "-2.0"}}) {
        EXPECT_EQ(DockRestoreSafetyNet::floatText(value), text) << value;
    }
}

TEST_F(DockRestoreSafetyNetTests, HostileValuesStayValuesWhenTheScriptRuns) {
    // A marker path and a value that would be shell code if they were not quoted.
    const std::string odd = folder / "it's $(touch pwned-by-path) `touch pwned2`";
    EXPECT_TRUE(FileSystem::createDirectories(odd));
    const std::string marker = odd + "/dock-hidden";
    ASSERT_TRUE(FileSystem::writeAtomically(marker, ""));
    // The script calls each tool by its shim's path, so the shims must be on disk before it runs.
    ASSERT_TRUE(SystemToolShims::install(SystemToolShims::standInExecutable()));
    // Without quoting, the apostrophe after "left" would end the string, touch would create
    // "pwned", and the final echo would balance the quotes so that the line still parsed.
    const PlistValue::Dictionary backup{{"orientation", "left'; touch \"" + folder.path + "/pwned\"; echo '"},
                                        {"tilesize", 48.0}};
    const std::string script = odd + "/restore-dock.sh";
    ASSERT_TRUE(FileSystem::writeAtomically(
        script, DockRestoreSafetyNet::script(backup, "__unset__", "com.apple.dock", marker), 0755));

    // Run the way the watcher runs it, once the process it waits for is gone (no process has this id).
    const std::string command = DockRestoreSafetyNet::watcherCommand();
    // With sh -c, the words after the command become $0, $1 and $2: a name, the process id and the
    // script's path. As arguments they are never parsed as shell code, whatever characters they
    // contain.
    EXPECT_EQ(command.find(odd), std::string::npos) << "paths go in as arguments";
    // The two touch commands in the folder's name use relative paths, so they would leave their
    // files in this working directory, where the last check looks.
    auto run = Process::run("/bin/sh", {.arguments = {"-c", command, "harbex-dock-watcher", "999999999", script},
                                        .timeoutSeconds = 20,
                                        .workingDirectory = folder.path});
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->exitStatus, 0) << run->standardError;
    // The whole odd string comes back as the orientation, character for character, which shows
    // that it was passed on as one value.
    EXPECT_EQ(systemDock("orientation"), backup.at("orientation"));
    EXPECT_EQ(systemDock("tilesize"), PlistValue(48.0));
    EXPECT_FALSE(FileSystem::exists(marker));
    for (const char* name : {"pwned", "pwned2", "pwned-by-path"})
        EXPECT_FALSE(FileSystem::exists(folder / name)) << name;
}

TEST_F(DockRestoreSafetyNetTests, ArmingWritesTheMarkerTheScriptAndTheAgentAndStartsOneWatcher) {
    const PlistValue::Dictionary backup{{"autohide", false}, {"orientation", "__unset__"}};
    EXPECT_TRUE(net->arm(backup, "__unset__", "com.apple.dock"));
    EXPECT_TRUE(net->isArmed());
    EXPECT_EQ(FileSystem::readFile(net->markerPath()).valueOr("?"), "")
        << "the login item is off: restore at once at login";
    EXPECT_EQ(FileSystem::readFile(net->scriptPath()).valueOr(""),
              DockRestoreSafetyNet::script(backup, "__unset__", "com.apple.dock", net->markerPath()));
    EXPECT_EQ(FileSystem::fileInfo(net->scriptPath())->mode, 0755u);
    EXPECT_EQ(net->label, "QZ.Harbex.restore-dock");
    EXPECT_EQ(net->launchAgentPath, home + "/Library/LaunchAgents/QZ.Harbex.restore-dock.plist");
    // RunAtLoad starts the script as soon as launchd loads the agent. Its "login" argument selects
    // the branch that may wait for Harbex, which a run by the watcher skips.
    EXPECT_EQ(readPropertyListFile(net->launchAgentPath).valueOr(PlistValue()),
              PlistValue(PlistValue::Dictionary{
                  {"Label", "QZ.Harbex.restore-dock"},
                  {"ProgramArguments", PlistValue::Array{"/bin/sh", net->scriptPath(), "login"}},
                  {"RunAtLoad", true},
                  {"AssociatedBundleIdentifiers", PlistValue::Array{"QZ.Harbex"}},
              }));
    // Loading it now would run the script at once, and with an empty marker that would bring the
    // macOS Dock back while Harbex still wants it hidden.
    EXPECT_FALSE(Launchd::shared().isLoaded(net->label)) << "written, never loaded on the spot";

    // Kept from before the disarm below, after which the safety net no longer reports a process.
    const auto watcher = net->watcherProcess();
    // From here on the login item counts as on, so the next arm has to write "opens-at-login", the
    // words the script searches the marker for.
    MainAppLoginItem::setStatusProvider([] { return true; });
    EXPECT_TRUE(net->arm(PlistValue::Dictionary{{"autohide", true}}, "__unset__", "com.apple.dock"));
    EXPECT_EQ(net->watcherProcess(), watcher) << "a second arm keeps the running watcher";
    EXPECT_EQ(FileSystem::readFile(net->markerPath()).valueOr(""), "opens-at-login");
    EXPECT_NE(FileSystem::readFile(net->scriptPath()).valueOr("").find("'autohide' -bool true"), std::string::npos);

    EXPECT_TRUE(net->disarm());
    EXPECT_FALSE(net->isArmed());
    EXPECT_FALSE(net->watcherProcess());
    for (const auto& path : {net->markerPath(), net->scriptPath(), net->launchAgentPath})
        EXPECT_FALSE(FileSystem::exists(path)) << path;
    // Signal 0 delivers nothing and only asks whether the process exists. The call is repeated
    // because the watcher may take a moment to go.
    EXPECT_TRUE(waitUntil([&] { return ::kill(*watcher, 0) != 0; })) << "the watcher ends without running the script";
    EXPECT_TRUE(net->disarm()); // nothing there: fine
}

TEST_F(DockRestoreSafetyNetTests, AFolderThatCannotBeMadeIsTheFailureArmingNames) {
    struct Case {
        std::string blocked; // a file where a folder must go
        const char* failure;
    };
    for (const Case& c : std::vector<Case>{
             {support, "Couldn't make the folder for the Dock's restore script: "},
             {home + "/Library/LaunchAgents", "Couldn't make the folder for the Dock's restore agent: "}}) {
        // The path may hold something already, and the blocking file needs it free.
        if (FileSystem::exists(c.blocked)) {
            ASSERT_TRUE(FileSystem::removeItem(c.blocked));
        }
        // Only the last part of the path is to be blocked; its parent has to exist or the file
        // couldn't be written.
        ASSERT_TRUE(FileSystem::createDirectories(FileSystem::deletingLastPathComponent(c.blocked)));
        ASSERT_TRUE(FileSystem::writeAtomically(c.blocked, "not a folder"));
        auto armed = net->arm({{"autohide", false}}, "__unset__", "com.apple.dock");
        ASSERT_FALSE(armed) << c.blocked;
        EXPECT_TRUE(armed.error().message.starts_with(c.failure)) << armed.error().message;
        EXPECT_FALSE(net->isArmed());
        // Disarming has to succeed after an arm that failed partway, whatever that arm had written
        // so far.
        EXPECT_TRUE(net->disarm());
        // Clears the way so that the next case fails for its own reason, not for this one.
        ASSERT_TRUE(FileSystem::removeItem(c.blocked));
    }
}

TEST_F(DockRestoreSafetyNetTests, KeepingForLoginStopsTheWatcherOnlyWhenTheScriptAndAgentExist) {
    // Nothing was armed, so there is no script to keep, and the call mustn't leave a marker behind
    // either.
    EXPECT_FALSE(net->keepForLogin());
    EXPECT_FALSE(FileSystem::exists(net->markerPath()));

    EXPECT_TRUE(net->arm({{"autohide", false}}, "__unset__", "com.apple.dock"));
    EXPECT_TRUE(FileSystem::removeItem(net->launchAgentPath));
    // Without the agent nothing would run the script at login, so the watcher has to stay as the
    // only way back.
    EXPECT_FALSE(net->keepForLogin());
    EXPECT_TRUE(net->watcherProcess()) << "nothing changed";

    // Arming again writes the missing agent.
    EXPECT_TRUE(net->arm({{"autohide", false}}, "__unset__", "com.apple.dock"));
    EXPECT_TRUE(net->keepForLogin());
    // The login item is off in this test, so arming left the marker empty; keeping for login put
    // these words there itself.
    EXPECT_EQ(FileSystem::readFile(net->markerPath()).valueOr(""), "opens-at-login");
    EXPECT_FALSE(net->watcherProcess());
    // No longer armed, although the marker is still on disk: the files now wait for the next
    // login, not for this process to end.
    EXPECT_FALSE(net->isArmed());
}

TEST_F(DockRestoreSafetyNetTests, TheLaunchAgentRestoresAtLoginWhenHarbexDoesNotOpenAtLogin) {
    setSystemDock("orientation", "left");
    hideTheDock();
    EXPECT_TRUE(
        net->arm({{"autohide", false}, {"autohide-delay", "__unset__"}, {"orientation", "left"}, {"tilesize", 48.0}},
                 "__unset__", "com.apple.dock"));
    EXPECT_TRUE(net->disarm()); // keep the files, as a crash before the next login would have left them
    EXPECT_TRUE(
        net->arm({{"autohide", false}, {"autohide-delay", "__unset__"}, {"orientation", "left"}, {"tilesize", 48.0}},
                 "__unset__", "com.apple.dock"));
    ASSERT_TRUE(net->keepForLogin());                                // the watcher is gone; only the agent remains
    // Keeping for login left "opens-at-login" in the marker, with which the script would wait up
    // to 90 seconds for Harbex. An empty marker makes it restore at once.
    ASSERT_TRUE(FileSystem::writeAtomically(net->markerPath(), "")); // armed while the login item was off
    const int restartsBefore = SystemToolShims::dockRestartsInJournal();

    // The next login: launchd loads the agent and runs its program.
    auto loaded = Launchd::shared().launchctl({"bootstrap", Launchd::userDomain(), net->launchAgentPath});
    ASSERT_EQ(loaded.status, 0) << loaded.output;
    // The script removes the marker before it restarts the Dock, so the marker alone would be too
    // early a sign for the restart count below. The job's process has to be gone as well.
    ASSERT_TRUE(waitUntil([&] { return scriptRan() && !Launchd::shared().pid(net->label); }));
    // "autohide-delay" is missing because its saved value was "__unset__" and the script deleted
    // it. The time modifier and "no-bouncing" still have their hidden values, as this backup
    // doesn't name them.
    EXPECT_EQ(dockFile(), (PlistValue::Dictionary{{"autohide", false},
                                                  {"autohide-time-modifier", 0.0},
                                                  {"no-bouncing", true},
                                                  {"orientation", "left"},
                                                  {"tilesize", 48.0}}))
        << "the saved keys are back; the others were not saved in this backup";
    EXPECT_EQ(SystemToolShims::dockRestartsInJournal(), restartsBefore + 1);

    // Each later login finds no marker and leaves everything alone.
    setSystemDock("autohide", true);
    // Stands for another login by running the loaded job again. With the marker gone the script
    // exits at its first check, so the autohide value set above isn't turned back to false.
    Launchd::shared().launchctl({"kickstart", "-k", Launchd::serviceTarget(net->label)});
    ASSERT_TRUE(waitUntil([&] { return !Launchd::shared().pid(net->label); }));
    EXPECT_EQ(systemDock("autohide"), PlistValue(true));
}

TEST_F(DockRestoreSafetyNetTests, WritesThatFailKeepTheMarkerSoTheNextRunTriesAgain) {
    setSystemDock("orientation", "left");
    hideTheDock();
    const PlistValue::Dictionary backup{
        {"autohide", false}, {"autohide-delay", "__unset__"}, {"orientation", "left"}, {"tilesize", 48.0}};
    EXPECT_TRUE(net->arm(backup, "__unset__", "com.apple.dock"));
    ASSERT_TRUE(net->keepForLogin()); // no watcher: this test runs the script itself
    // Emptied so that the script doesn't spend its login wait looking for Harbex.
    ASSERT_TRUE(FileSystem::writeAtomically(net->markerPath(), ""));
    const std::string defaultsShim = SystemToolShims::scriptPath("/usr/bin/defaults");
    const auto shim = FileSystem::readFile(defaultsShim);
    ASSERT_TRUE(shim);

    struct Case {
        const char* name;
        const char* failing; // the commands of "defaults" that fail, as a full disk makes them
    };
    for (const Case& c : std::vector<Case>{{"every write fails", "write|delete"},
                                           {"only the delete fails", "delete"},
                                           {"only the writes fail", "write"}}) {
        // A wrapper that fails the chosen commands and hands the rest to the real shim. "read" has
        // to keep working in each case, because the script uses it to find out whether a failed
        // delete left the key behind.
        const std::string full = "#!/bin/sh\ncase \"$1\" in " + std::string(c.failing) +
                                 ") echo 'No space left on device' >&2; exit 1;; esac\nexec /bin/sh " +
                                 shellQuoted(defaultsShim + ".real") + " \"$@\"\n";
        // The copy comes first, since the wrapper passes commands on to it.
        ASSERT_TRUE(FileSystem::writeAtomically(defaultsShim + ".real", *shim, 0755));
        ASSERT_TRUE(FileSystem::writeAtomically(defaultsShim, full, 0755));
        auto run = Process::run("/bin/sh", {.arguments = {net->scriptPath(), "login"}, .timeoutSeconds = 20});
        ASSERT_TRUE(run) << run.error().message;
        // In the case where only the delete fails, hiding had set "autohide-delay", so the key can
        // still be read and the failure counts.
        EXPECT_NE(run->exitStatus, 0) << c.name;
        EXPECT_FALSE(scriptRan()) << c.name << ": the marker stays for the next login";
        // A run that fails in part still changes the other keys: with only deletes failing, the
        // writes go through. Hiding again gives the next run the same start.
        hideTheDock();
    }

    // Room again: the next login's run puts every value back, and only then removes the marker.
    ASSERT_TRUE(FileSystem::writeAtomically(defaultsShim, *shim, 0755));
    auto run = Process::run("/bin/sh", {.arguments = {net->scriptPath(), "login"}, .timeoutSeconds = 20});
    ASSERT_TRUE(run) << run.error().message;
    EXPECT_EQ(run->exitStatus, 0) << run->standardError;
    EXPECT_TRUE(scriptRan());
    EXPECT_EQ(systemDock("autohide"), PlistValue(false));
    // Removed altogether, not set to some default, because the user had no value for it.
    EXPECT_EQ(systemDock("autohide-delay"), std::nullopt);
    EXPECT_EQ(systemDock("tilesize"), PlistValue(48.0));
}

TEST_F(DockRestoreSafetyNetTests, AtLoginTheScriptLeavesTheDockToHarbexWhenItIsBack) {
    hideTheDock();
    MainAppLoginItem::setStatusProvider([] { return true; });
    EXPECT_TRUE(net->arm({{"autohide", false}}, "__unset__", "com.apple.dock"));
    ASSERT_TRUE(net->keepForLogin());
    // Harbex has come back at login (any process of ours named so).
    const std::string harbex = folder / "Harbex";
    // The script looks for a process with exactly this name, so a copy of sleep called Harbex is
    // enough to play the application.
    ASSERT_TRUE(FileSystem::writeAtomically(harbex, FileSystem::readFile("/bin/sleep").valueOr(""), 0755));
    // Sleeps for 30 seconds, longer than the 20 the script is given, so it can't end by itself
    // during the run.
    auto app = Process::spawnDetached(harbex, {"30"});
    ASSERT_TRUE(app);
    // The new process may not carry its name yet when the spawn returns, and the script searches
    // by name. Linux shows the name in comm, followed by a newline.
    ASSERT_TRUE(waitUntil([&] {
        return FileSystem::readFile("/proc/" + std::to_string(app->pid()) + "/comm").valueOr("") == "Harbex\n";
    }));

    auto run = Process::run("/bin/sh", {.arguments = {net->scriptPath(), "login"}, .timeoutSeconds = 20});
    // Ended before the checks, so that a failed assertion can't leave it running.
    app->kill();
    ASSERT_TRUE(run);
    EXPECT_EQ(run->exitStatus, 0);
    EXPECT_FALSE(scriptRan()) << "the marker stays for Harbex";
    EXPECT_EQ(systemDock("autohide"), PlistValue(true));

    // Started by the watcher (no "login"), it restores whatever the marker says.
    run = Process::run("/bin/sh", {.arguments = {net->scriptPath()}, .timeoutSeconds = 20});
    ASSERT_TRUE(run);
    EXPECT_TRUE(scriptRan());
    EXPECT_EQ(systemDock("autohide"), PlistValue(false));
}

TEST_F(DockRestoreSafetyNetTests, KillingTheApplicationRestoresTheUsersDockThroughTheWatcher) {
    setSystemDock("autohide", false);
    setSystemDock("orientation", "left");
    setSystemDock("tilesize", 48.0);
    // The whole file, so the comparison at the end also catches keys that Harbex added and didn't
    // take away.
    const auto original = dockFile();
    const std::string ready = folder / "ready";
    // A separate program, because the process that hid the Dock has to be killed and the test must
    // live on to see the result.
    auto probe = Process::spawnDetached(HARBEX_DOCK_HIDE_PROBE, {ready});
    ASSERT_TRUE(probe) << probe.error().message;
    ASSERT_TRUE(waitUntil([&] { return FileSystem::exists(ready); })) << "the application hid the Dock";
    EXPECT_EQ(systemDock("autohide-delay"), PlistValue(1000.0));
    EXPECT_TRUE(FileSystem::exists(net->markerPath()));
    // Counted only once the Dock is hidden, so a restart caused by the hiding isn't taken for the
    // script's.
    const int restartsBefore = SystemToolShims::dockRestartsInJournal();

    probe->kill(); // kill -9: no restore of its own
    // Collects the dead process. Until then it would stay in the process table as a zombie, and
    // its id could still look alive.
    probe->wait();
    ASSERT_TRUE(waitUntil([&] { return scriptRan(); }, std::chrono::seconds(15))) << "the watcher ran the script";
    // A second wait, since the script removes the marker first and restarts the Dock after that.
    ASSERT_TRUE(waitUntil([&] { return SystemToolShims::dockRestartsInJournal() > restartsBefore; }));
    EXPECT_EQ(dockFile(), original) << "the user's own values, and nothing of ours";
    EXPECT_TRUE(FileSystem::exists(net->scriptPath())) << "the script and agent stay until the next verified restore";
}
