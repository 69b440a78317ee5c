/*
 * Checks file operations on real trees and path functions on plain text. The fixture gives each of
 * its tests a new temporary folder, which the test fills through FileSystem itself and, for links,
 * pipes and modes, through system calls. Errors are checked by the system's reason within the
 * message, and directory listings are compared whole, so that a file left behind shows up. The
 * last test reads through a FileHandle, which takes an offset with every read and so needs no
 * position between calls.
 */
#include "Foundation/FileHandle.h"
#include "Foundation/FileSystem.h"
#include "Support/TemporaryFolder.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace harbex;

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    std::string at(const std::string& name) const { return folder + "/" + name; }
    // The path must exist, since the result is dereferenced unchecked. The mode holds the
    // permission bits alone, so it compares directly with values such as 0644.
    static mode_t modeOf(const std::string& path) { return FileSystem::fileInfo(path)->mode; }

    // Must stay above folder, which is initialised from its path.
    harbex::testing::TemporaryFolder temporary{"harbex-fs"};
    std::string folder = temporary.path;
};

TEST_F(FileSystemTest, AtomicWriteKeepsTheModeOfAnExistingFileUnlessOneIsGiven) {
    struct Case {
        const char* name;
        std::optional<mode_t> existingMode; // nullopt: no file yet
        std::optional<mode_t> requested;
        mode_t expected;
    };
    // The kept mode, 0640, differs from the 0644 a new file gets, so keeping it can't be mistaken
    // for falling back to the default.
    const Case cases[] = {
        {"new-default", std::nullopt, std::nullopt, 0644},
        {"new-given", std::nullopt, 0600, 0600},
        {"existing-kept", 0640, std::nullopt, 0640},
        {"existing-replaced", 0600, 0644, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = at(c.name);
        if (c.existingMode) {
            ASSERT_TRUE(FileSystem::writeAtomically(path, "old"));
            // Set with chmod because the mode then doesn't depend on the umask or on the function
            // being tested.
            ASSERT_EQ(::chmod(path.c_str(), *c.existingMode), 0);
        }
        ASSERT_TRUE(FileSystem::writeAtomically(path, "new contents", c.requested));
        EXPECT_EQ(*FileSystem::readFile(path), "new contents");
        EXPECT_EQ(modeOf(path), c.expected);
    }
    EXPECT_EQ(FileSystem::contentsOfDirectory(folder).size(), std::size(cases)) << "no temporary file stays behind";
}

TEST_F(FileSystemTest, FailedAtomicWriteLeavesWhatWasThereAndNoTemporaryFile) {
    // Root ignores permission bits, so the failures come from the shape of the tree.
    ASSERT_TRUE(FileSystem::createDirectories(at("occupied")));
    ASSERT_TRUE(FileSystem::writeAtomically(at("occupied/keep.txt"), "kept"));
    ASSERT_TRUE(FileSystem::writeAtomically(at("plain-file"), "plain"));

    struct Case {
        std::string target;
        std::string expectedReason;
    };
    const Case cases[] = {
        {at("occupied"), "Is a directory"},          // the rename cannot replace a folder
        {at("plain-file/child"), "Not a directory"}, // no temporary file can be made there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto status = FileSystem::writeAtomically(c.target, "new");
        ASSERT_FALSE(status);
        // The message has to quote the path the caller passed in, so that the failure can be
        // traced to its target even though the work goes through a temporary file.
        EXPECT_NE(status.error().message.find("\"" + c.target + "\""), std::string::npos) << status.error().message;
        EXPECT_NE(status.error().message.find(c.expectedReason), std::string::npos) << status.error().message;
        EXPECT_EQ(status.error().message.back(), '.');
    }
    EXPECT_EQ(*FileSystem::readFile(at("occupied/keep.txt")), "kept");
    EXPECT_EQ(*FileSystem::readFile(at("plain-file")), "plain");
    // Names come back sorted, so the whole list can be compared; a leftover temporary file would
    // add an entry.
    EXPECT_EQ(FileSystem::contentsOfDirectory(folder), (std::vector<std::string>{"occupied", "plain-file"}));
    EXPECT_EQ(FileSystem::contentsOfDirectory(at("occupied")), (std::vector<std::string>{"keep.txt"}));
}

TEST_F(FileSystemTest, AtomicWriteThroughALinkReplacesTheFileItPointsTo) {
    ASSERT_TRUE(FileSystem::createDirectories(at("dotfiles")));
    ASSERT_TRUE(FileSystem::writeAtomically(at("dotfiles/settings.json"), "{}", 0600));
    // The link's target is relative, so it has to be resolved from the folder the link is in, not
    // from the working directory.
    ASSERT_EQ(::symlink("dotfiles/settings.json", at("settings.json").c_str()), 0);

    ASSERT_TRUE(FileSystem::writeAtomically(at("settings.json"), "{\"a\":1}"));

    // Passing false looks at the link itself. Renaming the new file straight onto this path would
    // have replaced the link and left the file in dotfiles unchanged.
    EXPECT_TRUE(FileSystem::fileInfo(at("settings.json"), false)->isSymlink);
    EXPECT_EQ(*FileSystem::readFile(at("dotfiles/settings.json")), "{\"a\":1}");
    // No mode was given, so the one kept is that of the file behind the link.
    EXPECT_EQ(modeOf(at("dotfiles/settings.json")), 0600);
}

TEST_F(FileSystemTest, ReadsAppendsAndReportsMissingFiles) {
    const std::string path = at("log.txt");
    ASSERT_TRUE(FileSystem::appendToFile(path, "one\n", 0600));
    ASSERT_TRUE(FileSystem::appendToFile(path, "two\n"));
    EXPECT_EQ(*FileSystem::readFile(path), "one\ntwo\n");
    // readFile cuts the contents at the limit without an error, and a limit beyond the end gives
    // the whole file.
    EXPECT_EQ(*FileSystem::readFile(path, 5), "one\nt");
    EXPECT_EQ(*FileSystem::readFile(path, 100), "one\ntwo\n");
    // The second append gave no mode, and the file must still be closed to group and others as it
    // was when created.
    EXPECT_EQ(modeOf(path) & 0077, 0u);

    const std::string large(300 * 1024, 'x');
    ASSERT_TRUE(FileSystem::writeAtomically(at("large"), large));
    EXPECT_EQ(*FileSystem::readFile(at("large")), large);

    const auto missing = FileSystem::readFile(at("missing"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("No such file or directory"), std::string::npos);
    EXPECT_FALSE(FileSystem::readFile(folder)) << "a folder is not a file";
}

TEST_F(FileSystemTest, ReadsFilesWhoseStatedLengthIsNotTheirs) {
    // The system gives no length for this file, yet it has contents.
    const auto status = FileSystem::readFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("Pid:"), std::string::npos);
    // The limit has to hold as well where the stated length is no guide.
    EXPECT_EQ(FileSystem::readFile("/proc/self/status", 4)->size(), 4u);

    // Read whole through the stated length, then past it, and up to a limit.
    const std::string text(20000, 'y');
    ASSERT_TRUE(FileSystem::writeAtomically(at("exact"), text));
    // One byte, one short of the length, the exact length and well past it. substr clamps in the
    // same way, so 50000 expects the full 20000 characters.
    for (const std::size_t limit : {std::size_t{1}, std::size_t{19999}, std::size_t{20000}, std::size_t{50000}})
        EXPECT_EQ(*FileSystem::readFile(at("exact"), limit), text.substr(0, limit)) << limit;
}

TEST_F(FileSystemTest, ReadsRegularFilesOnlyUpToALimitAndNeverWaits) {
    ASSERT_TRUE(FileSystem::writeAtomically(at("plain"), "12345"));
    ASSERT_EQ(::symlink(at("plain").c_str(), at("to-plain").c_str()), 0);
    // This device never comes to an end, so reading it for its contents would stop only at a
    // limit.
    ASSERT_EQ(::symlink("/dev/zero", at("to-zero").c_str()), 0);
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0); // no writer: opening it to read would wait for ever
    ASSERT_EQ(::mkdir(at("folder").c_str(), 0700), 0);
    struct Case {
        std::string name;
        std::size_t limit;
        std::optional<std::string> contents; // none: refused
        std::string reason;
    };
    // Unlike readFile, readRegularFile refuses a file over the limit instead of cutting it: five
    // bytes pass with a limit of 5 and fail with 4. Links are followed first and the target is
    // judged, so to-plain is read while to-zero is refused.
    const Case cases[] = {
        {"plain", 5, "12345", ""},
        {"to-plain", 100, "12345", ""},
        {"plain", 4, std::nullopt, "larger than 4 bytes"},
        {"to-zero", 1 << 20, std::nullopt, "not a regular file"},
        {"fifo", 1 << 20, std::nullopt, "not a regular file"},
        {"folder", 1 << 20, std::nullopt, "not a regular file"},
        {"missing", 1 << 20, std::nullopt, "No such file or directory"},
    };
    for (const Case& c : cases) {
        const auto read = FileSystem::readRegularFile(at(c.name), c.limit);
        if (c.contents) {
            ASSERT_TRUE(read) << c.name << ": " << read.error().message;
            EXPECT_EQ(*read, *c.contents) << c.name;
        } else {
            ASSERT_FALSE(read) << c.name;
            // The streamed text is evaluated only when the check fails.
            EXPECT_NE(read.error().message.find(c.reason), std::string::npos) << c.name << ": " << read.error().message;
        }
    }
}

TEST_F(FileSystemTest, CreatesRemovesAndMovesTrees) {
    ASSERT_TRUE(FileSystem::createDirectories(at("a/b/c")));
    ASSERT_TRUE(FileSystem::createDirectories(at("a/b/c"))) << "an existing folder is fine";
    EXPECT_TRUE(FileSystem::isDirectory(at("a/b/c")));
    ASSERT_TRUE(FileSystem::writeAtomically(at("a/b/c/file"), "x"));
    EXPECT_FALSE(FileSystem::createDirectories(at("a/b/c/file"))) << "a file is in the way";
    EXPECT_FALSE(FileSystem::createDirectories(at("a/b/c/file/d")));

    // Removing a tree never follows a link out of it.
    ASSERT_TRUE(FileSystem::createDirectories(at("outside")));
    ASSERT_TRUE(FileSystem::writeAtomically(at("outside/precious"), "p"));
    // The target is absolute, so the link still leads to outside after the tree around it has been
    // moved.
    ASSERT_EQ(::symlink(at("outside").c_str(), at("a/b/link").c_str()), 0);

    ASSERT_TRUE(FileSystem::moveItem(at("a"), at("moved")));
    EXPECT_FALSE(FileSystem::exists(at("a")));
    EXPECT_EQ(*FileSystem::readFile(at("moved/b/c/file")), "x");
    EXPECT_FALSE(FileSystem::moveItem(at("outside"), at("moved"))) << "the destination exists";
    EXPECT_FALSE(FileSystem::moveItem(at("nothing"), at("elsewhere")));

    ASSERT_TRUE(FileSystem::removeItem(at("moved")));
    EXPECT_FALSE(FileSystem::exists(at("moved")));
    // Removing the tree has to delete the link and leave alone what it points to.
    EXPECT_EQ(*FileSystem::readFile(at("outside/precious")), "p");
    EXPECT_FALSE(FileSystem::removeItem(at("moved"))) << "a missing item is an error";
}

TEST_F(FileSystemTest, FileInfoDescribesFilesFoldersAndLinks) {
    ASSERT_TRUE(FileSystem::writeAtomically(at("file"), "12345", 0640));
    ASSERT_TRUE(FileSystem::createDirectories(at("dir")));
    ASSERT_EQ(::symlink("file", at("link").c_str()), 0);
    // A link whose target doesn't exist, to tell apart looking at a link and looking through it.
    ASSERT_EQ(::symlink("nowhere", at("dangling").c_str()), 0);

    const auto file = FileSystem::fileInfo(at("file"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 5);
    EXPECT_EQ(file->mode, 0640u);
    EXPECT_TRUE(file->isRegularFile);
    EXPECT_FALSE(file->isDirectory || file->isSymlink);
    // 1.6e9 seconds falls in September 2020, so a date left at zero would fail.
    EXPECT_GT(file->modificationDate.secondsSince1970, 1.6e9);
    EXPECT_LE(file->creationDate, file->modificationDate);
    // The word struct is needed because stat also names a function.
    struct stat native {};
    ASSERT_EQ(::stat(at("file").c_str(), &native), 0);
    // Inode and device together identify a file, so both are compared with what the system itself
    // reports.
    EXPECT_EQ(file->inode, native.st_ino);
    EXPECT_EQ(file->device, native.st_dev);

    EXPECT_TRUE(FileSystem::fileInfo(at("dir"))->isDirectory);

    const auto followed = FileSystem::fileInfo(at("link"));
    // Looking through a link describes the target, with its inode and type, and still sets
    // isSymlink to show that the path was a link.
    EXPECT_TRUE(followed->isRegularFile && followed->isSymlink);
    EXPECT_EQ(followed->inode, file->inode);
    const auto link = FileSystem::fileInfo(at("link"), false);
    EXPECT_TRUE(link->isSymlink);
    EXPECT_FALSE(link->isRegularFile);

    // Looking through the dangling link finds nothing, so exists says no as well, although the
    // link itself can be described with false.
    EXPECT_FALSE(FileSystem::fileInfo(at("dangling")));
    EXPECT_TRUE(FileSystem::fileInfo(at("dangling"), false));
    EXPECT_FALSE(FileSystem::exists(at("dangling")));
    EXPECT_FALSE(FileSystem::fileInfo(at("missing")));
    EXPECT_TRUE(FileSystem::isRegularFile(at("link")));
    EXPECT_FALSE(FileSystem::isRegularFile(at("dir")));
}

TEST_F(FileSystemTest, WalkGoesDepthFirstInNameOrderAndObeysTheCallback) {
    // Made out of name order, so the order of the walk can't come from the order of creation.
    for (const char* path : {"b/inner", "a/skipped", "c/deep/deeper"})
        ASSERT_TRUE(FileSystem::createDirectories(at(path)));
    ASSERT_TRUE(FileSystem::writeAtomically(at("b/inner/file"), ""));
    ASSERT_TRUE(FileSystem::writeAtomically(at("a/skipped/hidden"), ""));
    ASSERT_TRUE(FileSystem::writeAtomically(at(".dot"), ""));
    ASSERT_EQ(::symlink(at("b").c_str(), at("b-link").c_str()), 0);

    // The order is by character code, which puts the dot before the letters, and hidden names are
    // listed too.
    EXPECT_EQ(FileSystem::contentsOfDirectory(folder), (std::vector<std::string>{".dot", "a", "b", "b-link", "c"}));
    // A missing folder gives an empty list, so a caller can't tell it from an empty folder by this
    // call alone.
    EXPECT_TRUE(FileSystem::contentsOfDirectory(at("missing")).empty());

    std::vector<std::string> visited;
    FileSystem::walkDirectory(folder, [&](const FileSystem::WalkEntry& entry) {
        // Each entry becomes one string, such as "b/inner@2/": the path below the root, the depth,
        // a slash for a folder and an arrow for a link. Direct children of the root have depth 1.
        visited.push_back(entry.path.substr(folder.size() + 1) + "@" + std::to_string(entry.depth) +
                          (entry.isDirectory ? "/" : "") + (entry.isSymlink ? "->" : ""));
        // The folder itself has been visited by now; only what lies below it is left out, so
        // a/skipped doesn't appear.
        if (entry.name == "a")
            return FileSystem::WalkDecision::skipDescendants;
        // Ends the entire walk, so deeper is never reached.
        if (entry.name == "deep")
            return FileSystem::WalkDecision::stop;
        return FileSystem::WalkDecision::continueWalking;
    });
    // b/inner comes before b-link because a folder's contents follow it at once. b-link has an
    // arrow and no slash: a link to a folder doesn't count as a folder and isn't entered.
    EXPECT_EQ(visited, (std::vector<std::string>{".dot@1", "a@1/", "b@1/", "b/inner@2/", "b/inner/file@3", "b-link@1->",
                                                 "c@1/", "c/deep@2/"}));
}

TEST(FileSystemPaths, ComponentsAndExtensions) {
    struct Case {
        const char* path;
        const char* last;
        const char* parent;
        const char* extension;
        const char* withoutExtension;
    };
    // Only the last dot starts an extension, so b.tar.gz loses just gz, and a leading dot starts
    // none, so .profile stays whole. A slash at the end is ignored, the root is its own parent,
    // and a bare name has an empty parent.
    const Case cases[] = {
        {"/tmp/scratch.tiff", "scratch.tiff", "/tmp", "tiff", "/tmp/scratch"},
        {"/Applications/Name.app/", "Name.app", "/Applications", "app", "/Applications/Name"},
        {"/a/b.tar.gz", "b.tar.gz", "/a", "gz", "/a/b.tar"},
        {"/home/u/.profile", ".profile", "/home/u", "", "/home/u/.profile"},
        {"/tmp", "tmp", "/", "", "/tmp"},
        {"/", "/", "/", "", "/"},
        {"scratch.tiff", "scratch.tiff", "", "tiff", "scratch"},
        {"a//b", "b", "a", "", "a//b"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileSystem::lastPathComponent(c.path), c.last);
        EXPECT_EQ(FileSystem::deletingLastPathComponent(c.path), c.parent);
        EXPECT_EQ(FileSystem::pathExtension(c.path), c.extension);
        EXPECT_EQ(FileSystem::deletingPathExtension(c.path), c.withoutExtension);
    }
}

TEST(FileSystemPaths, JoiningAndStandardizing) {
    EXPECT_EQ(FileSystem::appendingPathComponent("/tmp", "x"), "/tmp/x");
    // The slashes on both sides of the join become one.
    EXPECT_EQ(FileSystem::appendingPathComponent("/tmp/", "/x"), "/tmp/x");
    EXPECT_EQ(FileSystem::appendingPathComponent("/", "x"), "/x");
    EXPECT_EQ(FileSystem::appendingPathComponent("", "x"), "x");
    EXPECT_EQ(FileSystem::appendingPathComponent("/tmp", ""), "/tmp");

    // Each ".." removes the name before it. At the root there is nothing to remove and it
    // disappears, while a relative path has to keep it: in a/../../b the first cancels a and the
    // second remains, giving ../b.
    const std::pair<const char*, const char*> cases[] = {
        {"/a//b/./c/", "/a/b/c"}, {"/a/b/../c", "/a/c"}, {"/../a", "/a"}, {"/a/..", "/"},
        {"a/../../b", "../b"},    {"./a/./", "a"},       {"a/..", "."},   {"//", "/"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(FileSystem::standardizedPath(path), expected) << path;
}

TEST(FileSystemPaths, HomeAndTildeFollowTheHomeVariable) {
    harbex::testing::ScopedEnvironment home("HOME", "/test/home");
    EXPECT_EQ(FileSystem::homeDirectory(), "/test/home");
    EXPECT_EQ(FileSystem::expandingTilde("~"), "/test/home");
    EXPECT_EQ(FileSystem::expandingTilde("~/.claude/x"), "/test/home/.claude/x");
    // A tilde counts only at the very start of the path.
    EXPECT_EQ(FileSystem::expandingTilde("/a/~b"), "/a/~b");
    // With no such account there is no folder to put in, so the text comes back unchanged.
    EXPECT_EQ(FileSystem::expandingTilde("~no-such-account-here/x"), "~no-such-account-here/x");
    // A named account is expanded to its own home folder, so the value of HOME set above must not
    // appear.
    EXPECT_EQ(FileSystem::expandingTilde("~root/x"), "/root/x");
    // nullopt instead of a value, so homeDirectory has to manage without HOME.
    harbex::testing::ScopedEnvironment noHome("HOME", std::nullopt);
    EXPECT_FALSE(FileSystem::homeDirectory().empty()) << "the account database answers";
}

} // namespace

TEST(FileHandle, ReadsAtOffsetsUpToTheEndAndReportsMissingFiles) {
    const harbex::testing::TemporaryFolder folder("harbex-filehandle");
    const std::string path = folder / "log.jsonl";
    ASSERT_TRUE(harbex::FileSystem::writeAtomically(path, "0123456789"));

    auto handle = harbex::FileHandle::openForReading(path);
    ASSERT_TRUE(handle);
    char bytes[8] = {};
    // The arguments are buffer, count and offset: four bytes from offset 3 are 3456. The buffer
    // isn't ended with a zero, so the string is built from the returned count.
    auto got = handle->read(bytes, 4, 3);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(bytes, *got), "3456");
    // Eight bytes are asked for at offset 7, but only three are left in the ten-byte file.
    got = handle->read(bytes, 8, 7); // short only at the end of the file
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(bytes, *got), "789");
    // Reading past the end succeeds with zero bytes; it isn't an error.
    EXPECT_EQ(*handle->read(bytes, 8, 100), 0u);

    auto missing = harbex::FileHandle::openForReading(folder / "absent");
    ASSERT_FALSE(missing);
    // The message is the system's reason alone, without the path that a failed atomic write
    // includes.
    EXPECT_EQ(missing.error().message, "No such file or directory");
}
