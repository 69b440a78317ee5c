#include "Foundation/FileSystem.h"
#include "Foundation/Process.h"
#include "Support/TemporaryFolder.h"
#include "Usage/History/ClaudePaths.h"
#include "Usage/History/ClaudeSnapshotStore.h"

#include <algorithm>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace harbex;

namespace {

// Five-hour window at 42.4%, weekly at 87.5%, both resetting far in the future.
const std::string statusLineJson = R"({"session_id":"s1","model":{"id":"claude-opus-4-5","display_name":"Opus"},)"
                                   R"("rate_limits":{"five_hour":{"used_percentage":42.4,"resets_at":4102444800},)"
                                   R"("seven_day":{"used_percentage":87.5,"resets_at":"2099-12-15T12:00:00Z"}}})";

class StatusLineToolTest : public ::testing::Test {
protected:
    ProcessResult run(const std::string& input, std::map<std::string, std::string> environment = {}) {
        ProcessOptions options;
        options.standardInput = input;
        options.environmentOverrides = {{"HOME", home}};
        for (auto& [name, value] : environment)
            options.environmentOverrides[name] = value;
        options.timeoutSeconds = 30;
        options.workingDirectory = root;
        auto result = Process::run(HARBEX_STATUSLINE_PATH, options);
        EXPECT_TRUE(result);
        return result ? *result : ProcessResult{};
    }

    void chain(const std::string& command, mode_t mode = 0600) {
        ASSERT_TRUE(FileSystem::createDirectories(paths().bridgeFolder(), 0700));
        ASSERT_TRUE(FileSystem::writeAtomically(paths().chainedStatusLine(),
                                                nlohmann::json{{"command", command}}.dump(2), mode));
    }

    ClaudePaths paths() const { return ClaudePaths(home); }

    struct MeasuredRun {
        std::string output;
        long peakBytes = 0; // the largest resident set of the tool or the commands it ran
    };
    // Runs the tool with the file `input` as its standard input and reads its
    // peak memory from its resource usage at its end. A child's peak counts
    // the memory it had before its exec too: a child that shares ours until
    // then (posix_spawn) would carry our peak, a forked copy carries what we
    // hold now. So it is forked, and we first give back what we freed (earlier
    // tests read large files) and hold nothing large.
    MeasuredRun runMeasured(const std::string& input) {
        const std::string out = root + "/stdout";
        std::vector<std::string> variables;
        for (char** entry = environ; *entry; ++entry)
            if (std::string_view(*entry).substr(0, 5) != "HOME=")
                variables.emplace_back(*entry);
        variables.push_back("HOME=" + home);
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::string program = HARBEX_STATUSLINE_PATH;
        char* argv[] = {program.data(), nullptr};

        ::malloc_trim(0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int in = ::open(input.c_str(), O_RDONLY);
            const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = ::open("/dev/null", O_WRONLY);
            if (in < 0 || output < 0 || null < 0 || ::dup2(in, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(null, 2) < 0)
                ::_exit(120);
            ::execve(program.c_str(), argv, envp.data());
            ::_exit(121);
        }
        EXPECT_GT(pid, 0);
        if (pid <= 0)
            return {};
        int status = 0;
        rusage usage{};
        EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        return {FileSystem::readFile(out).valueOr(""), usage.ru_maxrss * 1024};
    }

    // The tool gets HOME from run()'s environment; this process's own stays as it is.
    harbex::testing::TemporaryFolder folder{"harbex-statusline"};
    std::string root = folder.path;
    std::string home = folder.folder("home");
};

} // namespace

TEST_F(StatusLineToolTest, PrintsTheLimitsAndRecordsThem) {
    const auto result = run(statusLineJson);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "5h 42% \u00B7 wk 88%\n");
    EXPECT_EQ(result.standardError, "");

    const auto file = ClaudeSnapshotStore(paths(), 0.08).read();
    ASSERT_TRUE(file);
    EXPECT_EQ(file->snapshot.model, "claude-opus-4-5");
    EXPECT_TRUE(FileSystem::exists(paths().pendingSamples()));
    const auto status = nlohmann::json::parse(*FileSystem::readFile(paths().bridgeStatus()));
    EXPECT_TRUE(status.contains("lastLimits"));
}

TEST_F(StatusLineToolTest, WithoutInputShowsTheStoredSnapshotOrClaude) {
    EXPECT_EQ(run("").standardOutput, "Claude\n");
    EXPECT_EQ(run("not json").standardOutput, "Claude\n");

    run(statusLineJson);
    const auto lastLimits = nlohmann::json::parse(*FileSystem::readFile(paths().bridgeStatus()))["lastLimits"];
    EXPECT_EQ(run("").standardOutput, "5h 42% \u00B7 wk 88%\n");
    const auto status = nlohmann::json::parse(*FileSystem::readFile(paths().bridgeStatus()));
    EXPECT_EQ(status["lastLimits"], lastLimits); // a run without limits keeps it
}

TEST_F(StatusLineToolTest, AResetWindowShowsZeroFromTheStoredSnapshot) {
    ClaudeSnapshotStore store(paths(), 0.08);
    ClaudeStatusPayload payload;
    payload.fiveHour = ClaudeStatusPayload::Window{42, Date(1000)}; // reset long ago
    payload.weekly = ClaudeStatusPayload::Window{87.5, Date(4102444800)};
    ASSERT_TRUE(store.record(payload, Date(900)));
    EXPECT_EQ(run("").standardOutput, "5h 0% \u00B7 wk 88%\n");
}

TEST_F(StatusLineToolTest, ChainedCommandOutputPassesThroughExactly) {
    chain("printf 'line one\\nno newline'");
    const auto result = run(statusLineJson);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "line one\nno newline");
    EXPECT_TRUE(ClaudeSnapshotStore(paths(), 0.08).read()); // limits recorded all the same
}

TEST_F(StatusLineToolTest, ChainedCommandGetsExactlyTheInput) {
    chain("cat");
    const std::string input = statusLineJson + "\n\x01 trailing bytes without newline";
    EXPECT_EQ(run(input).standardOutput, input);
}

TEST_F(StatusLineToolTest, ExitStatusIsZeroWhateverTheChildDoes) {
    struct Case {
        const char* command;
        const char* output;
    };
    const Case cases[] = {
        {"exit 1", ""},
        {"echo to-stderr >&2; printf out; exit 3", "out"},
        {"kill -9 $$", ""},
        {"exec 0<&-; printf closed-stdin", "closed-stdin"},
    };
    for (const auto& c : cases) {
        chain(c.command);
        const auto result = run(statusLineJson);
        EXPECT_EQ(result.exitStatus, 0) << c.command;
        EXPECT_EQ(result.signal, 0) << c.command;
        EXPECT_EQ(result.standardOutput, c.output) << c.command;
        EXPECT_EQ(result.standardError, "") << c.command;
    }
}

// A child that exits without reading a large input, and one that writes a lot
// before reading: neither may deadlock the tool or end it with SIGPIPE.
TEST_F(StatusLineToolTest, LargeInputAndOutputDoNotDeadlock) {
    const std::string bigInput = statusLineJson + std::string(4 << 20, ' ');
    chain("printf early");
    auto result = run(bigInput);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "early");

    chain("head -c 3000000 /dev/zero | tr '\\0' x; cat > /dev/null");
    result = run(bigInput);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, std::string(3000000, 'x'));
}

// The tool's memory stays within a small multiple of its input, whatever the
// input holds: tens of megabytes of small members (a parsed document would be
// many times that) pass to the chained command unchanged.
TEST_F(StatusLineToolTest, MemoryStaysNearTheSizeOfTheInput) {
#ifdef HARBEX_SANITIZED_TOOL
    GTEST_SKIP() << "a tool under AddressSanitizer holds shadow memory and freed blocks: its size says nothing of ours";
#endif
    constexpr std::size_t inputBytes = 16 << 20;
    constexpr long baseline = 16 << 20; // the program and its libraries, with room to spare
    const std::string input = root + "/stdin";
    {
        std::string bytes = R"({"session_id":"s1","filler":{)";
        for (int i = 0; bytes.size() < inputBytes; ++i)
            bytes += "\"k" + std::to_string(i) + "\":[1,{},\"x\"],";
        bytes += R"("end":0},"rate_limits":{"five_hour":{"used_percentage":42.4,"resets_at":4102444800}}})";
        ASSERT_TRUE(FileSystem::writeAtomically(input, bytes));
    }
    const std::string received = root + "/received";
    chain("cat > '" + received + "'");

    const auto run = runMeasured(input);
    EXPECT_EQ(run.output, "");
    EXPECT_LT(run.peakBytes, 3 * long(inputBytes) + baseline) << run.peakBytes / (1 << 20) << " MB";
    EXPECT_TRUE(FileSystem::readFile(received).valueOr("") == FileSystem::readFile(input).valueOr("x"))
        << "the chained command got other bytes";
}

// Nothing of the chained command's standard error is shown, so none of it may
// pile up in the tool either.
TEST_F(StatusLineToolTest, ChainedStandardErrorIsNotKept) {
#ifdef HARBEX_SANITIZED_TOOL
    GTEST_SKIP() << "a tool under AddressSanitizer holds shadow memory and freed blocks: its size says nothing of ours";
#endif
    constexpr long baseline = 16 << 20;
    const std::string input = root + "/stdin";
    ASSERT_TRUE(FileSystem::writeAtomically(input, statusLineJson));
    chain("head -c 48000000 /dev/zero >&2; printf shown");
    const auto run = runMeasured(input);
    EXPECT_EQ(run.output, "shown");
    EXPECT_LT(run.peakBytes, baseline) << run.peakBytes / (1 << 20) << " MB";
}

TEST_F(StatusLineToolTest, UnusableChainedCommandsFallBackToTheLimits) {
    chain("");
    EXPECT_EQ(run(statusLineJson).standardOutput, "5h 42% \u00B7 wk 88%\n");

    ASSERT_TRUE(FileSystem::writeAtomically(paths().chainedStatusLine(), "[\"echo hi\"]", 0600));
    EXPECT_EQ(run(statusLineJson).standardOutput, "5h 42% \u00B7 wk 88%\n");

    // A command others could have written is never run.
    chain("echo run", 0622);
    EXPECT_EQ(run(statusLineJson).standardOutput, "5h 42% \u00B7 wk 88%\n");
    chain("echo run", 0600);
    ASSERT_EQ(::chmod(paths().bridgeFolder().c_str(), 0777), 0);
    EXPECT_EQ(run(statusLineJson).standardOutput, "5h 42% \u00B7 wk 88%\n");
    ASSERT_EQ(::chmod(paths().bridgeFolder().c_str(), 0700), 0);
    EXPECT_EQ(run(statusLineJson).standardOutput, "run\n");
}

TEST_F(StatusLineToolTest, ClaudeHomeVariableConfinesEveryWrite) {
    const std::string other = root + "/other";
    ASSERT_TRUE(FileSystem::createDirectories(other));
    const auto result = run(statusLineJson, {{"HARBEX_CLAUDE_HOME", other}});
    EXPECT_EQ(result.standardOutput, "5h 42% \u00B7 wk 88%\n");
    EXPECT_TRUE(FileSystem::contentsOfDirectory(home).empty());
    EXPECT_EQ(FileSystem::contentsOfDirectory(other), std::vector<std::string>{".claude"});
    EXPECT_EQ(FileSystem::contentsOfDirectory(other + "/.claude"), std::vector<std::string>{"harbex"});
    EXPECT_TRUE(FileSystem::exists(other + "/.claude/harbex/usage-snapshot.json"));

    // A relative value is taken from the working folder (the test's root).
    run(statusLineJson, {{"HARBEX_CLAUDE_HOME", "relative"}});
    EXPECT_TRUE(FileSystem::exists(root + "/relative/.claude/harbex/usage-snapshot.json"));
    EXPECT_TRUE(FileSystem::contentsOfDirectory(home).empty());
}

// Only root can hand a file to another user, so this runs only as root.
TEST_F(StatusLineToolTest, AChainedCommandFileOfAnotherUserIsNotRun) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give the file to another user";
    chain("echo run");
    ASSERT_EQ(::chown(paths().chainedStatusLine().c_str(), 65534, 65534), 0);
    EXPECT_EQ(run(statusLineJson).standardOutput, "5h 42% \u00B7 wk 88%\n");
    ASSERT_EQ(::chown(paths().chainedStatusLine().c_str(), 0, 0), 0);
    EXPECT_EQ(run(statusLineJson).standardOutput, "run\n");
}

// The tool starts without glibc's start (StaticStart.c): exceptions unwind,
// threads start with stacks that can't be executed, thread-local data, errno,
// the clock, the arguments and environment, large copies and the destructors
// and buffers at exit all work as with glibc's own.
TEST(StatusLineToolBinary, ItsOwnStartLeavesTheRunTimeWorking) {
#ifndef HARBEX_STATIC_START_PROBE_PATH
    GTEST_SKIP() << "this C library keeps its own start";
#else
    ProcessOptions options;
    options.environmentOverrides = {{"HARBEX_PROBE", "seen"}};
    options.timeoutSeconds = 30;
    const auto result = Process::run(HARBEX_STATIC_START_PROBE_PATH, options);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->exitStatus, 0);
    EXPECT_EQ(result->standardOutput, "caught thrown 1\n"
                                      "thread 2 1 stack not executable\n"
                                      "errno ENOENT\n"
                                      "clock ok\n"
                                      "argv ok, environment seen\n"
                                      "copy ok\n"
                                      "static destructor\n");
#endif
}

// The tool runs on every refresh of every session: it is linked statically, so
// that no dynamic loader maps and relocates shared libraries before it starts.
TEST(StatusLineToolBinary, StartsWithoutTheDynamicLoader) {
#ifdef HARBEX_SANITIZED_TOOL
    GTEST_SKIP() << "AddressSanitizer's run-time cannot be linked into a static program";
#endif
    std::ifstream file(HARBEX_STATUSLINE_PATH, std::ios::binary);
    Elf64_Ehdr header{};
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(&header), sizeof header));
    ASSERT_EQ(std::memcmp(header.e_ident, ELFMAG, SELFMAG), 0);
    std::vector<Elf64_Phdr> segments(header.e_phnum);
    file.seekg(static_cast<std::streamoff>(header.e_phoff));
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(segments.data()),
                          static_cast<std::streamsize>(segments.size() * sizeof(Elf64_Phdr))));
    EXPECT_TRUE(std::none_of(segments.begin(), segments.end(), [](const Elf64_Phdr& segment) {
        return segment.p_type == PT_INTERP || segment.p_type == PT_DYNAMIC;
    })) << "the tool asks for a dynamic loader or shared libraries";
}
