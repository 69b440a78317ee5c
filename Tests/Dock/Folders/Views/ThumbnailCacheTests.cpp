/*
 * Tests when the shared thumbnail cache asks its source, keeps an answer, drops it or starts over.
 * The source here holds its requests until a test answers them, which makes the time between
 * request and arrival something a test can act in. Icons come from a counting function instead, so
 * a repeated drawing shows up as a number. A separate table checks which symbol a file's name
 * leads to.
 */
#include "Dock/Folders/Views/ThumbnailCache.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace harbex::testing {

namespace {

// Answers each request later, when the test says so.
class HeldThumbnails final : public FileThumbnailSource {
public:
    void thumbnail(const std::string& path, double side, Done done) override {
        asked.push_back({path, side});
        waiting.push_back(std::move(done));
    }
    void answerAll() {
        // The list is moved out first, so a callback that asks for another thumbnail adds to an
        // empty waiting list instead of changing the one being walked.
        auto list = std::move(waiting);
        for (auto& done : list)
            done(std::make_shared<ui::EncodedImage>(ui::EncodedImage{{1, 2, 3}}));
    }
    std::vector<std::pair<std::string, double>> asked;
    std::vector<Done> waiting;
};

class ThumbnailCacheTests : public ::testing::Test {
protected:
    void SetUp() override {
        // The cache outlives a single test, so entries left by an earlier user would otherwise
        // count here.
        cache.empty();
        cache.setSource(source);
        cache.setIconSource([this](const std::string& path) {
            ++iconsMade;
            return FileIcon{std::nullopt, fileTypeSymbol(path, false)};
        });
    }
    void TearDown() override {
        cache.empty();
        cache.setSource(std::make_shared<TypeIconThumbnails>());
        // The icon function captures this fixture and must not stay in the shared cache after it.
        cache.setIconSource(nullptr);
    }
    ThumbnailCache& cache = ThumbnailCache::shared();
    std::shared_ptr<HeldThumbnails> source = std::make_shared<HeldThumbnails>();
    int iconsMade = 0;
    TemporaryFolder folder;
};

} // namespace

TEST_F(ThumbnailCacheTests, PicturesOfThirtyPointsOrLessNeverAskForAThumbnail) {
    const std::string file = folder.file("photo.png", "png");
    cache.request(file, 30);
    EXPECT_TRUE(source->asked.empty());
    // 31 is the first size above the limit. The request at 56 joins the one under way, so a single
    // question reaches the source.
    cache.request(file, 31);
    cache.request(file, 56); // already on its way
    ASSERT_EQ(source->asked.size(), 1u);
    source->answerAll();
    EXPECT_TRUE(cache.thumbnail(file));
    EXPECT_EQ(cache.arrivals.get(), 1);
    cache.request(file, 56);
    EXPECT_EQ(source->asked.size(), 1u) << "stored: shown at once the second time";
}

TEST_F(ThumbnailCacheTests, AFileSavedAgainGetsANewThumbnailAndACancelledOneIsDropped) {
    const std::string file = folder.file("notes.txt", "a");
    cache.request(file, 56);
    cache.cancel(file);
    // The source still answers the cancelled request; the cache has to ignore the late picture.
    source->answerAll();
    EXPECT_FALSE(cache.thumbnail(file)) << "the cell left the grid before it arrived";

    cache.request(file, 56);
    source->answerAll();
    ASSERT_TRUE(cache.thumbnail(file));
    // Only the modification time changes, not the contents, and that alone makes the stored
    // picture out of date.
    const struct utimbuf later { 2'000'000'000, 2'000'000'000 };
    ASSERT_EQ(::utime(file.c_str(), &later), 0);
    EXPECT_FALSE(cache.thumbnail(file));
    cache.request(file, 56);
    // Three questions in all: the cancelled one, the one that was stored, and the one after the
    // new date.
    EXPECT_EQ(source->asked.size(), 3u);
}

TEST_F(ThumbnailCacheTests, AFullStoreIsEmptiedWholeBeforeItTakesTheNextEntry) {
    // The store is emptied when it holds more than 600 at the time of adding. With 600 held the
    // next makes 601; with 601 held everything goes and the new entry stands alone.
    for (std::size_t i = 0; i < 601; ++i) {
        cache.request("/nowhere/" + std::to_string(i), 56);
        source->answerAll();
    }
    EXPECT_EQ(cache.thumbnailCount(), 601u) << "600 held: the 601st is simply added";
    cache.request("/nowhere/one more", 56);
    source->answerAll();
    EXPECT_EQ(cache.thumbnailCount(), 1u);

    // Icons follow the same pattern with 2000 as the limit: 2001 are held, and the next new path
    // leaves one.
    for (std::size_t i = 0; i < 2001; ++i)
        cache.icon("/nowhere/" + std::to_string(i));
    EXPECT_EQ(cache.iconCount(), 2001u);
    cache.icon("/nowhere/0");
    EXPECT_EQ(iconsMade, 2001) << "a stored icon is not made again";
    cache.icon("/nowhere/the 2002nd");
    EXPECT_EQ(cache.iconCount(), 1u);
}

TEST(FileTypeSymbol, KindsOfFilesGetTheirTypesSymbol) {
    struct Case {
        const char* path;
        const char* symbol;
    };
    // The edge cases are an extension in capitals, a double extension where the last part decides,
    // a leading dot that starts no extension, and a dot in a folder's name that must not count for
    // the file.
    for (const Case c : {Case{"/a/Team photo.PNG", "photo"},
                         {"/a/clip.mov", "film"},
                         {"/a/song.mp3", "music.note"},
                         {"/a/notes.txt", "doc.text"},
                         {"/a/backup.tar.gz", "archivebox"},
                         {"/a/.profile", "doc"},
                         {"/a.dir/README", "doc"}}) {
        EXPECT_EQ(fileTypeSymbol(c.path, false), c.symbol) << c.path;
    }
    EXPECT_EQ(fileTypeSymbol("/a/Drafts", true), "folder");
}

} // namespace harbex::testing
