#include "Foundation/FileSystem.h"
#include "Foundation/Process.h"
#include "Widgets/AIUsage/Claude/ClaudePaths.h"
#include "Widgets/AIUsage/Claude/ClaudeSnapshotStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

using namespace harbex;

namespace {

// Five-hour window at 42.4%, weekly at 87.5%, both resetting far in the future.
const std::string statusLineJson = R"({"session_id":"s1","model":{"id":"claude-opus-4-5","display_name":"Opus"},)"
                                   R"("rate_limits":{"five_hour":{"used_percentage":42.4,"resets_at":4102444800},)"
                                   R"("seven_day":{"used_percentage":87.5,"resets_at":"2099-12-15T12:00:00Z"}}})";

class StatusLineToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "harbex-statusline-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        root = pattern;
        home = root + "/home";
        ASSERT_TRUE(FileSystem::createDirectories(home));
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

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
        ASSERT_TRUE(FileSystem::writeAtomically(paths().chainedStatusLine(), nlohmann::json{{"command", command}}.dump(2), mode));
    }

    ClaudePaths paths() const { return ClaudePaths(home); }

    std::string root;
    std::string home;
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
