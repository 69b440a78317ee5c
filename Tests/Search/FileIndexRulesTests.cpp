#include "Search/FileIndexRules.h"
#include "Search/NameFolding.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

Listed entry(std::string name, bool folder = false, bool link = false, bool hidden = false) {
    Listed listed;
    listed.name = std::move(name);
    listed.isFolder = folder;
    listed.isLink = link;
    listed.hidden = hidden;
    return listed;
}

FileIndexRules rules() {
    return FileIndexRules("/Users/ana", [](std::string_view path) { return "/sysroot" + std::string(path); });
}

} // namespace

TEST(FileIndexRules, ClassificationTable) {
    struct Case {
        Listed listed;
        std::string folder;
        bool skipped;
        std::uint8_t kind;
    };
    const std::vector<Case> cases = {
        {entry("Example.app", true), "/Applications", false, FileKind::package},
        {entry("Tool.app", false, true), "/Users/ana", false, FileKind::package}, // a link with a package extension
        {entry("Projects", false, true), "/Users/ana", false, FileKind::file},    // a link to a folder is a file
        {entry("Secret.app", true, false, true), "/Users/ana", false, FileKind::package}, // hidden, but an app
        {entry("notes.txt", false, false, true), "/Users/ana", true, 0},                  // hidden
        {entry(".zshrc"), "/Users/ana", true, 0},
        {entry(".config", true), "/Users/ana", true, 0},
        {entry("node_modules", true), "/Users/ana/web", true, 0},
        {entry("Pods", true), "/Users/ana/ios", true, 0},
        {entry("__pycache__", true), "/Users/ana/py", true, 0},
        {entry("Caches", true), "/Users/ana/x", true, 0},
        {entry("caches", true), "/Users/ana/x", false, FileKind::folder}, // names compare case-sensitively
        {entry("Caches"), "/Users/ana/x", false, FileKind::file},         // a file of that name stays
        {entry("DerivedData-Old", true), "/Users/ana/x", true, 0},
        {entry("usr", true), "/", true, 0},
        {entry("proc", true), "/", true, 0},
        {entry("sys", true), "/", true, 0},
        {entry("run", true), "/", true, 0},
        {entry("System", true), "/", true, 0},
        {entry("System", true), "/sysroot", true, 0}, // the system place where it really lives
        {entry("Library", true), "/sysroot", false, FileKind::folder},
        {entry("Logs", true), "/sysroot/Library", true, 0},
        {entry("Documents", true), "/Users/ana", false, FileKind::folder}, // the user's own, always walked
        {entry("Library", true), "/Users/ana", true, 0},                   // private without Full Disk Access
        {entry("Documents", true), "/Users/ana/old", false, FileKind::folder},
        {entry("Music.musiclibrary", true), "/Users/ana", false, FileKind::package},
        {entry("app", true), "/Users/ana", false, FileKind::folder},
        {entry("Thing.APP", true), "/Users/ana", false, FileKind::folder}, // extensions are case-sensitive
        {entry("report.pdf"), "/Users/ana", false, FileKind::file},
    };
    auto r = rules();
    for (const auto& c : cases) {
        auto path = FileIndexRules::join(c.folder, c.listed.name);
        EXPECT_EQ(r.skips(c.listed, path, false), c.skipped) << path;
        if (!c.skipped) {
            EXPECT_EQ(FileIndexRules::classify(c.listed), c.kind) << path;
        }
    }
}

// Nothing on Linux withholds Desktop, Documents and Downloads from the user's
// programs: they are walked whatever Full Disk Access says. Only the
// Library stays behind it.
TEST(FileIndexRules, TheUsersFoldersAreWalkedWithoutFullDiskAccess) {
    auto r = rules();
    for (const char* name : {"Desktop", "Documents", "Downloads"})
        for (bool fullAccess : {false, true})
            EXPECT_FALSE(r.skips(entry(name, true), std::string("/Users/ana/") + name, fullAccess)) << name;
    EXPECT_TRUE(r.skips(entry("Library", true), "/Users/ana/Library", false));
    EXPECT_FALSE(r.skips(entry("Library", true), "/Users/ana/Library", true));
}

TEST(FileIndexRules, SkippedFoldersAreLeftOutByPath) {
    const FileIndexRules r("/home/ana", nullptr, {"/home/ana", "/opt/harbex/DemoWorld", "/"});
    EXPECT_TRUE(r.skips(entry("ana", true), "/home/ana", false)) << "walked as a root of its own";
    EXPECT_TRUE(r.skips(entry("DemoWorld", true), "/opt/harbex/DemoWorld", false));
    EXPECT_FALSE(r.skips(entry("bob", true), "/home/bob", false));
    EXPECT_FALSE(r.skips(entry("ana", false), "/home/ana", false)) << "only folders are skipped by path";
    EXPECT_FALSE(r.skips(entry("home", true), "/home", false)) << "\"/\" is never skipped, nor what lies above";
}

TEST(FileIndexRules, JoinAndRoots) {
    EXPECT_EQ(FileIndexRules::join("/", "Users"), "/Users");
    EXPECT_EQ(FileIndexRules::join("/Users", "ana"), "/Users/ana");

    auto resolve = [](std::string_view path) { return "/sysroot" + std::string(path); };
    EXPECT_EQ(standardFileIndexRoots(false, resolve, {"/media/disk"}),
              (std::vector<std::string>{"/", "/sysroot/System/Applications"}));
    EXPECT_EQ(standardFileIndexRoots(true, resolve, {"/media/disk", "/mnt/b"}),
              (std::vector<std::string>{"/", "/sysroot/System/Applications", "/media/disk", "/mnt/b"}));
}

// On the user's own desktop: the machine's "/", the home, then the volumes.
TEST(FileIndexRules, RootsOfTheDesktop) {
    EXPECT_EQ(desktopFileIndexRoots("/home/ana", {}), (std::vector<std::string>{"/", "/home/ana"}));
    EXPECT_EQ(desktopFileIndexRoots("/home/ana", {"/media/ana/disk", "/home/ana", "/mnt/b"}),
              (std::vector<std::string>{"/", "/home/ana", "/media/ana/disk", "/mnt/b"}));
    EXPECT_EQ(desktopFileIndexRoots("/", {"/mnt/b"}), (std::vector<std::string>{"/", "/mnt/b"}));
    EXPECT_EQ(desktopFileIndexRoots("", {}), (std::vector<std::string>{"/"}));
}

// The Mac's "/" is the system root here, and the home beside it is walked too;
// nothing else on this disk is.
TEST(FileIndexRules, RootsOnThisMachine) {
    struct Case {
        std::vector<std::string> mac;
        std::string systemRoot, home;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {{"/", "/sysroot/System/Applications"},
         "/sysroot",
         "/home/ana",
         {"/sysroot", "/home/ana", "/sysroot/System/Applications"}},
        {{"/", "/sysroot/System/Applications", "/media/disk"},
         "/sysroot",
         "/home/ana",
         {"/sysroot", "/home/ana", "/sysroot/System/Applications", "/media/disk"}},
        // A Mac's own layout: the home is under "/" already.
        {{"/", "/System/Applications"}, "/", "/Users/ana", {"/", "/System/Applications"}},
        {{"/", "/sysroot/System/Applications"},
         "/sysroot",
         "/sysroot/Users/ana",
         {"/sysroot", "/sysroot/System/Applications"}},
        {{"/", "/sysroot/System/Applications"}, "/sysroot", "", {"/sysroot", "/sysroot/System/Applications"}},
        // A home beside a root whose name it starts with is still outside it.
        {{"/"}, "/sysroot", "/sysroot-home", {"/sysroot", "/sysroot-home"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileIndexRootsOnThisMachine(c.mac, c.systemRoot, c.home), c.expected)
            << c.systemRoot << " " << c.home;
}

TEST(NameFolding, FoldsCaseDiacriticsAndWidth) {
    EXPECT_EQ(foldName("Résumé"), "resume");
    EXPECT_EQ(foldName("ＲＥＳＵＭＥ"), "resume");
    EXPECT_EQ(foldName("Straße.TXT"), "strasse.txt");
    EXPECT_EQ(foldName("plain-name_1.md"), "plain-name_1.md");
    EXPECT_EQ(foldName(std::string("bad\xff") + "Name"), "bad\xef\xbf\xbdname"); // repaired, then folded
}
