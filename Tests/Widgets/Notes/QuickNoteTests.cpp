/*
 * Checks the quick note's text rules and how the note is saved. The line splitting, the details
 * text and the character count are tested as plain functions of their arguments. The settings
 * tests use a real preferences file: HOME points to a temporary folder before UserDefaults is
 * opened, so the file is created there. They read back through a newly opened UserDefaults, which
 * shows that the values reached the disk.
 */
#include "Foundation/UserDefaults.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Notes/QuickNote.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using Lines = std::vector<std::string>;

TEST(QuickNoteLines, BlankLinesStayInTheTallLayoutAndGoInTheWideOne) {
    struct Case {
        const char* note;
        Lines tall;
        Lines wide;
    };
    // The tall form drops lines with no characters at all but keeps those made of blanks. The wide
    // form trims each line first, so "  milk " becomes "milk" and a line with only a tab
    // disappears.
    const std::vector<Case> cases = {
        {"", {}, {}},
        {"  \n\t\n", {"  ", "\t"}, {}},
        {"Shopping\n\n  milk \n\tbread", {"Shopping", "  milk ", "\tbread"}, {"Shopping", "milk", "bread"}},
        {"\none\n", {"one"}, {"one"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(QuickNote::tallLines(c.note), c.tall);
        EXPECT_EQ(QuickNote::wideLines(c.note), c.wide);
    }
}

TEST(QuickNoteDetails, EditedNowUpToFiftyNineSecondsThenTheRelativeForm) {
    Date now(1'800'000'000);
    struct Case {
        // Seconds since 1970, where 0 means never edited and leaves out the edited part.
        double edited;
        Lines lines;
        const char* text;
    };
    // The count appears from two lines up, and the dot only between two parts. An edit time 300
    // seconds ahead, as after a clock change, reads as now and not as a negative age.
    const std::vector<Case> cases = {
        {0, {"a", "b"}, "2 lines"},
        {0, {"a"}, ""},
        {now.secondsSince1970 - 59, {"a"}, "Edited now"},
        {now.secondsSince1970 + 300, {"a"}, "Edited now"},
        {now.secondsSince1970 - 60, {"a"}, "Edited 1 minute ago"},
        {now.secondsSince1970 - 300, {"a", "b", "c", "d", "e", "f"}, "Edited 5 minutes ago \u00b7 6 lines"},
        {now.secondsSince1970 - 2 * 3600, {}, "Edited 2 hours ago"},
        {now.secondsSince1970 - 86400 - 10, {}, "Edited yesterday"},
        {now.secondsSince1970 - 3 * 86400, {}, "Edited 3 days ago"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(QuickNote::details(c.lines, c.edited, now), c.text);
    }
}

TEST(QuickNoteCount, CountsWhatTheUserSeesAsOneCharacter) {
    EXPECT_EQ(QuickNote::characterCountText(""), "0 characters");
    EXPECT_EQ(QuickNote::characterCountText("a"), "1 characters");
    // Five code points make two characters here: the letter with its combining accent, and the
    // emoji with its skin tone. Counting bytes or code points would give more than the user sees.
    EXPECT_EQ(QuickNote::characterCount("e\u0301\U0001F44D\U0001F3FD"), 2u);
    EXPECT_EQ(QuickNote::characterCount("\U0001F1EB\U0001F1F7"), 1u); // a flag
}

TEST(QuickNoteSettings, EditingWritesBothKeysAndClearingKeepsTheEditTime) {
    testing::TemporaryFolder home;
    // Must come before UserDefaults is opened, or the test would work on the real home folder.
    testing::ScopedEnvironment homeVariable("HOME", home.path);
    auto defaults = UserDefaults::persistent(UserDefaults::applicationDomain);
    EXPECT_EQ(QuickNote::note(*defaults), "");
    EXPECT_EQ(QuickNote::edited(*defaults), 0);
    QuickNote::edit(*defaults, "Call Ana\nBook flights", Date(1'800'000'000));
    QuickNote::clear(*defaults);
    auto reread = UserDefaults::persistent(UserDefaults::applicationDomain);
    EXPECT_EQ(QuickNote::note(*reread), "");
    // Still the time given to edit(): clear() empties the note without touching the time.
    EXPECT_EQ(QuickNote::edited(*reread), 1'800'000'000);
}

TEST(QuickNoteSettings, AnUnreadableSettingsFileIsKeptAsideBeforeTheNoteIsSaved) {
    testing::TemporaryFolder home;
    testing::ScopedEnvironment homeVariable("HOME", home.path);
    auto folder = home / "Library/Preferences";
    std::filesystem::create_directories(folder);
    const std::string broken = "<plist><dict><key>quickNote</key><string>my only copy";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before UserDefaults opens it.
    std::ofstream(folder + "/QZ.Harbex.plist") << broken;
    auto defaults = UserDefaults::persistent(UserDefaults::applicationDomain);
    QuickNote::edit(*defaults, "new", Date(1));
    bool keptAside = false;
    // Searches by content, so the test doesn't depend on the name the kept copy gets.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path());
        keptAside |= std::string((std::istreambuf_iterator<char>(in)), {}) == broken;
    }
    EXPECT_TRUE(keptAside);
    EXPECT_EQ(QuickNote::note(*UserDefaults::persistent(UserDefaults::applicationDomain)), "new");
}

} // namespace
} // namespace harbex
