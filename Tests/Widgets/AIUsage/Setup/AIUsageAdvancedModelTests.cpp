#include "SetupFixture.h"
#include "Usage/History/ClaudePricing.h"
#include "Usage/History/ClaudeUsageDatabase.h"
#include "Widgets/AIUsage/Setup/AIUsageAdvancedModel.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace harbex;
namespace fs = std::filesystem;

namespace {

// SetupHome is a base class so that its store exists before the model member is built from it.
class AdvancedModelTest : public ::testing::Test, protected SetupHome {
protected:
    void SetUp() override {
        // Looked up when an action runs, not now, so a test can swap in a function that finds
        // nothing.
        model.bundledHelper = [this] { return std::optional<std::string>(helper); };
        model.bundledBridge = [this] { return std::optional<std::string>(bridge); };
    }

    std::string link() const { return home.path + "/.local/bin/harbex"; }

    AIUsageAdvancedModel model{*store};
};

} // namespace

// What decides is whether the path itself is a symbolic link, not whether its target exists: old
// and dangling links are replaced, a file or folder stays.
TEST_F(AdvancedModelTest, TheCommandLineLinkIsMadeAndOnlyLinksAreReplaced) {
    // No ~/.local/bin yet: it is made, with the link.
    model.installCommandLineTool();
    EXPECT_EQ(fs::read_symlink(link()).string(), helper);
    EXPECT_EQ(model.toolMessage(),
              "Linked " + link() +
                  ". In Terminal: harbex ai status. (If it isn't found, add ~/.local/bin to your PATH.)");
    EXPECT_NE(read(log.url()).find("command-line tool linked at ~/.local/bin/harbex"), std::string::npos);

    struct Case {
        const char* name;
        std::function<void()> make;
        bool replaced;
    };
    const Case cases[] = {
        {"a link to an older copy", [&] { fs::create_symlink(home.path + "/Old.app/Contents/Helpers/harbex", link()); },
         true},
        {"a dangling link", [&] { fs::create_symlink(home.path + "/gone", link()); }, true},
        {"a file", [&] { home.write(".local/bin/harbex", "my own script"); }, false},
        {"a folder", [&] { fs::create_directories(link()); }, false},
    };
    for (const auto& item : cases) {
        // Removes a link without following it, so the helper it points to survives. The path must
        // be free, or create_symlink would throw.
        fs::remove_all(link());
        item.make();
        model.installCommandLineTool();
        if (item.replaced) {
            EXPECT_EQ(fs::read_symlink(link()).string(), helper) << item.name;
        } else {
            // symlink_status looks at the path itself, where status would follow a link and hide
            // it.
            EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link()))) << item.name;
            EXPECT_EQ(model.toolMessage(), "There's already a file at " + link() + "; it was left as it is.")
                << item.name;
        }
    }
    // The folder from the last case is still in place here.
    EXPECT_EQ(read(link()), "");
    EXPECT_TRUE(fs::is_directory(link()));

    // Without a shipped helper nothing happens and nothing is said.
    fs::remove_all(link());
    // Clears the message left by the last case, so the check below can tell that no new one was
    // set.
    model.toolMessage = std::nullopt;
    model.bundledHelper = [] { return std::optional<std::string>(); };
    model.installCommandLineTool();
    EXPECT_FALSE(fs::exists(fs::symlink_status(link())));
    EXPECT_FALSE(model.toolMessage());
}

TEST_F(AdvancedModelTest, InstallWithoutABundledBridgeLeavesSettingsUntouched) {
    const std::string settings = "{\"theme\": \"dark\"}\n";
    home.write(".claude/settings.json", settings);
    model.bundledBridge = [] { return std::optional<std::string>(); };
    model.install();
    EXPECT_EQ(model.message(), "This copy of Harbex doesn't include the bridge.");
    EXPECT_EQ(read(paths.claude.settings()), settings);
    EXPECT_FALSE(fs::exists(paths.claude.bridgeFolder()));
}

// Four steps on the same home: refused settings, a bridge folder that can't be made, a successful
// install and its removal. Each step starts from what the one before left.
TEST_F(AdvancedModelTest, InstallMessagesSayWhatHappenedToSettings) {
    // Not a JSON object: nothing is changed, and the message says so and why.
    home.write(".claude/settings.json", "[1, 2]");
    model.install();
    ASSERT_TRUE(model.message());
    // rfind with position 0 can match at the start alone, so this is a test for a prefix; the
    // reason after it is checked on its own.
    EXPECT_EQ(model.message()->rfind("Couldn't install: settings.json wasn't changed.", 0), 0u) << *model.message();
    EXPECT_NE(model.message()->find("not a JSON object"), std::string::npos) << *model.message();
    EXPECT_EQ(read(paths.claude.settings()), "[1, 2]");

    // The bridge can't be copied (its folder is a file): settings.json is still as it was.
    home.write(".claude/settings.json", "{}");
    fs::remove_all(paths.claude.bridgeFolder()); // the first try copied the bridge in
    home.write(".claude/harbex", "a file where the bridge folder goes");
    model.install();
    EXPECT_EQ(model.message()->rfind("Couldn't install: settings.json wasn't changed.", 0), 0u) << *model.message();
    EXPECT_EQ(read(paths.claude.settings()), "{}");

    // Removes the blocking file, so the same call can now succeed.
    fs::remove(paths.claude.bridgeFolder());
    model.install();
    EXPECT_EQ(model.message(), "Installed. Backup in ~/.claude/harbex/backups.");
    // False once the status line is installed and true again after the removal.
    EXPECT_FALSE(model.installsStatusLine());
    model.uninstall();
    EXPECT_EQ(model.message(), "Removed. Your history is kept.");
    EXPECT_EQ(read(paths.claude.settings()).find("statusLine"), std::string::npos);
    EXPECT_TRUE(model.installsStatusLine());
}

TEST_F(AdvancedModelTest, RepairAndTestLinesAndTheDiagnosticsHeight) {
    model.test();
    // Waits for the first result and stops the test on a timeout, as index 0 needs a line to be
    // there.
    ASSERT_TRUE(pump([&] { return !model.results().empty(); }));
    EXPECT_EQ(model.results()[0], "FAIL  Helper running: Not installed");
    model.repair();
    // The lines from the test are still shown when the repair begins, so waiting for a non-empty
    // list would end too early.
    ASSERT_TRUE(pump([&] { return model.results()[0].rfind("\u2713 AI Usage folder", 0) == 0; }));
    EXPECT_EQ(model.results()[0], "\u2713 AI Usage folder: " + paths.folder());
}

TEST(AdvancedRates, RatesShowAtMostTwoFractionDigits) {
    const std::pair<double, const char*> cases[] = {{3, "$3"},        {0.3, "$0.3"},    {3.75, "$3.75"},
                                                    {0.075, "$0.08"}, {1250, "$1,250"}, {0, "$0"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(AIUsageAdvancedModel::rate(value), text) << value;
    EXPECT_EQ(AIUsageAdvancedModel::rateField(0.3125), "0.3125");
    EXPECT_EQ(AIUsageAdvancedModel::parseRate(" 3.75 "), 3.75);
    EXPECT_EQ(AIUsageAdvancedModel::parseRate("1,250"), 1250);
    EXPECT_FALSE(AIUsageAdvancedModel::parseRate("three"));
    EXPECT_FALSE(AIUsageAdvancedModel::parseRate("-1"));
    EXPECT_EQ(AIUsageAdvancedModel::trimmedPrefix(" \tclaude-opus \t"), "claude-opus");
    // A prefix made of blanks is empty after trimming and can't be saved; " x " still has a letter
    // left.
    EXPECT_FALSE(AIUsageAdvancedModel::canSave(ClaudePrice{" \t ", Date(0)}));
    EXPECT_TRUE(AIUsageAdvancedModel::canSave(ClaudePrice{" x ", Date(0)}));
}
