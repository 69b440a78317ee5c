/*
 * Moves files into the trash below the fixture's home and reads the outcome back from disk. A
 * trashed item lands under files, and a record with the same name plus .trashinfo lands under
 * info. Each move gets a deletion date and a callback that offers other names, and the path it
 * returns is what the checks start from. The volume test needs a second writable file system and
 * cleans up there itself, since that folder lies outside the home.
 */
#include "Platform/FreedesktopTrash.h"
#include "PlatformTestSupport.h"

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

class FreedesktopTrashTests : public PlatformFixture {
protected:
    std::string trash() const { return home + "/.local/share/Trash"; }
    // Builds the naming callback that moveToTrash turns to when the item's own name is taken: stem
    // "copy" with attempt 2 gives "copy 2". The stem is captured by value because the returned
    // function outlives the reference it came from.
    std::function<std::string(int)> numbered(const std::string& stem) {
        return [stem](int attempt) { return stem + " " + std::to_string(attempt); };
    }
};

} // namespace

TEST_F(FreedesktopTrashTests, AnItemGoesWithTheRecordAFileManagerPutsItBackFrom) {
    // The record's DeletionDate names no zone, so the expected text holds only while the local
    // zone is fixed.
    ScopedEnvironment zone("TZ", "UTC");
    write(home + "/Desktop/Q3 100% done.txt", "one");
    // 3661 seconds are one hour, one minute and one second, so each part of the time needs its
    // leading zero in the record.
    const Date deleted(1797811200.0 + 3661); // 2026-12-21 01:01:01 UTC
    auto moved = FreedesktopTrash::moveToTrash(home + "/Desktop/Q3 100% done.txt", deleted, numbered("copy"));
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(*moved, trash() + "/files/Q3 100% done.txt");
    EXPECT_EQ(*FileSystem::readFile(*moved), "one");
    // Inside the record the path is percent-encoded: a space becomes %20, the percent sign %25,
    // and slashes stay. The record's own file name is not encoded.
    EXPECT_EQ(*FileSystem::readFile(trash() + "/info/Q3 100% done.txt.trashinfo"),
              "[Trash Info]\nPath=" + home + "/Desktop/Q3%20100%25%20done.txt\nDeletionDate=2026-12-21T01:01:01\n");
    struct stat info {};
    ASSERT_EQ(::stat(trash().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the trash is the user's alone";

    // A name the trash already has, in its items or only in its records, is not reused.
    write(home + "/Desktop/Q3 100% done.txt", "two");
    write(trash() + "/info/copy 1.trashinfo", "[Trash Info]\n");
    moved = FreedesktopTrash::moveToTrash(home + "/Desktop/Q3 100% done.txt", deleted, numbered("copy"));
    ASSERT_TRUE(moved);
    // The first item holds the original name and the lone record holds "copy 1", so attempt 2
    // gives the name used.
    EXPECT_EQ(*moved, trash() + "/files/copy 2");
    EXPECT_TRUE(FileSystem::exists(trash() + "/info/copy 2.trashinfo"));
    EXPECT_TRUE(FreedesktopTrash::isInTrash(*moved));
    EXPECT_FALSE(FreedesktopTrash::isInTrash(home + "/Desktop"));
}

TEST_F(FreedesktopTrashTests, XdgDataHomeMovesTheHomeTrash) {
    ScopedEnvironment data("XDG_DATA_HOME", home + "/data");
    write(home + "/a.txt", "a");
    auto moved = FreedesktopTrash::moveToTrash(home + "/a.txt", Date(0), numbered("a"));
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, home + "/data/Trash/files/a.txt");
}

TEST_F(FreedesktopTrashTests, AnItemOnAnotherVolumeStaysOnItsVolume) {
    struct stat shm {
    }, ours{};
    // Equal st_dev values mean one file system, where the home trash would serve and the test
    // would prove nothing.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(home.c_str(), &ours) != 0 || shm.st_dev == ours.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second volume to write on";
    const std::string volume = "/dev/shm/harbex-trash-" + std::to_string(::getpid());
    ASSERT_TRUE(FileSystem::createDirectories(volume + "/Photos"));
    write(volume + "/Photos/cat.jpg", "meow");
    const std::string volumeTrash = "/dev/shm/.Trash-" + std::to_string(::getuid());
    // Noted before the move, so the cleanup removes the volume's trash folder only if it was not
    // there before.
    const bool hadTrash = FileSystem::exists(volumeTrash);

    auto moved = FreedesktopTrash::moveToTrash(volume + "/Photos/cat.jpg", Date(0), numbered("cat"));
    ASSERT_TRUE(moved) << moved.error().message;
    // The name is taken from the result because the volume's trash may already hold another
    // cat.jpg.
    const std::string name = FileSystem::lastPathComponent(*moved);
    EXPECT_EQ(*moved, volumeTrash + "/files/" + name);
    auto record = FileSystem::readFile(volumeTrash + "/info/" + name + ".trashinfo");
    ASSERT_TRUE(record);
    // The recorded path is relative to the top of the volume: /dev/shm/ is left off.
    EXPECT_NE(record->find("Path=harbex-trash-" + std::to_string(::getpid()) + "/Photos/cat.jpg\n"), std::string::npos)
        << "a volume's trash remembers the place on the volume: " << *record;
    EXPECT_FALSE(FileSystem::exists(trash() + "/files/cat.jpg")) << "never across volumes";
    const auto volumes = FreedesktopTrash::volumeTrashes();
    EXPECT_NE(std::find(volumes.begin(), volumes.end(), volumeTrash), volumes.end());

    ASSERT_TRUE(FreedesktopTrash::emptyAll());
    EXPECT_FALSE(FileSystem::exists(*moved));
    EXPECT_FALSE(FileSystem::exists(volumeTrash + "/info/" + name + ".trashinfo"));
    EXPECT_TRUE(FileSystem::removeItem(volume));
    if (!hadTrash) {
        EXPECT_TRUE(FileSystem::removeItem(volumeTrash));
    }
}

TEST_F(FreedesktopTrashTests, EmptyingErasesItemsRecordsAndSizesButKeepsTheTrash) {
    write(home + "/a.txt", "a");
    write(home + "/folder/b.txt", "b");
    ASSERT_TRUE(FreedesktopTrash::moveToTrash(home + "/a.txt", Date(0), numbered("a")));
    ASSERT_TRUE(FreedesktopTrash::moveToTrash(home + "/folder", Date(0), numbered("folder")));
    // Written by hand so that emptying has a size cache to erase.
    write(trash() + "/directorysizes", "4 1 folder\n");
    ASSERT_TRUE(FreedesktopTrash::empty(trash()));
    EXPECT_TRUE(FileSystem::contentsOfDirectory(trash() + "/files").empty());
    EXPECT_TRUE(FileSystem::contentsOfDirectory(trash() + "/info").empty());
    EXPECT_FALSE(FileSystem::exists(trash() + "/directorysizes"));
    EXPECT_TRUE(FileSystem::isDirectory(trash() + "/files"));
}
