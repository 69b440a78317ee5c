/*
 * Exercises the two animations of the trash tile: the gulp, a stretch and squash that keeps the
 * side at the screen edge still, and the shredder, in which icons hop in and strips come out. The
 * gulp curves, strips and sprites are functions of time, so they are sampled directly. Whole plays
 * run on a manual clock instead: play sets up the current scene and schedules its callbacks, and
 * the tests advance the clock and compare the recorded names. Steps of the clock add up within a
 * test, so an extra one shifts the later checks.
 */
#include "Dock/Views/DockTileImage.h"
#include "Dock/Views/TrashGulp.h"
#include "Dock/Views/TrashShredder.h"
#include "Foundation/FileSystem.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Snapshot.h"

#include <QImage>

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex::testing {

namespace trashanimationtests {

std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name;
}

// Makes a new image on each call, even for the same symbol. Two calls therefore never share an
// owner, which the cache test needs in order to see who keeps an image alive.
DockImageRef symbolImage(const std::string& symbol) {
    return std::make_shared<const DockImage>(
        DockImage{DockImage::Kind::tile, {DockPicture::Symbol(symbol)}, Size{128, 128}});
}

// A document picture in one colour, striped so that its strips can be told apart.
DockImageRef paper(Color color) {
    const ui::View page = ui::ZStack({
                                         ui::RoundedRectangle(10).fill(color),
                                         ui::VStack(ui::Alignment::center, 8,
                                                    {ui::Rectangle().fill(Color::white.opacity(0.8)).frame(44, 5),
                                                     ui::Rectangle().fill(Color::white.opacity(0.8)).frame(44, 5),
                                                     ui::Rectangle().fill(Color::white.opacity(0.8)).frame(30, 5)}),
                                     })
                              .padding(EdgeInsets{4, 10, 4, 10});
    auto png = ui::renderToPng(page, {64, 64}, 2);
    EXPECT_TRUE(png);
    auto encoded =
        std::make_shared<const ui::EncodedImage>(ui::EncodedImage{png ? *png : std::vector<unsigned char>{}});
    return std::make_shared<const DockImage>(
        DockImage{DockImage::Kind::picture, {DockPicture::Image(encoded)}, Size{64, 64}});
}

// The count and the icons are separate: at most four icons are made, one for each colour, but
// count is passed on as given. shredOf(5) would hold four icons and a count of 5.
TrashShred shredOf(int count, bool wasFull = false) {
    TrashShred shred;
    const Color colors[] = {Color::blue, Color::orange, Color::green, Color::red};
    for (int i = 0; i < count && i < 4; ++i)
        shred.icons.push_back(paper(colors[i]));
    shred.count = count;
    shred.wasFull = wasFull;
    return shred;
}

TEST(TrashGulpTests, StretchesAwayFromTheEdgeThenSquashesThenSettles) {
    EXPECT_DOUBLE_EQ(TrashGulp::at(0).along, 1);
    EXPECT_DOUBLE_EQ(TrashGulp::at(0).depth, 1);
    const auto early = TrashGulp::at(0.13);
    EXPECT_GT(early.depth, 1.03) << "stretching away from the screen edge";
    EXPECT_LT(early.along, 0.99) << "while narrowing";
    const auto middle = TrashGulp::at(0.26);
    EXPECT_LT(middle.depth, early.depth);
    EXPECT_GT(middle.along, early.along);
    EXPECT_NEAR(TrashGulp::alongTrack().duration(), 0.56, 1e-9);
    EXPECT_NEAR(TrashGulp::depthTrack().duration(), 0.56, 1e-9);
    const auto end = TrashGulp::at(0.56);
    EXPECT_NEAR(end.depth, 1, 0.03);
    EXPECT_NEAR(end.along, 1, 0.03);
}

// The gulp of a tile at each edge, drawn a tenth of a second in: the side on
// the screen edge stays where it was.
TEST(TrashGulpTests, EachEdgeHoldsTheTileAtItsScreenSide) {
    struct Case {
        DockPlacement placement;
        const char* name;
    };
    const Case cases[] = {{DockPlacement::bottom, "bottom"},
                          {DockPlacement::left, "left"},
                          {DockPlacement::right, "right"},
                          {DockPlacement::top, "top"}};
    std::vector<QImage> frames;
    for (const Case& c : cases) {
        int trigger = 0;
        const Size canvas{120, 120};
        ui::Scene scene(
            [&] {
                const ui::View tile = DockTileImage(*symbolImage("trash"), 64)
                                          .frame(64, 64)
                                          .background(ui::Rectangle().fill(Color::blue.opacity(0.3)));
                return TrashGulp::apply(tile, trigger, c.placement, {64, 64}).testId("trash").frame(120, 120);
            },
            canvas);
        ui::Inspector inspector(scene);
        scene.update();
        const Rect rest = inspector.frame(inspector.get(ui::TestId{"trash"}));
        // Changing the variable alone tells the scene nothing. The invalidate makes the next
        // update run the body again, which then passes the new trigger to the gulp and starts it.
        trigger = 1;
        scene.invalidate();
        scene.update();
        inspector.advance(0.1);
        const Rect moved = findByKey(scene.presentation(), inspector.get(ui::TestId{"trash"}).key)->frame;
        // The frame moves by the offset that keeps the screen side still once scaled about the centre.
        const double depth = TrashGulp::at(0.1).depth;
        // Half of the 64 point tile is 32, so a scale about the centre pushes each side out by
        // (depth - 1) * 32. With a depth of 1.04, for example, that is 1.28: the bottom tile must
        // move up by 1.28 and the top tile down by as much, the left tile to the right and the
        // right tile to the left. Y grows downwards, hence the opposite signs.
        switch (c.placement) {
        case DockPlacement::bottom: EXPECT_NEAR(moved.minY() - rest.minY(), (1 - depth) * 32, 0.5) << c.name; break;
        case DockPlacement::top: EXPECT_NEAR(moved.minY() - rest.minY(), -(1 - depth) * 32, 0.5) << c.name; break;
        case DockPlacement::left: EXPECT_NEAR(moved.minX() - rest.minX(), -(1 - depth) * 32, 0.5) << c.name; break;
        case DockPlacement::right: EXPECT_NEAR(moved.minX() - rest.minX(), (1 - depth) * 32, 0.5) << c.name; break;
        }
        ui::Renderer renderer;
        renderer.render(scene.presentation(), canvas, 2);
        frames.push_back(renderer.image().copy());
    }
    QImage sheet(frames.size() * 240, 240, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 240; ++x)
                sheet.setPixelColor(int(i) * 240 + x, y, frames[i].pixelColor(x, y));
    EXPECT_TRUE(sheet.save(QString::fromStdString(pngPath("TrashGulp.png"))));
}

// What counts is whether there is more than one item, not how many: 2 items here and 4 in a later
// test both give 14 strips, while 0 is treated like 1. Laying the strips out needs no picture.
TEST(TrashShredderTests, OneItemCutsElevenStripsAndMoreCutFourteen) {
    const Rect bin{100, 100, 64, 64};
    EXPECT_EQ(TrashShredder::strips(nullptr, 1, bin, 0).size(), 11u);
    EXPECT_EQ(TrashShredder::strips(nullptr, 0, bin, 0).size(), 11u);
    EXPECT_EQ(TrashShredder::strips(nullptr, 2, bin, 0).size(), 14u);
    const auto strips = TrashShredder::strips(nullptr, 5, bin, 0);
    // The rim lies a fifth of the way down the bin: 100 + 12.8 = 112.8. A strip's position is its
    // centre, so half its height is added to find the lower end.
    const double rim = bin.minY() + 0.2 * 64;
    for (const auto& strip : strips) {
        EXPECT_NEAR(strip.position(0).y + strip.size.height / 2, rim, 1e-9)
            << "each starts with its lower end at the rim";
        // The picture stays up for a short while after the play ends at 0.62 s, so a strip that
        // was not fully transparent by then would be left standing on the bin.
        EXPECT_DOUBLE_EQ(strip.opacity(0.62 + 0.016), 0) << "gone when the play ends";
    }
}

TEST(TrashShredderTests, IconsHopInOneAfterAnotherAndNeverStartBelowTheRim) {
    const Rect bin{100, 100, 64, 64};
    const double rim = 100 + 0.2 * 64, l = 0.6 * 64;
    std::vector<std::shared_ptr<const ui::EncodedImage>> icons(3);
    // A drop point below the rim: the icons still start 0.3 icon sizes above it.
    const auto sprites = TrashShredder::feed(icons, bin, {130, 160}, 0.016);
    ASSERT_EQ(sprites.size(), 3u);
    // Made last to first, so the first icon is drawn on top.
    const auto& first = sprites[2];
    const auto& second = sprites[1];
    // With l at 38.4 the start is 112.8 - 11.52 = 101.28, although the drop point lies at 160.
    // Without this limit the icon would begin beneath the rim, where it is out of sight.
    EXPECT_NEAR(first.position(0).y, rim - 0.3 * l, 1e-9);
    EXPECT_DOUBLE_EQ(first.rotation, 0);
    EXPECT_NEAR(std::abs(second.rotation), 0.07, 1e-9);
    EXPECT_NEAR(std::abs(sprites[0].rotation), 0.14, 1e-9);
    EXPECT_LT(second.rotation * sprites[0].rotation, 0) << "turned alternately";
    // The second starts 0.04 s after the first.
    EXPECT_EQ(first.position(0.016), first.position(0));
    // The last argument to feed delays the start. The first icon rests until 0.016 s and has moved
    // by 0.04 s; the second rests until 0.016 + 0.04 = 0.056 s, so it is still at 0.05 s and has
    // moved by 0.07 s.
    EXPECT_NE(first.position(0.04), first.position(0));
    EXPECT_EQ(second.position(0.05), second.position(0));
    EXPECT_NE(second.position(0.07), second.position(0));
    // Each ends below the rim (out of sight) at its own offset.
    EXPECT_NEAR(first.position(1).y, rim + 0.6 * l, 1e-9);
    EXPECT_NEAR(second.position(1).x - first.position(1).x, 0.06 * 64, 1e-9);
}

class TrashShredderPlayTests : public ::testing::Test {
protected:
    ManualClock clock;
    TrashShredder shredder{2};
    std::vector<std::string> calls;
    std::function<void()> note(std::string what) {
        return [this, what] { calls.push_back(what); };
    }
};

TEST_F(TrashShredderPlayTests, FullComesAtFortyFourHundredthsAndTheEndAtSixtyTwo) {
    shredder.play(shredOf(4), {200, 300, 64, 64}, {150, 200}, symbolImage("trash"), symbolImage("trash.full"), false,
                  note("full"), note("done"));
    ASSERT_TRUE(shredder.current());
    EXPECT_EQ(shredder.current()->icons.size(), 3u) << "only the first three icons hop in";
    EXPECT_EQ(shredder.current()->strips.size(), 14u);
    EXPECT_TRUE(shredder.current()->fills);
    // The checks bracket the events: 0.43 and 0.45 s around full at 0.44, then 0.63 s just after
    // the end at 0.62, and 0.68 s just after the clean-up at 0.67.
    clock.advance(0.43);
    EXPECT_TRUE(calls.empty());
    clock.advance(0.02);
    EXPECT_EQ(calls, std::vector<std::string>{"full"});
    clock.advance(0.18);
    EXPECT_EQ(calls, (std::vector<std::string>{"full", "done"}));
    EXPECT_TRUE(shredder.current()) << "cleared 0.05 s after the end";
    clock.advance(0.05);
    EXPECT_FALSE(shredder.current());

    // The picture at moments of the play, side by side.
    shredder.play(shredOf(2), {200, 300, 64, 64}, {190, 250}, symbolImage("trash"), symbolImage("trash.full"), false,
                  nullptr, nullptr);
    const auto scene = *shredder.current();
    std::vector<ui::View> moments;
    for (double t : {0.05, 0.15, 0.25, 0.35, 0.5, 0.6})
        moments.push_back(TrashShredder::view(scene, t)
                              .background(ui::Rectangle().fill(Color(0.85, 0.85, 0.9)))
                              .frame(scene.frame.width(), scene.frame.height()));
    const Size sheet{6 * scene.frame.width(), scene.frame.height()};
    EXPECT_TRUE(
        ui::writePng(ui::HStack(ui::Alignment::top, 0, std::move(moments)), sheet, 2, pngPath("TrashShredder.png")));
}

TEST_F(TrashShredderPlayTests, AFullTrashGetsNoFadeButStillHearsFull) {
    shredder.play(shredOf(1, true), {0, 0, 64, 64}, {32, 0}, symbolImage("trash"), symbolImage("trash.full"), false,
                  note("full"), note("done"));
    ASSERT_TRUE(shredder.current());
    EXPECT_FALSE(shredder.current()->fills);
    EXPECT_EQ(shredder.current()->strips.size(), 11u);
    clock.advance(0.45);
    EXPECT_EQ(calls, std::vector<std::string>{"full"});
}

TEST_F(TrashShredderPlayTests, ReduceMotionSinksOneIconWithoutStrips) {
    shredder.play(shredOf(3), {0, 100, 64, 64}, {32, 20}, symbolImage("trash"), symbolImage("trash.full"), true,
                  nullptr, nullptr);
    ASSERT_TRUE(shredder.current());
    // This refers to the shredder's current scene without a copy, so the clock must not be
    // advanced while it is in use: the clean-up would take the scene away.
    const auto& scene = *shredder.current();
    EXPECT_TRUE(scene.icons.empty());
    ASSERT_EQ(scene.strips.size(), 1u);
    const auto& icon = scene.strips.front();
    EXPECT_NEAR(icon.size.width, 0.7 * 64, 1e-9);
    EXPECT_NEAR(icon.scale(scene.t0 + 0.3), 0.5, 1e-6);
    const Point end = icon.position(scene.t0 + 0.3);
    EXPECT_NEAR(end.x, scene.bin.midX(), 1e-6);
    EXPECT_NEAR(end.y, scene.bin.midY(), 1e-6);
    EXPECT_GT(scene.wallOpacity(scene.t0 + 0.3), 0) << "the wall still plays";
}

// Each play keeps its own timers. The first has full at 0.44, done at 0.62 and clean-up at 0.67 s;
// the second begins at 0.3, so its events fall at 0.74, 0.92 and 0.97 s. A replaced play still
// makes its callbacks, but its clean-up may only clear a picture of its own.
TEST_F(TrashShredderPlayTests, ANewerPlayKeepsItsPictureWhenTheOlderOneCleansUp) {
    shredder.play(shredOf(1), {0, 0, 64, 64}, {32, 0}, symbolImage("trash"), nullptr, false, note("full1"),
                  note("done1"));
    EXPECT_FALSE(shredder.current()->fills) << "no full picture, no fade";
    clock.advance(0.3);
    shredder.play(shredOf(2), {0, 0, 64, 64}, {32, 0}, symbolImage("trash"), nullptr, false, note("full2"),
                  note("done2"));
    const auto second = shredder.generation();
    clock.advance(0.45); // the first's end and clean-up time pass
    EXPECT_EQ(calls, (std::vector<std::string>{"full1", "done1", "full2"}));
    ASSERT_TRUE(shredder.current()) << "the older clean-up leaves the newer picture alone";
    EXPECT_EQ(shredder.current()->strips.size(), 14u);
    clock.advance(0.25);
    EXPECT_EQ(calls.back(), "done2");
    EXPECT_EQ(shredder.generation(), second);
    EXPECT_FALSE(shredder.current());
}

// A caller may wait for both callbacks before it goes on, so they must come even when no scene is
// made. That holds for an empty shred and for a missing picture of the empty trash, in both cases
// without any advance of the clock.
TEST_F(TrashShredderPlayTests, NothingToDrawCallsBothAtOnce) {
    shredder.play(TrashShred{}, {0, 0, 64, 64}, {32, 0}, symbolImage("trash"), nullptr, false, note("full"),
                  note("done"));
    EXPECT_EQ(calls, (std::vector<std::string>{"full", "done"}));
    calls.clear();
    shredder.play(shredOf(1), {0, 0, 64, 64}, {32, 0}, nullptr, nullptr, false, note("full"), note("done"));
    EXPECT_EQ(calls, (std::vector<std::string>{"full", "done"}));
    EXPECT_FALSE(shredder.current());
}

// A freed image's address can come back for another image; an entry that held
// only the address would then hand out the old picture.
TEST_F(TrashShredderPlayTests, ACachedBitmapBelongsToTheImageItWasMadeFor) {
    auto empty = symbolImage("trash");
    // The weak pointer watches the image without keeping it alive. Once the test gives up its own
    // reference, only the cache can be what still holds it.
    std::weak_ptr<const DockImage> watched = empty;
    const auto emptyBitmap = shredder.bitmap(empty, 64);
    ASSERT_TRUE(emptyBitmap);
    EXPECT_EQ(shredder.bitmap(empty, 64), emptyBitmap) << "kept";
    empty.reset();
    EXPECT_FALSE(watched.expired()) << "the entry holds its image, so its address cannot be handed to another";
    const auto full = symbolImage("trash.full");
    const auto fullBitmap = shredder.bitmap(full, 64);
    ASSERT_TRUE(fullBitmap);
    EXPECT_NE(fullBitmap->bytes, emptyBitmap->bytes);
    EXPECT_NE(shredder.bitmap(full, 32), fullBitmap) << "each side has its own bitmap";
    // At most nine entries: the tenth starts the cache afresh.
    for (int i = 0; i < 6; ++i)
        shredder.bitmap(full, 10 + i);
    // One entry for the empty image and eight for the full one, at sides 64, 32 and 10 to 15, make
    // nine. Side 40 is the tenth, so the cache is emptied first and then holds that entry alone.
    EXPECT_EQ(shredder.cachedBitmaps(), 9u);
    shredder.bitmap(full, 40);
    EXPECT_EQ(shredder.cachedBitmaps(), 1u);
    EXPECT_TRUE(watched.expired()) << "emptied with the cache";
}

} // namespace trashanimationtests

} // namespace harbex::testing
