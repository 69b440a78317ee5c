/*
 * Tests the jobs handed to a shell: deleting a preferences file, and starting a bundle's
 * executable. One test swaps in a recording runner and inspects the request without running it.
 * The others let the shell run and poll the file system, because the work finishes after the call
 * has returned.
 */
#include "Foundation/PropertyList.h"
#include "Platform/AfterQuitShell.h"
#include "PlatformTestSupport.h"
#include "Support/WaitUntil.h"

using namespace harbex;
using namespace harbex::testing;

namespace {

// Names a test bundle may carry: each stays one path however the shell reads it.
const std::vector<std::string> awkwardNames{
    "Plain",         "With Spaces",          "Quote\"d",    "It's", "$(touch pwned)",
    "`touch pwned`", "semi; touch pwned; x", "back\\slash",
};

class AfterQuitShellTests : public PlatformFixture {
protected:
    // The runner is static, so it would outlast the test. The recording lambda holds a reference
    // to a local vector and must not be called once that vector is gone.
    void TearDown() override { AfterQuitShell::setRunnerForTesting({}); }
};

TEST_F(AfterQuitShellTests, PathsAreArgumentsAndNeverPartOfTheCommandText) {
    std::vector<AfterQuitShell::Request> requests;
    AfterQuitShell::setRunnerForTesting([&](const AfterQuitShell::Request& request) {
        requests.push_back(request);
        return Status();
    });
    // The dollar and brackets would run as a command if the path were pasted into the script.
    const std::string file = home + "/Library/Preferences/$(x).plist";
    ASSERT_TRUE(AfterQuitShell::deletePreferences(file, 1.5));
    ASSERT_EQ(requests.size(), 1u);
    // The delay arrives as $1 and the path as $2. A shell does not scan the result of a quoted
    // expansion again, and the double dash keeps rm from reading a path as an option.
    EXPECT_EQ(requests[0].commandText, R"(/bin/sleep "$1"; /bin/rm -f -- "$2")");
    EXPECT_EQ(requests[0].arguments, (std::vector<std::string>{"1.5", file}));
}

TEST_F(AfterQuitShellTests, DeletesThePreferencesFileWhateverItsName) {
    for (const std::string& name : awkwardNames) {
        const std::string folder = home + "/" + name;
        const std::string file = folder + "/QZ.Harbex.plist";
        write(file, "<plist/>");
        ASSERT_TRUE(AfterQuitShell::deletePreferences(file, 0)) << name;
        EXPECT_TRUE(waitUntil([&] { return !FileSystem::exists(file); })) << name;
        EXPECT_TRUE(FileSystem::isDirectory(folder)) << name;
    }
    // The names hold a relative touch, so a leak would write to the shell's working directory.
    // Both likely places are checked.
    EXPECT_FALSE(FileSystem::exists(home + "/pwned"));
    EXPECT_FALSE(FileSystem::exists("pwned"));
}

TEST_F(AfterQuitShellTests, ReopensTheBundlesExecutableWhateverItsPath) {
    for (const std::string& name : awkwardNames) {
        const std::string bundle = home + "/" + name + "/Harbex.app";
        // Hashing keeps awkward characters out of the marker's own path, and gives each name its
        // own marker so an earlier round cannot satisfy a later wait.
        const std::string started = home + "/started-" + std::to_string(std::hash<std::string>{}(name));
        write(bundle + "/Contents/MacOS/harbex", "#!/bin/sh\ntouch \"$HARBEX_STARTED\"\n", 0755);
        PlistValue::Dictionary info{{"CFBundleExecutable", "harbex"}};
        ASSERT_TRUE(writeXMLPropertyListFile(bundle + "/Contents/Info.plist", PlistValue(info)));
        // The script takes its marker path from the environment it inherits, so this must be set
        // before the reopen call.
        ScopedEnvironment marker("HARBEX_STARTED", started);

        const auto request = AfterQuitShell::reopenRequest(bundle, 0);
        EXPECT_EQ(request.arguments.back(), bundle + "/Contents/MacOS/harbex");
        ASSERT_TRUE(AfterQuitShell::reopenApplication(bundle, 0)) << name;
        EXPECT_TRUE(waitUntil([&] { return FileSystem::exists(started); })) << name;
    }
    EXPECT_FALSE(FileSystem::exists(home + "/pwned"));
    EXPECT_FALSE(FileSystem::exists("pwned"));
}

TEST_F(AfterQuitShellTests, WaitsTheDelayBeforeActing) {
    const std::string file = home + "/Library/Preferences/QZ.Harbex.plist";
    write(file, "<plist/>");
    // The check that follows relies on this call returning well within the 0.3 seconds.
    ASSERT_TRUE(AfterQuitShell::deletePreferences(file, 0.3));
    EXPECT_TRUE(FileSystem::exists(file)); // the shell is still asleep
    EXPECT_TRUE(waitUntil([&] { return !FileSystem::exists(file); }));
}

} // namespace
