/*
 * Tests the thumbnail cache with a maker that answers only when told to. HeldMaker stores each
 * request with its callback, so a test chooses when, from which thread and with what result a
 * picture arrives. Calling done() does not yet change what the views see: the answer waits on the
 * main queue until clock.runDue(). The tests pin down how a file's version makes its key, when the
 * maker is asked, whom an answer reaches and what is forgotten at the limit.
 */
#include "Foundation/MainQueue.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/Thumbnails/FileThumbnails.h"

#include <gtest/gtest.h>
#include <thread>

using namespace harbex;
using harbex::testing::TemporaryFolder;

namespace {

// Keeps every request; the test answers them when it likes, from another thread or not.
struct HeldMaker : ThumbnailMaker {
    struct Request {
        std::string path;
        int pixelSide;
        std::function<void(std::shared_ptr<const ui::EncodedImage>)> done;
    };
    // In the order of asking, and never emptied, so its size counts the requests so far and an
    // index names one of them.
    std::vector<Request> requests;
    void make(const std::string& path, int pixelSide,
              std::function<void(std::shared_ptr<const ui::EncodedImage>)> done) override {
        requests.push_back({path, pixelSide, std::move(done)});
    }
    // The three bytes are no real picture. That is enough here, because the tests only look at
    // whether an image is there.
    static std::shared_ptr<const ui::EncodedImage> picture() {
        return std::make_shared<ui::EncodedImage>(ui::EncodedImage{{1, 2, 3}});
    }
};

} // namespace

TEST(FileThumbnailsCache, TheTypeSymbolFirstThenThePictureForEveryView) {
    ManualClock clock;
    TemporaryFolder folder;
    const std::string photo = folder.file("Shot.png");
    auto maker = std::make_shared<HeldMaker>();
    FileThumbnails thumbnails(maker);

    // The call doesn't wait: it returns the symbol for the type at once and leaves a request with
    // the maker.
    auto first = thumbnails.image(photo, 40);
    EXPECT_EQ(first.image, nullptr);
    EXPECT_EQ(first.typeSymbol, "photo");
    ASSERT_EQ(maker->requests.size(), 1u);
    EXPECT_EQ(maker->requests[0].pixelSide, 160); // twice the side, at scale 2
    thumbnails.image(photo, 80);                  // the same version is never asked for twice
    EXPECT_EQ(maker->requests.size(), 1u);

    std::vector<bool> seen;
    // The callback runs once straight away with what is known, which puts the first false into
    // seen. The subscription is kept in a variable so that it lasts until the picture comes.
    auto subscription = thumbnails.thumbnail(photo, 40, [&](const FileThumbnail& t) { seen.push_back(bool(t.image)); });
    // join() makes sure that the answer was given before the next check, which then shows that no
    // view is called from the foreign thread.
    std::thread([&] { maker->requests[0].done(HeldMaker::picture()); }).join();
    EXPECT_EQ(seen, (std::vector<bool>{false}));
    clock.runDue(); // taken back on the main queue
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_NE(thumbnails.image(photo, 40).image, nullptr);
}

// A picture's arrival reaches the views waiting for that file and no others,
// and none of them listens to every key's arrival.
TEST(FileThumbnailsCache, APictureReachesOnlyTheViewsWaitingForItsFile) {
    ManualClock clock;
    TemporaryFolder folder;
    const std::string photo = folder.file("Shot.png"), notes = folder.file("Notes.txt");
    auto maker = std::make_shared<HeldMaker>();
    FileThumbnails thumbnails(maker);
    int photoCalls = 0, notesCalls = 0;
    auto photoView = thumbnails.thumbnail(photo, 40, [&](const FileThumbnail&) { ++photoCalls; });
    auto notesView = thumbnails.thumbnail(notes, 40, [&](const FileThumbnail&) { ++notesCalls; });
    EXPECT_FALSE(thumbnails.changed.hasConnections());
    // The photo was asked for first, so requests[0] is its request and the notes' stays
    // unanswered.
    ASSERT_EQ(maker->requests.size(), 2u);
    maker->requests[0].done(HeldMaker::picture());
    clock.runDue();
    EXPECT_EQ(photoCalls, 2) << "at once, and with its picture";
    EXPECT_EQ(notesCalls, 1) << "only at once";
}

TEST(FileThumbnailsCache, KeysFollowTheModificationTime) {
    ManualClock clock;
    TemporaryFolder folder;
    folder.file("a.txt");
    // A fixed time makes the key predictable: the path, a bar and the seconds.
    folder.setModified("a.txt", 1700000000);
    EXPECT_EQ(FileThumbnails::key(folder / "a.txt"), folder / "a.txt|1700000000");
    // A file that isn't there has 0 for its time, so asking for its key doesn't fail.
    EXPECT_EQ(FileThumbnails::key(folder / "missing"), folder / "missing|0");

    auto maker = std::make_shared<HeldMaker>();
    FileThumbnails thumbnails(maker);
    thumbnails.image(folder / "a.txt", 40);
    folder.setModified("a.txt", 1700000100); // touched: a new version, asked for again
    thumbnails.image(folder / "a.txt", 40);
    EXPECT_EQ(maker->requests.size(), 2u);
    EXPECT_TRUE(thumbnails.isRequested(folder / "a.txt|1700000000")); // stays until it is the oldest
}

TEST(FileThumbnailsCache, TheOldestIsForgottenAndItsLateAnswerDropped) {
    ManualClock clock;
    TemporaryFolder folder;
    auto maker = std::make_shared<HeldMaker>();
    // Room for three versions, one fewer than the four files below.
    FileThumbnails thumbnails(maker, 3);
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i)
        paths.push_back(folder.file("f" + std::to_string(i) + ".jpg"));
    for (int i = 0; i < 4; ++i)
        thumbnails.image(paths[static_cast<std::size_t>(i)], 20);
    EXPECT_EQ(thumbnails.count(), 3u);
    EXPECT_FALSE(thumbnails.isRequested(FileThumbnails::key(paths[0])));
    // The answer for f0 comes after f0 was dropped. It must not bring the entry back or land on
    // another file, which the next check tries with f1.
    maker->requests[0].done(HeldMaker::picture());
    clock.runDue();
    EXPECT_EQ(thumbnails.image(paths[1], 20).image, nullptr);
    thumbnails.image(paths[0], 20); // drawn again: asked again
    EXPECT_EQ(maker->requests.size(), 5u);
    // A file that cannot be pictured keeps its symbol and is not asked for again.
    maker->requests[2].done(nullptr);
    clock.runDue();
    // Asking for f0 again took one of the three places, and f2 must still hold its own for the
    // count to stay at 5, although f1 was drawn more recently. The order of asking decides what
    // goes, not the last use.
    thumbnails.image(paths[2], 20);
    EXPECT_EQ(maker->requests.size(), 5u);
}

TEST(FileThumbnailsCache, TypeSymbols) {
    TemporaryFolder folder;
    // A folder is recognised on the disk, so it has to exist. The paths below need no file: their
    // extension decides, in either case of letters, and an unknown one gives the plain "doc".
    EXPECT_EQ(FileThumbnails::typeSymbol(folder.folder("Sub")), "folder");
    EXPECT_EQ(FileThumbnails::typeSymbol("/x/Film.MOV"), "film");
    EXPECT_EQ(FileThumbnails::typeSymbol("/x/notes.md"), "doc.text");
    EXPECT_EQ(FileThumbnails::typeSymbol("/x/unknown.zzz"), "doc");
}
