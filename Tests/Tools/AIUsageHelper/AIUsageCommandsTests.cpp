/*
 * Runs the real command-line program as a child process over a temporary home and checks its
 * output and exit status. The single test goes through the help, the status, the check and then
 * wrong word lists, all over the same home.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/Process.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

// The program as a terminal runs it, over a home of its own.
ProcessResult typed(const harbex::testing::TemporaryFolder& home, std::vector<std::string> words) {
    // Both variables point at the temporary home, so that the program stays out of the user's own.
    // A failed run is reported and gives an empty result, so the checks after it still run.
    ProcessOptions options;
    options.arguments = std::move(words);
    options.environmentOverrides = {{"HARBEX_HOME", home.path}, {"HOME", home.path}};
    options.timeoutSeconds = 60;
    auto ran = Process::run(HARBEX_TEST_HELPER_PROGRAM, options);
    EXPECT_TRUE(ran);
    return ran ? *ran : ProcessResult{};
}

} // namespace

// The verbs the settings name — status, test and repair — each answer with
// lines a script can read and an exit status that says how it went.
TEST(AIUsageCommands, StatusTestHelpAndUnknownWords) {
    harbex::testing::TemporaryFolder home;

    const auto help = typed(home, {"ai", "--help"});
    EXPECT_EQ(help.exitStatus, 0);
    for (const char* verb : {"status", "test", "repair"})
        EXPECT_NE(help.standardOutput.find(std::string("  ") + verb), std::string::npos) << verb;

    const auto status = typed(home, {"ai", "status"});
    EXPECT_EQ(status.exitStatus, 1) << "no helper runs in a fresh home";
    EXPECT_EQ(status.standardOutput.rfind("helper: not installed\n", 0), 0u) << status.standardOutput;
    EXPECT_NE(status.standardOutput.find("history: none yet"), std::string::npos) << status.standardOutput;

    const auto test = typed(home, {"ai", "test"});
    EXPECT_EQ(test.exitStatus, 1) << "the helper's check fails";
    std::size_t lines = 0, marked = 0;
    // Counts the non-empty lines and the marked ones: "PASS a\n\nFAIL b\n" gives 2 and 2. A last
    // line without a newline is taken to the end of the text.
    for (std::size_t start = 0; start < test.standardOutput.size();) {
        const std::size_t end = test.standardOutput.find('\n', start);
        const std::string line = test.standardOutput.substr(start, end - start);
        lines += !line.empty();
        marked += line.starts_with("PASS") || line.starts_with("WARN") || line.starts_with("FAIL");
        start = end == std::string::npos ? test.standardOutput.size() : end + 1;
    }
    // Without a minimum, empty output would pass the next check as 0 equal to 0.
    EXPECT_GT(lines, 3u);
    EXPECT_EQ(marked, lines) << test.standardOutput;

    for (const std::vector<std::string>& words :
         {std::vector<std::string>{}, {"ai"}, {"ai", "stats"}, {"status"}, {"ai", "status", "now"}}) {
        const auto wrong = typed(home, words);
        EXPECT_EQ(wrong.exitStatus, 64) << words.size();
        EXPECT_NE(wrong.standardError.find("usage: harbex ai"), std::string::npos) << wrong.standardError;
    }
}
