/*
 * Tests how a share picture is made and where it is kept. `ShareImage::produce` draws the card,
 * checks the bytes with a decoder, writes them through `ShareImageFiles` and reads them back, and
 * the first tests make these stages fail one by one. Others cover the file name and the saved
 * choice of options. The last group works on `ShareImageFiles` alone: who may enter the share
 * folder, what may be deleted from it, and that links are not followed. Delayed deletions run only
 * when a test moves the manual clock.
 */
#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "ShareTestSupport.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Share/ShareImageFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace harbex;
using harbex::testing::TemporaryFolder;

namespace {

// Writes like the real thing, then cuts the file short: what a full disk or a
// meddling process would leave behind.
struct ShortWritingFiles : ShareImageFiles {
    using ShareImageFiles::ShareImageFiles;
    // The full write happens first and its path is still returned, so the caller sees a success.
    // Only reading the file back shows that 3 bytes are left.
    std::optional<std::string> write(const std::vector<std::uint8_t>& bytes, std::string name) override {
        auto file = ShareImageFiles::write(bytes, std::move(name));
        if (file)
            ::truncate(file->c_str(), 3);
        return file;
    }
};

// Builds a configuration in which only the drawing and the file name vary. By default `claude` and
// `plan` are on and `codex` is off, which the selection test relies on. That test passes an empty
// `render`, since loading and saving a choice draws nothing.
ShareImage::Configuration card(std::function<std::optional<ShareImage::Bytes>(const std::set<std::string>&)> render,
                               std::string name = "AI Usage") {
    ShareImage::Configuration configuration;
    configuration.title = "AI Usage";
    configuration.selection = &WidgetSettings::shareOptionsAIUsage;
    // The name is captured by value because the configuration is used after this function has
    // returned.
    configuration.fileName = [name] { return name; };
    configuration.options = {
        {"claude", "Claude", "Providers", true}, {"codex", "Codex", "Providers", false}, {"plan", "Plan", "", true}};
    configuration.render = std::move(render);
    return configuration;
}

struct ShareFixture : ::testing::Test {
    ManualClock clock;
    TemporaryFolder folder;
    // Declared after `folder`, whose path it needs when it is built.
    ShareImageFiles files{folder.path};
    // In-memory defaults keep a saved choice out of the user's real settings and out of the next
    // test.
    void SetUp() override { UserDefaults::setStandard(UserDefaults::inMemory("test.share")); }
    void TearDown() override { UserDefaults::resetStandard(); }
};

} // namespace

// Each kind of failure needs the stages before it to succeed: drawing, then decoding, then
// writing, then reading back. The rows follow that order, so a wrong result also shows which check
// ran too early or not at all.
TEST_F(ShareFixture, FailuresComeInTheirOrder) {
    ShortWritingFiles shortFiles(folder.path);
    TemporaryFolder blocked;
    const std::string notAFolder = blocked.file("plain", "x");
    ShareImageFiles unwritable(notAFolder); // the share folder cannot be made under a file
    const auto png = [](const std::set<std::string>&) { return std::optional(harbex::testing::tinyPng()); };
    struct Row {
        ShareImage::Configuration configuration;
        // A pointer, so that a row can pick the normal, the unwritable or the shortening store.
        // All three are declared outside the rows and outlive them.
        ShareImageFiles* files;
        ShareImage::Failure failure;
    };
    // No bytes and an empty byte list both count as not drawn. The four bytes of "text" pass that
    // check and fail in the decoder, and only the valid PNG reaches the two stores that fail.
    std::vector<Row> rows{
        {card([](const auto&) { return std::optional<ShareImage::Bytes>(); }), &files, ShareImage::Failure::notDrawn},
        {card([](const auto&) { return std::optional(ShareImage::Bytes{}); }), &files, ShareImage::Failure::notDrawn},
        {card([](const auto&) {
             return std::optional(ShareImage::Bytes{'t', 'e', 'x', 't'});
         }),
         &files, ShareImage::Failure::invalidImage},
        {card(png), &unwritable, ShareImage::Failure::notWritten},
        {card(png), &shortFiles, ShareImage::Failure::notReadable},
    };
    for (auto& row : rows) {
        auto result = ShareImage::produce(row.configuration, {}, harbex::testing::headerDecoder, *row.files);
        ASSERT_TRUE(std::holds_alternative<ShareImage::Failure>(result));
        EXPECT_EQ(std::get<ShareImage::Failure>(result), row.failure);
    }
    EXPECT_EQ(ShareImage::sentence(ShareImage::Failure::invalidImage), "The card was drawn with an invalid size.");
}

// After a failed read-back the damaged picture must not stay behind. `produce` does not delete it
// on the spot but leaves that to the queue, so the folder count is 1 right after the call and 0
// once the due work has run.
TEST_F(ShareFixture, AReadBackMismatchDeletesThePicturesFolder) {
    ShortWritingFiles shortFiles(folder.path);
    auto result = ShareImage::produce(card([](const auto&) { return std::optional(harbex::testing::tinyPng()); }), {},
                                      harbex::testing::headerDecoder, shortFiles);
    ASSERT_EQ(std::get<ShareImage::Failure>(result), ShareImage::Failure::notReadable);
    EXPECT_EQ(FileSystem::contentsOfDirectory(shortFiles.shareFolder()).size(), 1u);
    clock.runDue();
    EXPECT_TRUE(FileSystem::contentsOfDirectory(shortFiles.shareFolder()).empty());
}

// The check for the ending respects case and looks for `.png` only. "Card.PNG" therefore becomes
// "Card.PNG.png", and the ".30" of "Speed 12.30" is not taken for an extension. A name with
// nothing in front of the ending, "" or ".png", falls back to "Card.png".
TEST_F(ShareFixture, PngIsAppendedUnlessTheNameEndsInItExactly) {
    struct Row {
        const char* name;
        const char* written;
    };
    for (const Row& row :
         {Row{"AI Usage", "AI Usage.png"}, Row{"Card.png", "Card.png"}, Row{"Card.PNG", "Card.PNG.png"},
          Row{"Speed 12.30", "Speed 12.30.png"}, Row{"", "Card.png"}, Row{".png", "Card.png"}}) {
        auto result =
            ShareImage::produce(card([](const auto&) { return std::optional(harbex::testing::tinyPng()); }, row.name),
                                {}, harbex::testing::headerDecoder, files);
        ASSERT_TRUE(std::holds_alternative<ShareImage::Rendered>(result)) << row.name;
        const auto& rendered = std::get<ShareImage::Rendered>(result);
        EXPECT_EQ(FileSystem::lastPathComponent(rendered.file), row.written);
        EXPECT_EQ(*FileSystem::readFile(rendered.file),
                  std::string(harbex::testing::tinyPng().begin(), harbex::testing::tinyPng().end()));
        // The size comes from decoding the bytes: the tiny test picture is 2 by 1 pixels.
        EXPECT_EQ(rendered.pixelSize, (Size{2, 1}));
    }
    // Two pictures with one name never collide: each has its own folder.
    EXPECT_EQ(FileSystem::contentsOfDirectory(files.shareFolder()).size(), 6u);
}

// The defaults apply only while nothing is saved. Once a list is saved it replaces them: from
// "retired" and "codex" just "codex" is left, as the card offers no "retired", and the default
// "plan" is not added back.
TEST_F(ShareFixture, SelectionDefaultsDropsWhatTheCardNoLongerOffersAndSavesSorted) {
    auto configuration = card({});
    EXPECT_EQ(ShareSelectionStore::load(configuration), (std::set<std::string>{"claude", "plan"}));
    UserDefaults::standard()->set("shareOptions.aiUsage", PlistValue(PlistValue::Array{"retired", "codex"}));
    auto loaded = ShareSelectionStore::load(configuration);
    EXPECT_EQ(loaded, (std::set<std::string>{"codex"}));
    loaded.insert("claude");
    ShareSelectionStore::save(loaded, configuration);
    EXPECT_EQ(*UserDefaults::standard()->stringArray("shareOptions.aiUsage"),
              (std::vector<std::string>{"claude", "codex"}));
    // An empty saved list means that the user turned everything off, which must not be mistaken
    // for no saved list and bring back the defaults.
    UserDefaults::standard()->set("shareOptions.aiUsage", PlistValue(PlistValue::Array{}));
    EXPECT_TRUE(ShareSelectionStore::load(configuration).empty());
}

// ---- The private folder ---------------------------------------------------------

TEST(ShareImageFilesFolder, IsPerUserAndPrivate) {
    TemporaryFolder runtime;
    ::chmod(runtime.path.c_str(), 0700);
    {
        // The block restores the variable before the second override of the same name is set
        // below.
        harbex::testing::ScopedEnvironment env("XDG_RUNTIME_DIR", runtime.path);
        EXPECT_EQ(ShareImageFiles::defaultParent(), runtime.path);
    }
    // A runtime folder that others may enter is not private enough: the cache folder instead.
    ::chmod(runtime.path.c_str(), 0755);
    harbex::testing::ScopedEnvironment env("XDG_RUNTIME_DIR", runtime.path);
    harbex::testing::ScopedEnvironment cache("XDG_CACHE_HOME", runtime.path + "/cache");
    EXPECT_EQ(ShareImageFiles::defaultParent(), runtime.path + "/cache");

    ManualClock clock;
    ShareImageFiles files(runtime.path + "/cache");
    ASSERT_TRUE(files.write(harbex::testing::tinyPng(), "a"));
    struct stat info {};
    // `lstat` describes the entry itself, so a link standing in for the folder would not pass with
    // its target's mode and owner.
    ASSERT_EQ(::lstat(files.shareFolder().c_str(), &info), 0);
    // The mask takes in the set-id and sticky bits too, so the mode must be exactly 0700.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());
}

// A share folder of the user's own that already exists with mode 0777 is not refused: `write`
// brings it down to 0700 and goes on.
TEST(ShareImageFilesFolder, AnExistingLooseFolderIsTightened) {
    ManualClock clock;
    TemporaryFolder parent;
    const std::string share = parent.folder(ShareImageFiles::folderName);
    ::chmod(share.c_str(), 0777);
    ShareImageFiles files(parent.path);
    ASSERT_TRUE(files.write(harbex::testing::tinyPng(), "a"));
    struct stat info {};
    ::lstat(share.c_str(), &info);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// The share folder's name is taken by a link to another folder. `write` has to refuse, while
// `purgeAll` has to remove the link without touching what it points to.
TEST(ShareImageFilesFolder, APlantedLinkIsNeitherWrittenThroughNorPurgedThrough) {
    ManualClock clock;
    TemporaryFolder parent;
    TemporaryFolder elsewhere;
    const std::string precious = elsewhere.file("keep/precious.txt", "mine");
    parent.link(ShareImageFiles::folderName, elsewhere.path);
    ShareImageFiles files(parent.path);

    EXPECT_EQ(files.write(harbex::testing::tinyPng(), "a"), std::nullopt);
    // Still just "keep": no picture folder was created on the far side of the link.
    EXPECT_EQ(FileSystem::contentsOfDirectory(elsewhere.path), (std::vector<std::string>{"keep"}));

    files.purgeAll();
    EXPECT_TRUE(FileSystem::isRegularFile(precious));
    EXPECT_FALSE(FileSystem::fileInfo(files.shareFolder(), false)); // the link itself is gone
}

// The second constructor argument is the user id that the folder must belong to. Passing the
// current id plus one makes a folder of our own look foreign, so the test needs no rights to
// change an owner.
TEST(ShareImageFilesFolder, SomebodyElsesFolderIsNotUsedOrDeleted) {
    ManualClock clock;
    TemporaryFolder parent;
    const std::string theirs = parent.file(std::string(ShareImageFiles::folderName) + "/theirs.png", "x");
    ShareImageFiles files(parent.path, ::geteuid() + 1); // the folder belongs to another user than this one
    EXPECT_EQ(files.write(harbex::testing::tinyPng(), "a"), std::nullopt);
    files.purgeAll();
    EXPECT_TRUE(FileSystem::isRegularFile(theirs));
}

// `remove` takes a path and deletes the folder around it, so it must first make sure that this
// folder is one of its own. The parent has to be this very share folder, and the folder's name has
// to be a UUID as `write` makes them. The two odd paths each break one of these rules and stay.
TEST(ShareImageFilesRemoval, OnlyAPicturesFolderDirectlyInsideThisShareFolderGoes) {
    ManualClock clock;
    TemporaryFolder parent;
    TemporaryFolder other;
    ShareImageFiles files(parent.path);
    const auto file = *files.write(harbex::testing::tinyPng(), "a");

    // Same folder name, somewhere else: a name compare alone would delete it.
    const std::string impostor =
        other.file(std::string(ShareImageFiles::folderName) + "/6D656E75-6261-722D-636C-6F636B000000/a.png");
    files.remove(impostor, 0);
    // Not a folder `write` made, though inside ours.
    const std::string odd = parent.file(std::string(ShareImageFiles::folderName) + "/not-a-uuid/a.png");
    files.remove(odd, 0);
    // Both removals had a delay of 0, so a deletion wrongly queued by either would have run by
    // now.
    clock.advance(1);
    EXPECT_TRUE(FileSystem::isRegularFile(impostor));
    EXPECT_TRUE(FileSystem::isRegularFile(odd));

    // With a delay of 300 s the file is still there after 299 s. One second later its whole folder
    // is gone, not just the file.
    files.remove(file, 300);
    clock.advance(299);
    EXPECT_TRUE(FileSystem::isRegularFile(file));
    clock.advance(1);
    EXPECT_FALSE(FileSystem::exists(FileSystem::deletingLastPathComponent(file)));
}

// Checks both ways of deleting, `remove` for one picture and `purgeAll` for the whole share
// folder. Each meets a link to an outside folder and has to drop the link while leaving that
// folder's contents alone.
TEST(ShareImageFilesRemoval, DeletingNeverFollowsALinkInsideAPicturesFolder) {
    ManualClock clock;
    TemporaryFolder parent;
    TemporaryFolder elsewhere;
    const std::string precious = elsewhere.file("inside/precious.txt", "mine");
    ShareImageFiles files(parent.path);
    const auto file = *files.write(harbex::testing::tinyPng(), "a");
    const std::string pictureFolder = FileSystem::deletingLastPathComponent(file);
    std::filesystem::create_symlink(elsewhere.path + "/inside", pictureFolder + "/planted");
    const auto second = *files.write(harbex::testing::tinyPng(), "b");
    std::filesystem::create_symlink(elsewhere.path, FileSystem::deletingLastPathComponent(second) + "/sub");

    files.remove(file, 0);
    clock.runDue();
    EXPECT_FALSE(FileSystem::exists(pictureFolder));
    files.purgeAll();
    // The clock is not run after `purgeAll`, so it has to delete before it returns.
    EXPECT_FALSE(FileSystem::exists(files.shareFolder()));
    EXPECT_TRUE(FileSystem::isRegularFile(precious));
}
