/*
 * Tests ClipboardStore with a memory board and a manual clock in place of the real ones. The read
 * tests hand a PasteboardContent straight to ClipboardStore::read and check the clip, or that
 * there is none. The fixture tests put content on the board, advance the clock so that the store
 * polls, and look at store.clips, whose front is the newest entry. That path needs startWatching
 * first, because content is not recorded without a watcher. The last test covers the grapheme
 * counting in which the text limit is measured.
 */
#include "Foundation/Graphemes.h"
#include "Widgets/Clipboard/ClipboardStore.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

using Kind = ClipboardStore::Clip::Kind;

// Builds just a signature and an IHDR chunk carrying the size, with no pixels after it. That is
// enough for the store to accept an image and put its dimensions in the title.
Bytes png(std::uint32_t width, std::uint32_t height) {
    Bytes data = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // Writes each number with its highest byte first: 640 becomes 0, 0, 2, 128.
    for (auto value : {width, height})
        for (int shift : {24, 16, 8, 0})
            data.push_back(static_cast<unsigned char>(value >> shift));
    data.insert(data.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return data;
}

Bytes tiff(std::uint16_t width, std::uint16_t height) {
    // The last two bytes are the number of directory entries, low byte first, and must match the
    // calls to entry below.
    Bytes data = {'I', 'I', 42, 0, 8, 0, 0, 0, 2, 0};
    auto entry = [&](std::uint16_t tag, std::uint16_t value) {
        // Each entry takes twelve bytes with its numbers stored low byte first, so tag 256 goes in
        // as 0, 1.
        data.insert(data.end(),
                    {static_cast<unsigned char>(tag & 0xff), static_cast<unsigned char>(tag >> 8), 3, 0, 1, 0, 0, 0,
                     static_cast<unsigned char>(value & 0xff), static_cast<unsigned char>(value >> 8), 0, 0});
    };
    entry(256, width);
    entry(257, height);
    data.insert(data.end(), {0, 0, 0, 0});
    return data;
}

PasteboardContent textContent(std::string text) {
    PasteboardContent content;
    content.types = std::vector<std::string>{PasteboardType::string};
    content.string = std::move(text);
    return content;
}

// Member order matters: store is built from board, and since members are destroyed in reverse, it
// goes away before the clock, the board and the frontmost value it works with.
class ClipboardStoreTest : public ::testing::Test {
protected:
    ManualClock clock;
    std::shared_ptr<MemoryClipboardBoard> board = std::make_shared<MemoryClipboardBoard>();
    // The store gets a callback that reads this member when called, so a test can switch the
    // source app between two copies.
    std::optional<std::string> frontmost = std::string("Notes");
    ClipboardStore store{board, [this] { return frontmost; }};

    // Advances by one poll interval so that a watching store notices the new content. With no
    // watcher the copy stays unrecorded.
    void copyAndPoll(PasteboardContent content) {
        board->copy(std::move(content));
        clock.advance(ClipboardStore::pollInterval);
    }
};

// An empty kind means read must return no clip. An empty text skips the comparison with an
// expected string, though the loop still demands that files and images carry no text.
struct ReadCase {
    const char* name;
    PasteboardContent content;
    std::optional<Kind> kind;
    std::optional<std::string> text;
};

TEST(ClipboardRead, KindsFollowTheOrderOfFilesImagesAndText) {
    PasteboardContent finder;
    finder.types = std::vector<std::string>{PasteboardType::fileURL, PasteboardType::string};
    finder.filePaths = {"/Users/me/a.txt", "/Users/me/b.txt"};
    finder.string = "a.txt";

    PasteboardContent imageAndText = textContent("caption");
    imageAndText.types->push_back(PasteboardType::png);
    imageAndText.data[PasteboardType::png] = png(10, 10);

    // Blank text differs from empty text: two spaces and a newline still block the image but make
    // no clip themselves, so nothing is recorded. The empty string in the next case lets the image
    // through.
    PasteboardContent imageAndBlank = textContent("  \n");
    imageAndBlank.types->push_back(PasteboardType::png);
    imageAndBlank.data[PasteboardType::png] = png(10, 10);

    PasteboardContent emptyAndPng = textContent("");
    emptyAndPng.types->push_back(PasteboardType::png);
    emptyAndPng.data[PasteboardType::png] = png(640, 480);

    // The PNG is listed and has data, so it is the one chosen. When it fails to decode, the TIFF
    // beside it is not used instead.
    PasteboardContent brokenPngWithTiff = textContent("");
    brokenPngWithTiff.types->push_back(PasteboardType::png);
    brokenPngWithTiff.types->push_back(PasteboardType::tiff);
    brokenPngWithTiff.data[PasteboardType::png] = Bytes{1, 2, 3};
    brokenPngWithTiff.data[PasteboardType::tiff] = tiff(5, 5);

    PasteboardContent tiffOnly;
    tiffOnly.types = std::vector<std::string>{PasteboardType::tiff};
    tiffOnly.data[PasteboardType::tiff] = tiff(7, 3);

    PasteboardContent concealed = textContent("hunter2");
    concealed.types->push_back("org.nspasteboard.ConcealedType");

    PasteboardContent noTypes;
    noTypes.string = "plain";

    // Plain text keeps its outer spaces, while a link is stored trimmed, and a space inside makes
    // it text again. An https address needs a host to count as a link. In lower case mailto needs
    // none, but the capital spelling without a host stays text.
    std::vector<ReadCase> cases = {
        {"files and a string", finder, Kind::files, std::nullopt},
        {"image and text", imageAndText, Kind::text, "caption"},
        {"image and blank text", imageAndBlank, std::nullopt, std::nullopt},
        {"empty text and a PNG", emptyAndPng, Kind::image, std::nullopt},
        {"undecodable PNG, TIFF not tried", brokenPngWithTiff, std::nullopt, std::nullopt},
        {"TIFF alone", tiffOnly, Kind::image, std::nullopt},
        {"concealed", concealed, std::nullopt, std::nullopt},
        {"no type list", noTypes, Kind::text, "plain"},
        {"leading spaces kept", textContent("  hello "), Kind::text, "  hello "},
        {"link trimmed", textContent("  https://example.com/a \n"), Kind::link, "https://example.com/a"},
        {"space inside", textContent("https://example.com is good"), Kind::text, "https://example.com is good"},
        {"https without host", textContent("https:nohost"), Kind::text, "https:nohost"},
        {"mailto without host", textContent("mailto:me@example.com"), Kind::link, "mailto:me@example.com"},
        {"MAILTO without host", textContent("MAILTO:me@example.com"), Kind::text, "MAILTO:me@example.com"},
        {"HTTP in capitals with host", textContent("HTTP://example.com"), Kind::link, "HTTP://example.com"},
        {"ftp", textContent("ftp://files.example.com"), Kind::link, "ftp://files.example.com"},
        {"other scheme", textContent("ssh://example.com"), Kind::text, "ssh://example.com"},
        {"only whitespace", textContent(" \n\t"), std::nullopt, std::nullopt},
        {"nothing", PasteboardContent{}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clip = ClipboardStore::read(c.content, "Finder", Date(100));
        ASSERT_EQ(clip.has_value(), c.kind.has_value());
        if (!clip)
            continue;
        EXPECT_EQ(clip->kind, *c.kind);
        EXPECT_EQ(clip->source, std::optional<std::string>("Finder"));
        if (c.text) {
            EXPECT_EQ(clip->text, c.text);
        }
        if (clip->kind != Kind::text && clip->kind != Kind::link) {
            EXPECT_FALSE(clip->text);
        }
    }
}

TEST(ClipboardRead, TitlesByKind) {
    auto image = ClipboardStore::read(
        [] {
            PasteboardContent c;
            c.types = std::vector<std::string>{PasteboardType::png};
            c.data[PasteboardType::png] = png(640, 480);
            return c;
        }(),
        std::nullopt, Date(0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->title(), "Image 640 \u00d7 480");
    EXPECT_EQ(image->imageType, std::optional<std::string>(PasteboardType::png));

    ClipboardStore::Clip text;
    // The title takes the first line that is not blank and drops its leading spaces but keeps the
    // trailing one.
    text.text = "\n\n  first line \n\nsecond";
    EXPECT_EQ(text.title(), "first line ");
    text.text = " \n ";
    EXPECT_EQ(text.title(), "");
    ClipboardStore::Clip files;
    files.kind = Kind::files;
    files.urls = {"/a/report.pdf"};
    EXPECT_EQ(files.title(), "report.pdf");
    files.urls.push_back("/a/b");
    EXPECT_EQ(files.title(), "2 files");
    ClipboardStore::Clip bare;
    bare.kind = Kind::image;
    EXPECT_EQ(bare.title(), "Image");
}

TEST(ClipboardRead, TextIsCappedAtTwentyThousandCharactersNotBytes) {
    // Goes five characters over the limit. Each is one byte for e and two for the accent, so the
    // 20,000 that are kept take 60,000 bytes; a cut by bytes or code points would give other
    // numbers.
    std::string accented;
    for (int i = 0; i < 20'005; ++i)
        accented += "e\u0301"; // one character, two code points
    auto clip = ClipboardStore::read(textContent(accented), std::nullopt, Date(0));
    ASSERT_TRUE(clip);
    EXPECT_EQ(Graphemes::count(*clip->text), 20'000u);
    EXPECT_EQ(clip->text->size(), 20'000u * 3);
}

TEST_F(ClipboardStoreTest, ContentPresentWhenWatchingStartsIsNotRecorded) {
    board->copy(textContent("before"));
    store.startWatching();
    clock.advance(2);
    EXPECT_TRUE(store.clips->empty());
    copyAndPoll(textContent("after"));
    ASSERT_EQ(store.clips->size(), 1u);
    EXPECT_EQ(store.clips->front().text, std::optional<std::string>("after"));
    EXPECT_EQ(store.clips->front().source, std::optional<std::string>("Notes"));
}

TEST_F(ClipboardStoreTest, SameTextTwiceLeavesOneEntryWithTheNewestIdDateAndSource) {
    store.startWatching();
    copyAndPoll(textContent("same"));
    auto first = store.clips->front();
    frontmost = "Mail";
    copyAndPoll(textContent("other"));
    // The list was other, same. The repeat goes in at the front and the earlier entry leaves, so
    // two remain and the front has a new id.
    copyAndPoll(textContent("same"));
    ASSERT_EQ(store.clips->size(), 2u);
    EXPECT_NE(store.clips->front().id, first.id);
    EXPECT_GT(store.clips->front().date, first.date);
    EXPECT_EQ(store.clips->front().source, std::optional<std::string>("Mail"));
}

TEST_F(ClipboardStoreTest, LinksAreTrimmedForTheDuplicateCheckTextsAreNot) {
    store.startWatching();
    copyAndPoll(textContent("https://example.com"));
    copyAndPoll(textContent("  https://example.com\n"));
    EXPECT_EQ(store.clips->size(), 1u);
    copyAndPoll(textContent("hello"));
    copyAndPoll(textContent(" hello"));
    EXPECT_EQ(store.clips->size(), 3u);
    // Canonically equivalent spellings are one text.
    copyAndPoll(textContent("caf\u00e9"));
    copyAndPoll(textContent("cafe\u0301"));
    EXPECT_EQ(store.clips->size(), 4u);
}

TEST_F(ClipboardStoreTest, TheFortyFirstClipDropsTheOldest) {
    store.startWatching();
    // Clips 0 to 40 make 41, one above the limit of 40, so clip 0 is the one that falls off the
    // back.
    for (int i = 0; i < 41; ++i)
        copyAndPoll(textContent("clip " + std::to_string(i)));
    ASSERT_EQ(store.clips->size(), 40u);
    EXPECT_EQ(store.clips->front().text, std::optional<std::string>("clip 40"));
    EXPECT_EQ(store.clips->back().text, std::optional<std::string>("clip 1"));
}

TEST_F(ClipboardStoreTest, CopyingBackIsNotRecordedAgainAndWritesOnlyItsKind) {
    store.startWatching();
    PasteboardContent image;
    image.types = std::vector<std::string>{PasteboardType::png};
    image.data[PasteboardType::png] = png(2, 2);
    copyAndPoll(image);
    copyAndPoll(textContent("text"));
    auto imageClip = store.clips->back();
    clock.advance(10);
    store.copy(imageClip);
    // These three polls would show if the store took its own write for a new copy; the size must
    // stay at two.
    clock.advance(ClipboardStore::pollInterval * 3);
    ASSERT_EQ(store.clips->size(), 2u);
    EXPECT_EQ(store.clips->front().id, imageClip.id);
    EXPECT_EQ(store.clips->front().date, clock.now() - ClipboardStore::pollInterval * 3);
    auto written = board->content();
    EXPECT_FALSE(written.string);
    EXPECT_EQ(written.types, std::optional<std::vector<std::string>>(std::vector<std::string>{PasteboardType::png}));
    EXPECT_EQ(written.data.at(PasteboardType::png), png(2, 2));
}

TEST_F(ClipboardStoreTest, JustCopiedFollowsTheLatestCopyForOnePointTwoSeconds) {
    store.startWatching();
    copyAndPoll(textContent("a"));
    copyAndPoll(textContent("b"));
    auto a = store.clips->at(1), b = store.clips->at(0);
    // Copying a at 0 sets a reset for 1.2, and copying b at 1.0 sets one for 2.2. The checks fall
    // at 1.3, 2.15 and 2.25 seconds.
    store.copy(a);
    clock.advance(1.0);
    store.copy(b);
    clock.advance(0.3); // a's reset is due and must leave b's mark alone
    EXPECT_EQ(store.justCopied.get(), std::optional<UUID>(b.id));
    clock.advance(0.85);
    EXPECT_EQ(store.justCopied.get(), std::optional<UUID>(b.id));
    clock.advance(0.1);
    EXPECT_FALSE(store.justCopied.get());
}

TEST_F(ClipboardStoreTest, WatchersAreCountedAndNeverGoNegative) {
    store.startWatching();
    store.startWatching();
    store.stopWatching();
    EXPECT_TRUE(store.isPolling());
    store.stopWatching();
    store.stopWatching();
    EXPECT_EQ(store.watchers, 0);
    EXPECT_FALSE(store.isPolling());
    copyAndPoll(textContent("unwatched"));
    EXPECT_TRUE(store.clips->empty());
}

TEST_F(ClipboardStoreTest, RemoveAndClearLeaveTheRestInOrder) {
    store.startWatching();
    for (auto text : {"1", "2", "3"})
        copyAndPoll(textContent(text));
    // Newest first, the list reads 3, 2, 1, so index 1 is the clip with text 2.
    store.remove(store.clips->at(1));
    ASSERT_EQ(store.clips->size(), 2u);
    EXPECT_EQ(store.clips->at(0).text, std::optional<std::string>("3"));
    EXPECT_EQ(store.clips->at(1).text, std::optional<std::string>("1"));
    // Replacing the list empties the history without ending the watch, so polling goes on.
    store.clips = std::vector<ClipboardStore::Clip>{};
    EXPECT_TRUE(store.isPolling());
}

TEST(Graphemes, CountsClustersNotCodePoints) {
    EXPECT_EQ(Graphemes::count(""), 0u);
    EXPECT_EQ(Graphemes::count("e\u0301"), 1u);
    EXPECT_EQ(Graphemes::count("\U0001F44D\U0001F3FD"), 1u);                       // thumbs up with a skin tone
    EXPECT_EQ(Graphemes::count("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1u); // a family
    EXPECT_EQ(Graphemes::count("ab\r\n"), 3u);
    // The prefix length counts clusters too: the one kept here is three bytes long.
    EXPECT_EQ(Graphemes::prefix("e\u0301x", 1), "e\u0301");
}

} // namespace
} // namespace harbex
