#include "Foundation/FileSystem.h"
#include "Platform/TerminalOpener.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace harbex;

TEST(TerminalOpener, TheFirstTerminalOnThePathRunsTheScriptAsOneWord) {
    harbex::testing::TemporaryFolder folder;
    const std::string bin = folder.path + "/bin";
    ASSERT_TRUE(FileSystem::createDirectories(bin));
    // A stand-in terminal that writes down the words it was given, one a line:
    // the desktop's default one, which is asked before any other the system has.
    ASSERT_TRUE(FileSystem::writeAtomically(
        bin + "/x-terminal-emulator",
        "#!/bin/sh\nfor word in \"$@\"; do printf '%s\\n' \"$word\"; done > \"" + folder.path + "/ran\"\n", 0755));
    harbex::testing::ScopedEnvironment path("PATH", bin + ":/usr/bin:/bin");
    TerminalOpener::clearRecorded();
    const std::string script = folder.path + "/it's a script; rm -rf x.command";
    EXPECT_TRUE(TerminalOpener::openScript(script));
    ASSERT_TRUE(
        harbex::testing::waitUntil([&] { return FileSystem::exists(folder.path + "/ran"); }, std::chrono::seconds(10)));
    ASSERT_TRUE(harbex::testing::waitUntil(
        [&] { return FileSystem::readFile(folder.path + "/ran").valueOr("") == "-e\n" + script + "\n"; },
        std::chrono::seconds(10)))
        << FileSystem::readFile(folder.path + "/ran").valueOr("");
    EXPECT_TRUE(TerminalOpener::recorded().empty());
}

TEST(TerminalOpener, WithoutATerminalTheRequestIsRecorded) {
    harbex::testing::TemporaryFolder folder;
    harbex::testing::ScopedEnvironment path("PATH", folder.path);
    TerminalOpener::clearRecorded();
    EXPECT_FALSE(TerminalOpener::openScript("/tmp/Renew Claude Login.command"));
    EXPECT_EQ(TerminalOpener::recorded(), std::vector<std::string>{"/tmp/Renew Claude Login.command"});
    TerminalOpener::clearRecorded();
}
