#include "Foundation/FileSystem.h"
#include "Platform/TerminalOpener.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"

#include <chrono>
#include <gtest/gtest.h>
#include <unistd.h>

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

// Each terminal gets the script the way it takes a program, so that the path
// stays one word; the desktop's default terminal is asked of the terminal it
// stands for, past Debian's wrappers that split their command at spaces.
TEST(TerminalOpener, EachTerminalRunsAScriptWithSpacesAsOneWord) {
    struct Row {
        const char* name;
        std::vector<std::string> files;                         // stand-in programs that write down their words
        std::vector<std::pair<std::string, std::string>> links; // link, target
        std::string expected;                                   // the words, one a line, before the script's path
    };
    const std::vector<Row> rows{
        {"x-terminal-emulator for gnome-terminal",
         {"gnome-terminal"},
         {{"x-terminal-emulator", "gnome-terminal.wrapper"}},
         "--\n"},
        {"x-terminal-emulator for xfce4-terminal",
         {"xfce4-terminal"},
         {{"x-terminal-emulator", "xfce4-terminal.wrapper"}},
         "-x\n"},
        {"x-terminal-emulator for xterm", {"xterm"}, {{"x-terminal-emulator", "xterm"}}, "-e\n"},
        {"xterm alone", {"xterm"}, {}, "-e\n"},
        {"gnome-terminal alone", {"gnome-terminal"}, {}, "--\n"},
        {"konsole alone", {"konsole"}, {}, "-e\n"},
    };
    for (const Row& row : rows) {
        harbex::testing::TemporaryFolder folder;
        const std::string bin = folder.path + "/bin";
        ASSERT_TRUE(FileSystem::createDirectories(bin));
        const std::string ran = folder.path + "/ran";
        for (const std::string& file : row.files)
            ASSERT_TRUE(FileSystem::writeAtomically(
                bin + "/" + file,
                "#!/bin/sh\nfor word in \"$@\"; do printf '%s\\n' \"$word\"; done > \"" + ran + "\"\n", 0755));
        // A wrapper as Debian ships them: it hands its command on split at spaces.
        ASSERT_TRUE(FileSystem::writeAtomically(bin + "/" + row.files.front() + ".wrapper",
                                                "#!/bin/sh\nshift\nexec \"${0%/*}/" + row.files.front() + "\" -- $*\n",
                                                0755));
        for (const auto& [link, target] : row.links)
            ASSERT_EQ(::symlink((bin + "/" + target).c_str(), (bin + "/" + link).c_str()), 0) << row.name;
        // Only the stand-ins: the terminals of this machine stay out of it.
        harbex::testing::ScopedEnvironment path("PATH", bin);
        const std::string script = folder.path + "/Renew Claude Login.command";
        ASSERT_TRUE(TerminalOpener::openScript(script)) << row.name;
        EXPECT_TRUE(harbex::testing::waitUntil(
            [&] { return FileSystem::readFile(ran).valueOr("") == row.expected + script + "\n"; },
            std::chrono::seconds(10)))
            << row.name << ": " << FileSystem::readFile(ran).valueOr("");
    }
}

TEST(TerminalOpener, WithoutATerminalTheRequestIsRecorded) {
    harbex::testing::TemporaryFolder folder;
    harbex::testing::ScopedEnvironment path("PATH", folder.path);
    TerminalOpener::clearRecorded();
    EXPECT_FALSE(TerminalOpener::openScript("/tmp/Renew Claude Login.command"));
    EXPECT_EQ(TerminalOpener::recorded(), std::vector<std::string>{"/tmp/Renew Claude Login.command"});
    TerminalOpener::clearRecorded();
}
