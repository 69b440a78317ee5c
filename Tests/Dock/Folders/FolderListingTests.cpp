/*
 * Tests reading a folder from disk and keeping the shown entries current while the folder changes.
 * The first group calls the blocking read directly and checks names, flags, sizes, dates and the
 * error sentence. The others drive a FolderListing object, whose reads end later and whose results
 * arrive when the ManualClock runs. Its state and entries are therefore checked right after a
 * call, and again once runUntil has seen the expected value. Where something must not happen,
 * drain() gives late results time to arrive before the check.
 */
#include "Dock/Folders/FolderListing.h"
#include "Foundation/MainQueue.h"
#include "Support/TemporaryFolder.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace harbex;
using harbex::testing::TemporaryFolder;

namespace folderlistingtests {

std::set<std::string> names(const std::vector<FolderEntry>& entries) {
    std::set<std::string> result;
    for (const auto& entry : entries)
        result.insert(entry.name);
    return result;
}

// Lists the folder independently of FolderListing, with the same rule that names starting with a
// dot are left out, to get the expected result.
std::set<std::string> visibleNamesOnDisk(const std::string& folder) {
    std::set<std::string> result;
    for (const auto& item : std::filesystem::directory_iterator(folder)) {
        std::string name = item.path().filename().string();
        if (!name.starts_with('.'))
            result.insert(name);
    }
    return result;
}

// The pointer refers into the given vector, so it is valid as long as that vector is alive and
// unchanged. It is null when no entry has the name, so callers assert it before use.
const FolderEntry* named(const std::vector<FolderEntry>& entries, const std::string& name) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

// Lets reads that are still running post their results, and applies them.
void drain(ManualClock& clock) {
    // The condition is never met, so the clock runs for the full 0.3.
    clock.runUntil([] { return false; }, 0.3);
}

TEST(FolderListingRead, ReadsNamesFlagsSizesAndDatesWithoutDotFiles) {
    TemporaryFolder home;
    home.file("box/notes.txt", "hello");
    home.file("box/.hidden", "secret");
    home.folder("box/.git");
    home.folder("box/Photos");
    // A package is a folder on disk; writing a file inside it creates the .app folder too.
    home.file("box/Calculator.app/Contents/Info.plist", "<plist/>");

    auto listed = FolderListing::list(home / "box");
    ASSERT_TRUE(listed);
    EXPECT_EQ(names(*listed), (std::set<std::string>{"Calculator.app", "Photos", "notes.txt"}));

    const FolderEntry* notes = named(*listed, "notes.txt");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->path, home / "box/notes.txt");
    EXPECT_FALSE(notes->isFolder);
    EXPECT_FALSE(notes->isPackage);
    // "hello" is five bytes.
    EXPECT_EQ(notes->size, 5);
    ASSERT_TRUE(notes->added && notes->modified);
    struct stat info {};
    ASSERT_EQ(::stat(notes->path.c_str(), &info), 0);
    // Date added is the birth time where the file system keeps it, else the change time.
    if (notes->created)
        EXPECT_EQ(notes->added, notes->created);
    else
        EXPECT_NEAR(notes->added->secondsSince1970, static_cast<double>(info.st_ctime), 1.0);

    const FolderEntry* app = named(*listed, "Calculator.app");
    ASSERT_TRUE(app);
    // A package is a directory, yet it must not be reported as a folder. The two flags exclude
    // each other here and for Photos below.
    EXPECT_TRUE(app->isPackage);
    EXPECT_FALSE(app->isFolder);
    const FolderEntry* photos = named(*listed, "Photos");
    ASSERT_TRUE(photos);
    EXPECT_TRUE(photos->isFolder);
    EXPECT_FALSE(photos->isPackage);
    // Folders report no size rather than 0, and the size sorting depends on the difference.
    EXPECT_EQ(photos->size, std::nullopt);
}

TEST(FolderListingRead, UnreadableFolderNamesItInTheSentence) {
    // The outer folder is opened to 0755 on the next line so that a child process with another
    // user id can reach "Locked" inside it. Otherwise the failure could come from the wrong
    // folder.
    TemporaryFolder home;
    ::chmod(home.path.c_str(), 0755);
    const std::string locked = home.folder("Locked");
    ::chmod(locked.c_str(), 0);
    // Mode 0 stops ordinary users but not root, so the direct check works just for a non-root run.
    if (::geteuid() != 0) {
        auto listed = FolderListing::list(locked);
        ASSERT_FALSE(listed);
        EXPECT_EQ(listed.error().message, "Harbex isn't allowed to read \u201cLocked\u201d.");
        return;
    }
    // Root reads every folder: read it from a child process that runs as nobody.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group must be changed first, because after setuid the process no longer has the
        // right to do it. Exit code 2 marks a failed setup, as opposed to 1 for a wrong result.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        // The child reports through its exit code, as test failures recorded in its own memory
        // would not reach the parent. It leaves with _exit so that it doesn't run the parent's
        // exit handlers or carry on with the remaining tests.
        auto listed = FolderListing::list(locked);
        ::_exit(!listed && listed.error().message == "Harbex isn't allowed to read \u201cLocked\u201d." ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended normally and not by a signal, so this is
    // checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FolderListing, FirstShowLoadsThenAnotherFolderKeepsTheOldEntriesUntilItsReadEnds) {
    ManualClock clock;
    TemporaryFolder home;
    home.file("one/a.txt");
    home.file("two/b.txt");
    FolderListing listing;
    listing.show(home / "one");
    // The clock hasn't run yet, so no result can have been applied.
    EXPECT_EQ(listing.state.get(), FolderListing::State::loading());
    ASSERT_TRUE(clock.runUntil([&] { return listing.state.get() == FolderListing::State::ready(); }));
    EXPECT_EQ(names(listing.entries.get()), (std::set<std::string>{"a.txt"}));

    listing.show(home / "two");
    // The second folder doesn't go back to loading. The old entries stay visible until the new
    // read ends, which avoids a flash of empty content.
    EXPECT_EQ(listing.state.get(), FolderListing::State::ready());
    EXPECT_EQ(names(listing.entries.get()), (std::set<std::string>{"a.txt"}));
    // Waiting for the ready state would return at once, since it is still set from the first
    // folder, so the wait is for the names.
    ASSERT_TRUE(clock.runUntil([&] { return names(listing.entries.get()) == std::set<std::string>{"b.txt"}; }));
}

TEST(FolderListing, AParentReadEndingAfterDescentIsDropped) {
    ManualClock clock;
    TemporaryFolder home;
    // The 200 files make the parent's read the longer one, so its result is likely to arrive after
    // that of the child.
    for (int i = 0; i < 200; ++i)
        home.file("parent/file" + std::to_string(i));
    home.file("parent/child/inner.txt");
    FolderListing listing;
    listing.show(home / "parent");
    // Called before the clock has run, so the first read is still outstanding when the second
    // starts.
    listing.show(home / "parent/child");
    ASSERT_TRUE(clock.runUntil([&] { return listing.state.get() == FolderListing::State::ready(); }));
    // Without this the check could pass before the parent's late result had a chance to overwrite
    // the entries.
    drain(clock);
    EXPECT_EQ(names(listing.entries.get()), (std::set<std::string>{"inner.txt"}));
    EXPECT_EQ(listing.url(), home / "parent/child");
}

TEST(FolderListing, ChangesOnDiskShowUpAndABurstEndsMatchingTheFolder) {
    ManualClock clock;
    TemporaryFolder home;
    const std::string folder = home.folder("Downloads");
    FolderListing listing;
    listing.show(folder);
    ASSERT_TRUE(clock.runUntil([&] { return listing.state.get() == FolderListing::State::ready(); }));
    EXPECT_TRUE(listing.entries.get().empty());

    home.file("Downloads/new.pdf");
    // No call to show() is made here; the new file has to be noticed through the watch.
    ASSERT_TRUE(clock.runUntil([&] { return names(listing.entries.get()) == std::set<std::string>{"new.pdf"}; }));

    // Every third step removes the file with half the number, which already exists: step 0 removes
    // burst0, step 3 removes burst1 and step 6 removes burst3. That makes 20 removals, so 40 burst
    // files are left, plus new.pdf.
    for (int i = 0; i < 60; ++i) {
        home.file("Downloads/burst" + std::to_string(i));
        if (i % 3 == 0)
            std::filesystem::remove(home / ("Downloads/burst" + std::to_string(i / 2)));
    }
    std::filesystem::rename(home / "Downloads/burst59", home / "Downloads/renamed");
    // Taken after the last change, so it describes the final folder and not a moment within the
    // burst.
    const auto expected = visibleNamesOnDisk(folder);
    ASSERT_TRUE(clock.runUntil([&] { return names(listing.entries.get()) == expected; }));
    // Runs on after the match, to show that a late read from the middle of the burst doesn't bring
    // back an older list.
    drain(clock);
    EXPECT_EQ(names(listing.entries.get()), expected);
}

TEST(FolderListing, FailWinsOverAReadInFlightAndStopsWatching) {
    ManualClock clock;
    TemporaryFolder home;
    home.file("Gone/a.txt");
    FolderListing listing;
    listing.show(home / "Gone");
    // The read has been started but its result not yet applied. The failure must stay in place
    // when that result arrives.
    listing.fail(FolderListing::State::diskMissing("Backup"));
    drain(clock);
    EXPECT_EQ(listing.state.get(), FolderListing::State::diskMissing("Backup"));
    EXPECT_TRUE(listing.entries.get().empty());
    EXPECT_FALSE(listing.isWatching());

    // A change on disk must not refill the entries, since the watch ended with the failure.
    home.file("Gone/b.txt");
    drain(clock);
    EXPECT_TRUE(listing.entries.get().empty());

    // A failure isn't final: showing the folder again restarts both the read and the watch, and
    // the file added in between turns up too.
    listing.show(home / "Gone");
    EXPECT_TRUE(listing.isWatching());
    ASSERT_TRUE(clock.runUntil([&] {
        return names(listing.entries.get()) == std::set<std::string>{"a.txt", "b.txt"};
    }));
}

TEST(FolderListing, AFolderDeletedWhileShownBecomesNotAllowedWithTheSystemsReason) {
    ManualClock clock;
    TemporaryFolder home;
    home.file("Temp/a.txt");
    FolderListing listing;
    listing.show(home / "Temp");
    ASSERT_TRUE(clock.runUntil([&] { return listing.state.get() == FolderListing::State::ready(); }));
    std::filesystem::remove_all(home / "Temp");
    // Just the kind is compared, because the sentence holds the system's own reason and its
    // wording can differ.
    ASSERT_TRUE(clock.runUntil([&] { return listing.state.get().kind == FolderListing::State::Kind::notAllowed; }));
    EXPECT_TRUE(listing.entries.get().empty());
    EXPECT_FALSE(listing.state.get().sentence.empty());
}

TEST(FolderListing, StoppingTheWatchKeepsEntriesAndState) {
    ManualClock clock;
    TemporaryFolder home;
    home.file("Keep/a.txt");
    FolderListing listing;
    listing.show(home / "Keep");
    ASSERT_TRUE(clock.runUntil([&] { return listing.state.get() == FolderListing::State::ready(); }));
    // Ends the updates but not the display: b.txt, written afterwards, must not appear, and the
    // state stays ready.
    listing.stopWatching();
    home.file("Keep/b.txt");
    drain(clock);
    EXPECT_EQ(names(listing.entries.get()), (std::set<std::string>{"a.txt"}));
    EXPECT_EQ(listing.state.get(), FolderListing::State::ready());
}

} // namespace folderlistingtests
