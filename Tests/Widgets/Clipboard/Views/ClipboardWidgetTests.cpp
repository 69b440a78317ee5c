/*
 * Checks that the clipboard widget picks its layout from its proportions, draws clips as the
 * expected text, and copies a clip back when its card is tapped. Clips are built by hand with
 * dates relative to a manual clock, laid out as views, and then searched through an Inspector by
 * text or test id; two tests also write a PNG to look at. The last two tests go through the
 * process-wide ClipboardStore and WidgetRegistry, so each installs its own shared store first and
 * undoes both changes at its end.
 */
#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Clipboard/Views/ClipboardWidget.h"
#include "Widgets/Framework/WidgetRegistry.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace clipboardwidgettests {

using namespace ui;
using Clip = ClipboardStore::Clip;

std::string pngPath(const std::string& name) {
    // Made on demand, since the PNG is written inside it; the call does nothing when the directory
    // already exists.
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

Clip textClip(std::string text, Date date, std::optional<std::string> source = std::nullopt) {
    Clip clip;
    clip.text = std::move(text);
    clip.date = date;
    clip.source = std::move(source);
    return clip;
}

Clip linkClip(std::string text, Date date, std::optional<std::string> source) {
    Clip clip = textClip(std::move(text), date, std::move(source));
    clip.kind = Clip::Kind::link;
    return clip;
}

Clip filesClip(std::vector<std::string> paths, Date date) {
    Clip clip;
    clip.kind = Clip::Kind::files;
    clip.urls = std::move(paths);
    clip.date = date;
    // The card test finds the header by this text.
    clip.source = "Finder";
    return clip;
}

View backdrop() { return Rectangle().fill(Color(0.16, 0.2, 0.32)); }

// The padding goes outside the frame, so a tile is 12 points larger each way than its widget: a
// 116x52 widget fills the 128x64 inspector used further down.
View tile(Size size, const std::vector<Clip>& clips, std::optional<UUID> copied, Date now) {
    return ClipboardWidget{size, clips, copied, now, nullptr}
        .body()
        .frame(size.width, size.height)
        .padding(6)
        .background(RoundedRectangle(14, CornerStyle::continuous).fill(Color(0.1, 0.1, 0.12)));
}

TEST(ClipboardWidgetShape, ProportionsPickTheShape) {
    using S = ClipboardWidget::Shape;
    struct Case {
        Size size;
        S shape;
    };
    // Width over height decides. 77/52 is just under 1.5 and small, 78/52 is exactly 1.5 and
    // medium, 104/52 is still medium and 156/52 is large. Sizes taller than wide are small, and
    // the one-point sides try the extremes.
    const std::vector<Case> cases = {
        {{52, 52}, S::small},  {{77, 52}, S::small},  {{78, 52}, S::medium}, {{104, 52}, S::medium},
        {{156, 52}, S::large}, {{300, 52}, S::large}, {{52, 104}, S::small}, {{52, 200}, S::small},
        {{1, 60}, S::small},   {{60, 1}, S::large},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        EXPECT_EQ(ClipboardWidget::shape(c.size), c.shape);
    }
    // Turning the size on its side leaves the unit at 1.
    EXPECT_DOUBLE_EQ(ClipboardWidget::unit({104, 52}), 1);
    EXPECT_DOUBLE_EQ(ClipboardWidget::unit({52, 104}), 1);
}

TEST(ClipboardWidgetRender, EveryShapeEmptyAndFull) {
    ManualClock clock;
    Date now = clock.now();
    std::vector<Clip> none;
    std::vector<Clip> one = {textClip("Meeting moved to 3 pm\nRoom 4B, bring the slides", now - 10)};
    // One clip of each kind. Only the link has Safari as its source, so "From Safari" below has to
    // come from this list.
    std::vector<Clip> three = {linkClip("https://example.com/tickets", now - 120, "Safari"),
                               filesClip({"/Users/me/Report.pdf", "/Users/me/Notes.txt"}, now - 3600), one.front()};
    // Short lines must stay on one line beside nothing and below their thumbnail.
    std::vector<Clip> shortOnes = {filesClip({"/Users/me/a.png", "/Users/me/b.png"}, now - 60),
                                   textClip("Room 4B", now - 5), filesClip({"/Users/me/Report.pdf"}, now - 90)};
    View sheet = VStack(Alignment::leading, 14,
                        {
                            HStack(Alignment::center, 14,
                                   {tile({52, 52}, none, std::nullopt, now), tile({52, 52}, one, std::nullopt, now),
                                    tile({52, 104}, three, std::nullopt, now)}),
                            HStack(Alignment::center, 14,
                                   {tile({116, 52}, none, std::nullopt, now), tile({116, 52}, one, std::nullopt, now),
                                    tile({116, 52}, three, std::nullopt, now)}),
                            tile({240, 52}, none, std::nullopt, now),
                            tile({240, 52}, std::vector<Clip>(one), std::nullopt, now),
                            tile({240, 52}, three, three.front().id, now),
                            tile({240, 52}, shortOnes, std::nullopt, now),
                        })
                     .padding(20)
                     .background(backdrop())
                     .colorScheme(ColorScheme::dark);
    // An empty Proposal asks for the sheet's own preferred size, which both the PNG and the
    // inspector then use.
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 3, pngPath("ClipboardTiles")));

    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("1 clips"));
    EXPECT_TRUE(inspector.find("3 clips"));
    EXPECT_TRUE(inspector.find("Copy something and it shows here."));
    // One tile is given the id of its first clip as the copied one; the others pass no id.
    EXPECT_TRUE(inspector.find("Copied"));
    EXPECT_TRUE(inspector.find("From Safari"));
    // The two-file clips appear in several tiles, so this accepts more than one match.
    EXPECT_FALSE(inspector.findAll("2 files").empty());
}

TEST(ClipboardWidgetRender, ACardLineStaysOnOneLineBelowItsThumbnail) {
    ManualClock clock;
    // The text clip is given Finder as its source as well, so the same header lookup works for all
    // three clips.
    const std::vector<Clip> clips = {filesClip({"/Users/me/a.png", "/Users/me/b.png"}, clock.now()),
                                     filesClip({"/Users/me/Report.pdf"}, clock.now()),
                                     textClip("Room 4B", clock.now(), "Finder")};
    for (const auto& clip : clips) {
        SCOPED_TRACE(clip.title());
        Inspector inspector(ClipCard{clip, false, 1, clock.now(), nullptr}.body().frame(76, 52), {76, 52});
        const Rect header = inspector.frame(inspector.get("Finder")); // beside the thumbnail
        const Rect line = inspector.frame(inspector.get(clip.title()));
        // The header's origin plus its height is its bottom edge, and the line may not begin above
        // it.
        EXPECT_GE(line.origin.y, header.origin.y + header.size.height);
        EXPECT_LE(line.size.height, 11); // one line of the 8-point font
    }
}

TEST(ClipboardWidgetRender, TheMediumHeaderSaysNowForThirtySecondsThenTheAge) {
    ManualClock clock;
    Date now = clock.now();
    // At 29 seconds the clip is just inside the thirty seconds; the later change to 300 seconds
    // has to read as five minutes.
    std::vector<Clip> clips = {textClip("hello", now - 29)};
    Inspector fresh(tile({116, 52}, clips, std::nullopt, now), {128, 64});
    EXPECT_TRUE(fresh.find("1 \u00b7 now"));
    clips.front().date = now - 300;
    Inspector older(tile({116, 52}, clips, std::nullopt, now), {128, 64});
    EXPECT_TRUE(older.find("1 \u00b7 5 min. ago"));
}

TEST(ClipboardWidgetRender, TheRegisteredCardCopiesAClipBackWhenClicked) {
    ManualClock clock;
    // The test keeps its own pointer to the board, both to play the application that copies and to
    // read what the store wrote back.
    auto board = std::make_shared<MemoryClipboardBoard>();
    ClipboardStore::resetSharedForTesting(
        std::make_unique<ClipboardStore>(board, [] { return std::optional<std::string>("Notes"); }));
    auto& store = ClipboardStore::shared();
    store.startWatching();
    for (auto text : {"first", "second"}) {
        PasteboardContent content;
        content.types = std::vector<std::string>{PasteboardType::string};
        content.string = text;
        board->copy(content);
        // The next copy replaces the board's content, so the clock moves on first to let the
        // watching store pick this one up.
        clock.advance(0.5);
    }
    registerClipboardWidget(store);
    WidgetConfiguration configuration;
    configuration.kind = DockWidgetKind::clipboard;
    View card = WidgetRegistry::shared().view(configuration, {240, 60}, std::nullopt, 1, 12);
    // 260x80 is the 240x60 card plus 10 points of padding on each side.
    ASSERT_TRUE(writePng(card.padding(10).background(backdrop()), {260, 80}, 3, pngPath("ClipboardRegisteredCard")));
    Inspector inspector(card, {240, 60});
    // The newest clip comes first, so index 1 is "first", the older of the two.
    auto older = inspector.find(TestId{"clipboard.card." + store.clips->at(1).id.uuidString()});
    ASSERT_TRUE(older);
    inspector.tap(*older);
    EXPECT_EQ(board->content().string, std::optional<std::string>("first"));
    // Copying back also moves the clip to the front of the history, ahead of "second".
    EXPECT_EQ(store.clips->front().text, std::optional<std::string>("first"));
    EXPECT_TRUE(store.justCopied.get());
    // Watching ends before the shared store is reset. `store` is a reference to that shared
    // object, so nothing may go through it after the reset.
    store.stopWatching();
    ClipboardStore::resetSharedForTesting();
    // The registry outlives this test, so the card drawn over this store is taken out again.
    WidgetRegistry::shared().registerCard(DockWidgetKind::clipboard, nullptr);
}

// The card draws the store it was registered over, not the process-wide one.
TEST(ClipboardWidgetRender, TheRegisteredCardReadsTheStoreItWasHanded) {
    ManualClock clock;
    auto noApp = [] { return std::optional<std::string>(); };
    // The shared store is left empty on purpose: a card reading it instead of `handed` would have
    // no clip to show, and the lookup by id would fail.
    ClipboardStore::resetSharedForTesting(
        std::make_unique<ClipboardStore>(std::make_shared<MemoryClipboardBoard>(), noApp));
    ClipboardStore handed(std::make_shared<MemoryClipboardBoard>(), noApp);
    // Set directly, as this store never watches its board.
    handed.clips = std::vector<Clip>{textClip("handed in", clock.now())};
    registerClipboardWidget(handed);
    WidgetConfiguration configuration;
    configuration.kind = DockWidgetKind::clipboard;
    Inspector inspector(WidgetRegistry::shared().view(configuration, {240, 60}, std::nullopt, 1, 12), {240, 60});
    EXPECT_TRUE(inspector.find(TestId{"clipboard.card." + handed.clips->front().id.uuidString()}));
    EXPECT_TRUE(ClipboardStore::shared().clips->empty());
    ClipboardStore::resetSharedForTesting();
    // `handed` dies with this scope, so the card registered over it must not stay behind.
    WidgetRegistry::shared().registerCard(DockWidgetKind::clipboard, nullptr);
}

} // namespace clipboardwidgettests
} // namespace harbex
