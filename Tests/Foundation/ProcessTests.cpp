/*
 * Exercises running child processes with real system programs, in two styles: Process::run, which
 * waits and returns the collected output, and Process::spawnDetached, which returns a handle to
 * wait on, poll or terminate. The attached tests go mostly through a small shell helper and cover
 * output, input, time-outs, start failures and environment. The detached ones cover output
 * descriptors, the tie between a child and the thread that started it, and the signal state a
 * child begins with. Several tests change process-wide state or leave children running for a
 * while, so clean-up and its place in the order matter.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/Process.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <signal.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace harbex;

namespace {

// Puts "-c" and the script ahead of the caller's own arguments, which the shell then sees as $0,
// $1 and so on. The options are a copy, so a caller can use the same ones again. If the shell
// can't start, the failure is recorded and an empty result returned, and the calling test carries
// on.
ProcessResult runShell(const std::string& script, ProcessOptions options = {}) {
    options.arguments.insert(options.arguments.begin(), {"-c", script});
    auto result = Process::run("/bin/sh", options);
    EXPECT_TRUE(result) << result.error().message;
    return result ? *result : ProcessResult{};
}

TEST(Process, ReportsExitStatusSignalAndBothOutputs) {
    struct Case {
        const char* script;
        int exitStatus;
        int signal;
        const char* output;
        const char* error;
    };
    // A child killed by a signal shows it in both fields: SIGTERM is 15, so the last case expects
    // exit status 143 and signal 15.
    const Case cases[] = {
        {"echo out; echo err >&2; exit 3", 3, 0, "out\n", "err\n"},
        {"printf 'no newline'", 0, 0, "no newline", ""},
        {"echo before; kill -TERM $$", 128 + SIGTERM, SIGTERM, "before\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const auto result = runShell(c.script);
        EXPECT_EQ(result.exitStatus, c.exitStatus);
        EXPECT_EQ(result.signal, c.signal);
        EXPECT_EQ(result.standardOutput, c.output);
        EXPECT_EQ(result.standardError, c.error);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.succeeded(), c.exitStatus == 0);
    }
}

TEST(Process, LargeOutputOnBothStreamsAndLargeInputDoNotDeadlock) {
    // Far more than a pipe holds, on both streams at once: a reader that took
    // one stream at a time would hang here.
    const auto flood =
        runShell("head -c 6000000 /dev/zero | tr '\\0' o & head -c 4000000 /dev/zero | tr '\\0' e >&2; wait");
    // The shell's bare wait returns 0 once both background pipelines are done. The differing
    // letters and sizes would show bytes that landed in the wrong stream.
    EXPECT_EQ(flood.exitStatus, 0);
    EXPECT_EQ(flood.standardOutput, std::string(6000000, 'o'));
    EXPECT_EQ(flood.standardError, std::string(4000000, 'e'));

    std::string payload;
    // Counting lines differ from one another, so a lost or reordered chunk changes the text, which
    // a run of one letter might hide.
    for (int index = 0; payload.size() < 5'000'000; ++index)
        payload += std::to_string(index) + '\n';
    ProcessOptions options;
    options.standardInput = payload;
    // cat writes while it is still reading, so the input must be fed and the output drained at the
    // same time, or both sides block on full pipes.
    const auto echoed = Process::run("/bin/cat", options);
    ASSERT_TRUE(echoed);
    EXPECT_EQ(echoed->exitStatus, 0);
    // Compared inside EXPECT_TRUE so that a failure doesn't print two texts of five megabytes.
    EXPECT_TRUE(echoed->standardOutput == payload) << "the bytes came back changed";
}

TEST(Process, DiscardedStandardErrorGoesToTheNullDevice) {
    ProcessOptions options;
    options.discardStandardError = true;
    // Three million bytes would block the child on a pipe that nobody reads. The link behind
    // descriptor 2 then shows that the output went to the device itself and wasn't collected and
    // dropped.
    const auto result = runShell("echo out; head -c 3000000 /dev/zero >&2; readlink /proc/self/fd/2 >&1", options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "out\n/dev/null\n");
    EXPECT_EQ(result.standardError, "");
}

TEST(Process, ChildThatNeverReadsItsInputEndsNormally) {
    ProcessOptions options;
    // Ten megabytes don't fit in a pipe, so the writer is still busy when the shell exits. The
    // broken pipe it meets must count neither as an error nor as a time-out.
    options.standardInput = std::string(10 * 1024 * 1024, 'x');
    options.timeoutSeconds = 60; // a safety net only: the run ends as soon as the child does
    const auto result = runShell("echo done; exit 0", options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.standardOutput, "done\n");
}

TEST(Process, TimeOutEndsTheChildAndWhatItStartedInItsGroup) {
    ProcessOptions sleeper;
    sleeper.arguments = {"30"};
    sleeper.timeoutSeconds = 0.2;
    const auto slept = Process::run("/bin/sleep", sleeper);
    ASSERT_TRUE(slept);
    EXPECT_TRUE(slept->timedOut);
    // sleep leaves SIGTERM at its default action, so this shows that the time-out tries the gentle
    // signal first.
    EXPECT_EQ(slept->signal, SIGTERM);
    EXPECT_FALSE(slept->succeeded());

    // The shell ignores SIGTERM, so it takes SIGKILL; its background child holds
    // our pipes open and must not keep the run going.
    ProcessOptions stubborn;
    stubborn.timeoutSeconds = 0.2;
    // An ignored signal stays ignored in the programs a shell starts, so the background sleep
    // doesn't react to SIGTERM either. The script prints that sleep's process id first, and the
    // loop keeps the shell alive until it is killed.
    const auto result = runShell("trap '' TERM; sleep 30 & echo $!; while :; do sleep 1; done", stubborn);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.signal, SIGKILL);
    const std::string backgroundPid = result.standardOutput.substr(0, result.standardOutput.find('\n'));
    ASSERT_FALSE(backgroundPid.empty());
    // SIGKILL is on its way to it; soon it is gone, or a zombie for whoever adopted it.
    const bool ended = harbex::testing::waitUntil([&] {
        // The state letter follows the name in brackets, as in "1234 (sleep) Z". A file that can't
        // be read means the process is gone.
        const auto status = FileSystem::readFile("/proc/" + backgroundPid + "/stat");
        return !status || status->find(") Z ") != std::string::npos;
    });
    EXPECT_TRUE(ended) << "the background child outlived the time-out";
}

TEST(Process, ProgramsThatCannotStartAreErrors) {
    const std::string notExecutable = "/etc/passwd";
    // Three ways to fail: a path that doesn't exist, a file without execute permission, and a bare
    // name that the search doesn't find. The message must name the program exactly as it was
    // given.
    for (const std::string& program :
         {std::string("/no/such/program"), notExecutable, std::string("no-such-program-x")}) {
        const auto result = Process::run(program);
        ASSERT_FALSE(result) << program;
        EXPECT_NE(result.error().message.find("Could not start \"" + program + "\""), std::string::npos);
        EXPECT_EQ(result.error().message.back(), '.');
    }
    ProcessOptions nowhere;
    // The program itself exists here, so the missing folder alone must make the start fail.
    nowhere.workingDirectory = "/no/such/folder";
    EXPECT_FALSE(Process::run("/bin/true", nowhere));
}

TEST(Process, EnvironmentArgumentsAndWorkingFolderReachTheChild) {
    const harbex::testing::ScopedEnvironment inheritedVariable("HARBEX_INHERITED", "from parent");
    ProcessOptions inherited;
    // The space, semicolon and dollar sign would come out changed if the value passed through a
    // shell on its way to the child.
    inherited.environmentOverrides = {{"HARBEX_OVERRIDE", "a b; $HOME"}};
    inherited.arguments = {"sh", "one two", "$NOT_EXPANDED"}; // after the script: $0, $1, $2
    const auto result =
        runShell("printf '%s|%s|%s|%s' \"$HARBEX_INHERITED\" \"$HARBEX_OVERRIDE\" \"$1\" \"$2\"", inherited);
    EXPECT_EQ(result.standardOutput, "from parent|a b; $HOME|one two|$NOT_EXPANDED");

    ProcessOptions replaced;
    // A given environment takes the place of the inherited one, and the overrides are then added
    // to it. The exact match below proves that nothing else leaked in, and expects the names in
    // sorted order.
    replaced.environment = std::map<std::string, std::string>{{"ONLY", "this"}};
    replaced.environmentOverrides = {{"AND", "that"}};
    replaced.workingDirectory = "/usr";
    const auto env = Process::run("/usr/bin/env", replaced);
    ASSERT_TRUE(env);
    EXPECT_EQ(env->standardOutput, "AND=that\nONLY=this\n");
    // There is no PATH in this environment; pwd still works because the shell has it built in.
    const auto pwd = runShell("pwd", replaced);
    EXPECT_EQ(pwd.standardOutput, "/usr\n");
}

TEST(Process, DetachedChildRunsUntilTerminatedAndReportsHowItEnded) {
    auto sleeper = Process::spawnDetached("/bin/sleep", {"30"});
    ASSERT_TRUE(sleeper) << sleeper.error().message;
    EXPECT_GT(sleeper->pid(), 0);
    EXPECT_TRUE(sleeper->isRunning());
    // An empty result means that the wait ran out, not that the child failed.
    EXPECT_FALSE(sleeper->waitFor(0.01)) << "still running";
    sleeper->terminate();
    const auto ended = sleeper->waitFor(30);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->signal, SIGTERM);
    EXPECT_FALSE(sleeper->isRunning());
    sleeper->terminate(); // harmless once it ended

    auto quitter =
        Process::spawnDetached("/bin/sh", {"-c", "exit \"$CODE\""}, std::map<std::string, std::string>{{"CODE", "7"}});
    ASSERT_TRUE(quitter);
    EXPECT_EQ(quitter->wait().exitStatus, 7);

    EXPECT_FALSE(Process::spawnDetached("/no/such/program"));
}

} // namespace

TEST(Process, DetachedChildWritesItsOutputWhereItIsToldAndReportsItsExit) {
    char path[] = "/tmp/harbex-detached-XXXXXX";
    const int file = ::mkstemp(path);
    ASSERT_GE(file, 0);
    // Both streams share one open file and so one write position, which is why "err" follows "out"
    // and doesn't overwrite it.
    auto child = Process::spawnDetached("/bin/sh", {"-c", "echo out; echo err >&2; exit 3"}, std::nullopt, {},
                                        DetachedOutput{file, file});
    ::close(file); // the child holds its own copies
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait().exitStatus, 3);
    auto written = FileSystem::readFile(path);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, "out\nerr\n");
    ::unlink(path);
}

TEST(Process, AChildThatEndsWithUsEndsWhenTheThreadThatStartedItDoes) {
    harbex::testing::TemporaryFolder folder;
    // The handles live out here because they must outlast the thread that fills them.
    std::optional<RunningProcess> tied, free;
    // The kernel ties the child to the thread that started it: a thread that
    // ends stands in for a process that crashes.
    std::thread starter([&] {
        auto started =
            Process::spawnDetached("/bin/sleep", {"30"}, std::nullopt, folder.path, {}, DetachedLifetime::endsWithUs);
        ASSERT_TRUE(started) << started.error().message;
        tied.emplace(std::move(*started));
        auto other = Process::spawnDetached("/bin/sleep", {"30"});
        ASSERT_TRUE(other);
        free.emplace(std::move(*other));
    });
    starter.join();
    // An ASSERT inside the thread's function leaves only that function, so the test has to check
    // for itself that both children started.
    ASSERT_TRUE(tied && free);
    EXPECT_TRUE(harbex::testing::waitUntil([&] { return !tied->isRunning(); })) << "ended with its starter";
    EXPECT_TRUE(free->isRunning()) << "an ordinary child outlives it";
    // Otherwise this child would sleep on for the rest of its thirty seconds.
    free->kill();

    // Its arguments, environment, folder and output reach it as any child's do.
    const std::string out = folder / "out.txt";
    // Close-on-exec means the child gets this file only by being handed it as its output, not by
    // inheriting the descriptor.
    const int descriptor = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    auto child = Process::spawnDetached("/bin/sh", {"-c", "echo \"$WORD $(pwd)\"; exit 4"},
                                        std::map<std::string, std::string>{{"WORD", "tied"}}, folder.path,
                                        {.standardOutput = descriptor}, DetachedLifetime::endsWithUs);
    ::close(descriptor);
    ASSERT_TRUE(child);
    EXPECT_EQ(child->wait().exitStatus, 4);
    EXPECT_EQ(FileSystem::readFile(out).valueOr(""), "tied " + folder.path + "\n");
    EXPECT_FALSE(Process::spawnDetached("/no/such/program", {}, std::nullopt, {}, {}, DetachedLifetime::endsWithUs));
}

namespace {
// Does nothing, but has to be a real function so that the signal counts as caught, not as default
// or ignored.
void noteSignal(int) {}

// The bits of one "SigXxx:" line of /proc/PID/status, as written.
unsigned long long signalBits(const std::string& status, const std::string& name) {
    // Skips the name, the colon and the tab, then reads 16 hexadecimal digits. A missing line
    // gives all ones, so the checks that expect clear bits fail instead of passing by accident.
    const auto at = status.find(name + ":\t");
    return at == std::string::npos ? ~0ULL : std::stoull(status.substr(at + name.size() + 2, 16), nullptr, 16);
}
} // namespace

TEST(Process, AChildThatEndsWithUsStartsWithNoneOfOurHandlersAndNoBlockedSignals) {
    harbex::testing::TemporaryFolder folder;
    // Signal actions belong to the whole process, so the old ones are kept here and put back for
    // the tests that follow.
    struct sigaction caught = {}, ignored = {}, oldUsr1 = {}, oldUsr2 = {}, oldPipe = {}, oldFileSize = {};
    caught.sa_handler = noteSignal;
    ignored.sa_handler = SIG_IGN;
    sigaction(SIGUSR1, &caught, &oldUsr1);
    sigaction(SIGUSR2, &ignored, &oldUsr2);
    sigaction(SIGPIPE, &ignored, &oldPipe);
    sigaction(SIGXFSZ, &ignored, &oldFileSize); // as the app runs
    sigset_t blocked, previous;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    // A blocked signal stays blocked across fork and exec unless someone clears it, which is what
    // the child's SigBlk line will tell.
    pthread_sigmask(SIG_BLOCK, &blocked, &previous);

    const std::string out = folder / "status.txt";
    const int descriptor = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Found on PATH, as a bare name.
    auto child = Process::spawnDetached("cat", {"/proc/self/status"}, std::nullopt, {}, {.standardOutput = descriptor},
                                        DetachedLifetime::endsWithUs);
    ::close(descriptor);
    // Restored before the first ASSERT, which could leave the test early with our handlers and
    // mask still in place.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    sigaction(SIGUSR1, &oldUsr1, nullptr);
    sigaction(SIGUSR2, &oldUsr2, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    sigaction(SIGXFSZ, &oldFileSize, nullptr);
    ASSERT_TRUE(child) << child.error().message;
    // The child must have ended before its output file is read, or the status text could be
    // incomplete.
    EXPECT_EQ(child->wait().exitStatus, 0);

    const std::string status = FileSystem::readFile(out).valueOr("");
    // Signal n sits at bit n - 1: SIGPIPE is 13, so its mask is 0x1000.
    const auto bit = [](int signal) { return 1ULL << (signal - 1); };
    EXPECT_EQ(signalBits(status, "SigBlk"), 0u) << status;
    EXPECT_EQ(signalBits(status, "SigCgt"), 0u) << "no handler of ours is left in the child";
    EXPECT_TRUE(signalBits(status, "SigIgn") & bit(SIGUSR2)) << "an ignored signal stays ignored, as across any exec";
    EXPECT_FALSE(signalBits(status, "SigIgn") & bit(SIGPIPE)) << "SIGPIPE ends the child as usual";
    EXPECT_FALSE(signalBits(status, "SigIgn") & bit(SIGXFSZ)) << "a file-size limit is the child's own affair";
}
