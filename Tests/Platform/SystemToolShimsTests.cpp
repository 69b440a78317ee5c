#include "Foundation/Process.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PreferencesDomains.h"
#include "Platform/ProcessTermination.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/SystemToolShims.h"
#include "PlatformTestSupport.h"
#include "Support/WaitUntil.h"

using namespace harbex;
using namespace harbex::testing;

class SystemToolShimsTests : public PlatformFixture {
protected:
    std::string standIn = HARBEX_SYSTEM_TOOL_FOR_TESTS;

    // The base class goes first, as the scripts are installed below the home folder it sets up. If
    // the install fails, the fatal assertion keeps the test body from running.
    void SetUp() override {
        PlatformFixture::SetUp();
        SimulatedWorld::shared().reset();
        ASSERT_TRUE(SystemToolShims::install(standIn));
    }

    // A command that can't be run or takes longer than 20 seconds fails the test, but an empty
    // result is still returned, so callers can read its fields without a check.
    ProcessResult shell(const std::string& command) {
        auto result = Process::run("/bin/sh", {.arguments = {"-c", command}, .timeoutSeconds = 20});
        EXPECT_TRUE(result);
        return result ? *result : ProcessResult{};
    }
    // A new process bears its parent's name until it has executed its program, so a lookup by name
    // has to wait for this. The kernel ends comm with a line break, hence the one added to the
    // name.
    static bool waitUntilNamed(pid_t pid, const std::string& name) {
        return waitUntil(
            [&] { return FileSystem::readFile("/proc/" + std::to_string(pid) + "/comm").valueOr("") == name + "\n"; });
    }
    // The quotes are needed because the path contains a space, in "Application Support". They hold
    // only while the path has no single quote of its own.
    std::string shim(const std::string& tool) { return "'" + SystemToolShims::scriptPath("/usr/bin/" + tool) + "'"; }
};

TEST_F(SystemToolShimsTests, ScriptsReachTheSimulatedToolsWhereTheMacKeepsThem) {
    // The system root may be installed read-only: what the running world
    // writes goes to the user's data folder, laid out as under "/".
    const std::string world = home + "/Library/Application Support/Harbex/System";
    for (const char* tool : {"defaults", "killall", "pgrep"}) {
        const std::string path = world + "/usr/bin/" + tool;
        EXPECT_EQ(SystemToolShims::scriptPath(std::string("/usr/bin/") + tool), path);
        EXPECT_EQ(FileSystem::fileInfo(path)->mode, 0755u) << tool;
    }
    EXPECT_EQ(shell(shim("killall") + " Dock").exitStatus, 0);
    EXPECT_EQ(SystemToolShims::dockRestartJournal(), world + "/private/var/log/dock-restarts.log");
    // The journal is there to look at only because the killall above has just written it.
    EXPECT_EQ(FileSystem::fileInfo(SystemToolShims::dockRestartJournal())->mode, 0600u);
    EXPECT_TRUE(FileSystem::contentsOfDirectory(root).empty()) << "nothing written into the system root";
    EXPECT_EQ(SystemToolShims::scriptPath("/bin/sh"), "/bin/sh") << "real tools stay themselves";
    EXPECT_EQ(SystemToolShims::scriptPath("/usr/bin/id"), "/usr/bin/id");
    EXPECT_FALSE(SystemToolShims::install(folder / "missing-tool")) << "a stand-in that can't run is refused";
}

TEST_F(SystemToolShimsTests, TheStandInDefaultsEditsTheUsersDockPreferences) {
    // The commands are joined with &&, so the status is that of the first one to fail. A failed
    // write would also stop the chain, which is why the values are checked one by one below. The
    // shell turns 'it'\''s' into it's.
    auto result = shell(shim("defaults") + " write com.apple.dock tilesize -float 64.0 && " + shim("defaults") +
                        " write com.apple.dock orientation -string 'it'\\''s' && " + shim("defaults") +
                        " write com.apple.dock autohide -bool true && " + shim("defaults") +
                        " delete com.apple.dock nothing-there");
    EXPECT_EQ(result.exitStatus, 1) << "deleting a missing key fails, as the Mac's does";
    auto& domains = PreferencesDomains::shared();
    // The type given on the command line must survive: -float comes back as a real number and
    // -bool as a boolean, not as text.
    EXPECT_EQ(domains.copyValue("com.apple.dock", "tilesize"), PlistValue(64.0));
    EXPECT_EQ(domains.copyValue("com.apple.dock", "orientation"), PlistValue("it's"));
    EXPECT_EQ(domains.copyValue("com.apple.dock", "autohide"), PlistValue(true));
    EXPECT_EQ(shell(shim("defaults") + " delete com.apple.dock autohide").exitStatus, 0);
    EXPECT_FALSE(domains.copyValue("com.apple.dock", "autohide"));
}

TEST_F(SystemToolShimsTests, TheStandInDefaultsFailsAWriteThatDoesNotReachTheDisk) {
    // No file may grow: a full disk. The signal is ignored so that the write itself fails.
    const std::string full = "trap '' XFSZ; ulimit -f 0; ";
    // The limit is set in the shell of this one command and passed on to the tool; later calls of
    // shell() start without it.
    EXPECT_NE(shell(full + shim("defaults") + " write com.apple.dock tilesize -float 64.0").exitStatus, 0);
    EXPECT_FALSE(PreferencesDomains::shared().copyValue("com.apple.dock", "tilesize"));

    EXPECT_EQ(shell(shim("defaults") + " write com.apple.dock tilesize -float 64.0").exitStatus, 0);
    // Deleting a key means writing the file too. When that fails, the old file must still be
    // whole, so the value 64.0 stays readable.
    EXPECT_NE(shell(full + shim("defaults") + " delete com.apple.dock tilesize").exitStatus, 0);
    EXPECT_EQ(PreferencesDomains::shared().copyValue("com.apple.dock", "tilesize"), PlistValue(64.0));
}

TEST_F(SystemToolShimsTests, AKeyAnotherProcessWroteSurvivesOurNextSave) {
    auto ours = UserDefaults::persistent("QZ.Harbex");
    ours->set("dockFolders", "ours");
    // Another process writes the same file: a key of its own, and one of ours.
    EXPECT_EQ(shell(shim("defaults") + " write QZ.Harbex iconSize -float 64.0 && " + shim("defaults") +
                    " write QZ.Harbex magnifiedSize -float 96.0")
                  .exitStatus,
              0);
    // At this point the file holds iconSize 64 and magnifiedSize 96, neither of which this object
    // set. Saving must merge just the changed key: 96 becomes 128 and iconSize stays.
    ours->set("magnifiedSize", 128.0); // our copy is stale, and saves
    const auto file = UserDefaults::persistent("QZ.Harbex");
    EXPECT_EQ(file->object("iconSize"), PlistValue(64.0)) << "not lost to our stale copy";
    EXPECT_EQ(file->object("dockFolders"), PlistValue("ours"));
    EXPECT_EQ(file->object("magnifiedSize"), PlistValue(128.0)) << "the later write of a key wins";
    // The merge works in both directions: the object now also knows the key that only the other
    // process wrote.
    EXPECT_EQ(ours->object("iconSize"), PlistValue(64.0));
}

TEST_F(SystemToolShimsTests, TheStandInKillallOnlyEverRestartsTheDock) {
    // A real process called Dock: Linux's killall would end it.
    const std::string fakeDock = folder / "Dock";
    // A copy of sleep under the name Dock, since a process is named after the file it was started
    // from.
    ASSERT_TRUE(FileSystem::writeAtomically(fakeDock, FileSystem::readFile("/bin/sleep").valueOr(""), 0755));
    auto process = Process::spawnDetached(fakeDock, {"30"});
    ASSERT_TRUE(process);

    EXPECT_EQ(shell(shim("killall") + " Dock").exitStatus, 0);
    EXPECT_EQ(shell(shim("killall") + " sleep").exitStatus, 1);
    // Two calls, one entry: the refused name must not be counted as a restart.
    EXPECT_EQ(SystemToolShims::dockRestartsInJournal(), 1);
    EXPECT_TRUE(process->isRunning()) << "no real process is signalled";
    process->kill();
}

TEST_F(SystemToolShimsTests, TheStandInPgrepFindsOurProcessesByExactName) {
    // A name of this test's own, so that processes of tests running beside it don't count.
    const std::string name = "Hbx" + std::to_string(::getpid());
    // The file name becomes the process name, of which the kernel keeps 15 characters. "Hbx" and a
    // process number of up to 7 digits make 10, so it fits; a name cut short would never match in
    // waitUntilNamed().
    const std::string program = folder / name;
    ASSERT_TRUE(FileSystem::writeAtomically(program, FileSystem::readFile("/bin/sleep").valueOr(""), 0755));
    const std::string uid = std::to_string(::getuid());
    EXPECT_EQ(shell(shim("pgrep") + " -xq -U " + uid + " " + name).exitStatus, 1);

    auto process = Process::spawnDetached(program, {"30"});
    ASSERT_TRUE(process);
    ASSERT_TRUE(waitUntilNamed(process->pid(), name));
    auto found = shell(shim("pgrep") + " -x -U " + uid + " " + name);
    EXPECT_EQ(found.exitStatus, 0);
    EXPECT_EQ(found.standardOutput, std::to_string(process->pid()) + "\n");
    EXPECT_EQ(shell(shim("pgrep") + " -xq -U " + uid + " " + name).standardOutput, "");
    // Without its last character the name is a mere prefix, as Hbx123 is of Hbx1234, and -x must
    // not accept that.
    EXPECT_EQ(shell(shim("pgrep") + " -xq -U " + uid + " " + name.substr(0, name.size() - 1)).exitStatus, 1)
        << "exactly";
    EXPECT_EQ(shell(shim("pgrep") + " -xq -U " + std::to_string(::getuid() + 1) + " " + name).exitStatus, 1)
        << "another user's";
    process->kill();
}

TEST(ProcessTerminationTests, EachDisableNeedsItsOwnEnable) {
    ProcessTermination termination;
    termination.disableSuddenTermination();
    termination.disableSuddenTermination();
    termination.enableSuddenTermination();
    EXPECT_FALSE(termination.suddenTerminationAllowed());
    termination.enableSuddenTermination();
    // One enable more than there were disables: termination is simply allowed, as after the
    // second.
    termination.enableSuddenTermination();
    EXPECT_TRUE(termination.suddenTerminationAllowed());

    termination.disableAutomaticTermination("hidden");
    // Automatic termination is tracked by reason, so an enable for a reason nobody gave lifts
    // nothing.
    termination.enableAutomaticTermination("another reason");
    EXPECT_FALSE(termination.automaticTerminationAllowed());
    termination.enableAutomaticTermination("hidden");
    EXPECT_TRUE(termination.automaticTerminationAllowed());
}
