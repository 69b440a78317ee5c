/*
 * Builds the media tile and its popup from handmade tracks, with no store or player behind them.
 * Tracks carry a fixed sample time, and the tile's wide form is given the moment to draw, so its
 * live positions can be worked out in advance. The inspecting tests lay a view out at a given
 * size, look for texts, symbols and test ids, and tap buttons whose commands land in a recorder.
 * The two render tests write sheets of sample views as PNG files and check that the writing
 * succeeds, not how the pictures look.
 */
#include "Platform/PlatformWorld.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Media/Views/MediaPopup.h"
#include "Widgets/Media/Views/MediaWidget.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;
using media::NowPlaying;

// Takes a name without its extension. The folder is made on first use, an existing one is left
// alone, and a failure to create it throws.
std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// The moment at which the test tracks are sampled. Drawing at sampled.adding(3) shows a playing
// track 3 s further on.
const Date sampled(1'765'000'000);

// The defaults give the times that tests look for: 72 s elapsed is 1:12, and 245 - 72 = 173 s left
// is 2:53.
NowPlaying track(bool playing = true, double duration = 245, double position = 72) {
    NowPlaying t;
    t.player = NowPlaying::Player::music;
    t.title = "Harbour Lights";
    t.artist = "The Low Tides";
    t.album = "Night Ferry";
    t.isPlaying = playing;
    t.duration = duration;
    t.position = position;
    t.sampledAt = sampled;
    return t;
}

// A cover as a player gives it: encoded image bytes (a two-tone gradient with a disc).
std::string cover() {
    QImage image(120, 120, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 120, 120);
    gradient.setColorAt(0, QColor(230, 90, 60));
    gradient.setColorAt(1, QColor(60, 40, 140));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(QColor(20, 20, 30));
    painter.setPen(Qt::NoPen);
    // The two numbers are radii, so the disc is 68 pixels across and the dot in its middle 18.
    painter.drawEllipse(QPointF(60, 60), 34, 34);
    painter.setBrush(QColor(240, 200, 90));
    painter.drawEllipse(QPointF(60, 60), 9, 9);
    // Painting has to end before the image is encoded, as the painter is still active on it until
    // then.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file suffix to tell it from.
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Records the raw text of commands in the order they are sent. The sink points back at this
// object, which therefore has to outlive the view and stay where it is.
struct Sent {
    std::vector<std::string> commands;
    std::function<void(media::MediaCommand)> sink() {
        return [this](media::MediaCommand command) { commands.push_back(std::string(media::rawValue(command))); };
    }
};

// Without a recorder the send callback stays empty, so tests that tap buttons pass one.
MediaWidget tile(Size size, std::optional<NowPlaying> now, Sent* sent = nullptr, bool withCover = true) {
    MediaWidget w{size, std::move(now), withCover ? std::optional(cover()) : std::nullopt, {}};
    if (sent)
        w.send = sent->sink();
    return w;
}

// The padding lies outside the tile's own size: a 300 by 100 tile makes a card of 312 by 112.
View card(View content, Size size) {
    return content.frame(size.width, size.height)
        .padding(6)
        .colorScheme(ColorScheme::dark)
        .background(RoundedRectangle(14).fill(Color(0.12, 0.13, 0.18)));
}

TEST(MediaWidgetRender, EveryShapePlayingPausedAndEmpty) {
    struct Case {
        Size size;
        std::optional<NowPlaying> now;
        bool cover;
    };
    // The two tall shapes are replaced by index further down, as entries 5 and 6, so new cases
    // belong at the end.
    const std::vector<Case> cases{
        {{100, 100}, track(), true},     {{100, 100}, track(false), false}, {{300, 100}, track(), true},
        {{200, 100}, track(), true},     {{300, 100}, std::nullopt, false}, {{60, 200}, track(), true},
        {{60, 120}, track(false), true},
    };
    std::vector<View> cards;
    for (const Case& c : cases)
        cards.push_back(card(tile(c.size, c.now, nullptr, c.cover).wide(sampled.adding(3)), c.size));
    // The tall shapes go through body(): wide() draws only the across forms.
    cards[5] = card(tile(cases[5].size, cases[5].now).body(), cases[5].size);
    cards[6] = card(tile(cases[6].size, cases[6].now).body(), cases[6].size);
    const View sheet =
        HStack(Alignment::top, 12, std::move(cards)).padding(16).background(Rectangle().fill(Color(0.3, 0.32, 0.4)));
    // Nothing is proposed, so the sheet reports the size it wants, and the picture is made to fit
    // it.
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 3, pngPath("MediaTiles")));
}

TEST(MediaWidget, SquareTileShowsOnlyTheCoverWithABadgeWhilePlaying) {
    // At 100 by 100 there is no room for text, so the title must be absent even though a track is
    // given.
    Inspector playing(tile({100, 100}, track()).body(), {100, 100});
    EXPECT_TRUE(playing.find(TestId{"media.badge"}));
    EXPECT_FALSE(playing.find("Harbour Lights"));
    Inspector paused(tile({100, 100}, track(false)).body(), {100, 100});
    EXPECT_FALSE(paused.find(TestId{"media.badge"}));
}

TEST(MediaWidget, WideTilesAreLargeFromAnAspectOfThree) {
    // 300 / 100 is exactly 3 and already counts as large, while 200 / 100 = 2 is medium. The
    // medium form drops the next button and the elapsed label's id, yet still shows 1:12.
    Inspector large(tile({300, 100}, track()).wide(sampled), {300, 100});
    EXPECT_TRUE(large.find(TestId{"media.elapsed"}));
    EXPECT_TRUE(large.find("-2:53"));
    EXPECT_TRUE(large.find(TestId{"media.next track"}));
    Inspector medium(tile({200, 100}, track()).wide(sampled), {200, 100});
    EXPECT_FALSE(medium.find(TestId{"media.elapsed"}));
    EXPECT_FALSE(medium.find(TestId{"media.next track"}));
    EXPECT_TRUE(medium.find("1:12"));
}

TEST(MediaWidget, TheLivePositionNeverPassesTheEnd) {
    // 10 s later at 240 of 245 the track would be past its end: it stops at the duration.
    Inspector inspector(tile({300, 100}, track(true, 245, 240)).wide(sampled.adding(10)), {300, 100});
    // The full 245 s read 4:05, and the remaining time keeps its minus sign even at zero.
    EXPECT_TRUE(inspector.find("4:05"));
    EXPECT_TRUE(inspector.find("-0:00"));
}

TEST(MediaWidget, SubtitleCandidates) {
    struct Case {
        Size size;
        std::string artist, album;
        std::vector<std::string> expected;
    };
    // Candidates run from long to short. The large form offers artist with album and then the
    // artist alone, the medium form just the artist. An empty artist is replaced by the player's
    // name, and an empty album leaves a single candidate without the dot.
    const std::vector<Case> cases{
        {{300, 100}, "The Low Tides", "Night Ferry", {"The Low Tides \u00b7 Night Ferry", "The Low Tides"}},
        {{200, 100}, "The Low Tides", "Night Ferry", {"The Low Tides"}},
        {{300, 100}, "", "Night Ferry", {"Music \u00b7 Night Ferry", "Music"}},
        {{300, 100}, "The Low Tides", "", {"The Low Tides"}},
    };
    for (const Case& c : cases) {
        NowPlaying t = track();
        t.artist = c.artist;
        t.album = c.album;
        EXPECT_EQ(tile(c.size, t).subtitle(MediaWidget::isLarge(c.size)), c.expected) << c.artist << "/" << c.album;
    }
    EXPECT_TRUE(tile({300, 100}, std::nullopt).subtitle(true).empty());
}

TEST(MediaWidget, NoTrackShowsNotPlayingWithoutProgressAndButtonsSendNothing) {
    Sent sent;
    Inspector inspector(tile({300, 100}, std::nullopt, &sent, false).wide(sampled), {300, 100});
    EXPECT_TRUE(inspector.find("Not Playing"));
    EXPECT_FALSE(inspector.find(TestId{"media.right"}));
    // Both buttons are still drawn and a recorder is attached, so an empty list shows that the
    // tile itself holds the commands back.
    inspector.tap(inspector.get(TestId{"media.playpause"}));
    inspector.tap(inspector.get(TestId{"media.next track"}));
    EXPECT_TRUE(sent.commands.empty());
}

TEST(MediaWidget, ATrackWithoutDurationHasNoProgressRow) {
    // A duration of 0 means unknown, as parseReply() gives for a number it cannot read. The
    // progress row goes, but the title stays, so this is not taken for an empty tile.
    Inspector inspector(tile({300, 100}, track(true, 0, 0)).wide(sampled), {300, 100});
    EXPECT_TRUE(inspector.find("Harbour Lights"));
    EXPECT_FALSE(inspector.find(TestId{"media.right"}));
}

TEST(MediaWidget, TallTilesStackTheButtons) {
    Sent sent;
    Inspector large(tile({60, 200}, track(), &sent).body(), {60, 200});
    EXPECT_TRUE(large.find("Harbour Lights"));
    // The y axis points down, so a smaller y means higher up: previous, then play, then next.
    const Rect back = large.frame(large.get(TestId{"media.previous track"}));
    const Rect play = large.frame(large.get(TestId{"media.playpause"}));
    const Rect next = large.frame(large.get(TestId{"media.next track"}));
    EXPECT_LT(back.origin.y, play.origin.y);
    EXPECT_LT(play.origin.y, next.origin.y);
    large.tap(large.get(TestId{"media.next track"}));
    large.tap(large.get(TestId{"media.playpause"}));
    EXPECT_EQ(sent.commands, (std::vector<std::string>{"next track", "playpause"}));

    // With 120 instead of 200 in height, only the play button is left of the title and the three
    // buttons.
    Inspector small(tile({60, 120}, track()).body(), {60, 120});
    EXPECT_TRUE(small.find(TestId{"media.playpause"}));
    EXPECT_FALSE(small.find(TestId{"media.next track"}));
    EXPECT_FALSE(small.find("Harbour Lights"));
}

// Taps on the open button are counted through the pointer, so the counter has to outlive the
// popup.
MediaPopup popup(std::optional<NowPlaying> now, Sent* sent = nullptr, int* opened = nullptr, bool withCover = true) {
    MediaPopup p{std::move(now), withCover ? std::optional(cover()) : std::nullopt, {}, {}};
    if (sent)
        p.send = sent->sink();
    if (opened)
        p.openPlayer = [opened] { ++*opened; };
    return p;
}

// The frame has the same 520 by 300 that the popup's inspectors use, so the sheet shows the layout
// that is tested.
View popupSheet(const MediaPopup& p) {
    return p.body()
        .frame(520, 300)
        .padding(18)
        .colorScheme(ColorScheme::dark)
        .background(RoundedRectangle(18).fill(Color(0.14, 0.15, 0.2)));
}

TEST(MediaPopupRender, PlayingPausedAndEmpty) {
    // The second sheet entry covers several cases at once: the other player, paused, no cover, and
    // a title too long for one line.
    NowPlaying spotify = track(false, 200, 12.2);
    spotify.player = NowPlaying::Player::spotify;
    spotify.title = "A Very Long Title That Runs On Past The Edge Of The Column And Wraps";
    const View sheet = VStack(Alignment::leading, 12,
                              {
                                  popupSheet(popup(track())),
                                  popupSheet(popup(spotify, nullptr, nullptr, false)),
                                  popupSheet(popup(std::nullopt, nullptr, nullptr, false)),
                              })
                           .padding(12)
                           .background(Rectangle().fill(Color(0.3, 0.32, 0.4)));
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 2, pngPath("MediaPopup")));
}

TEST(MediaPopup, TimesRoundUpAndTheRemainingTimeNeverGoesBelowZero) {
    struct Case {
        double position;
        std::string elapsed, remaining;
    };
    // Both times round up, unlike the tile's, which are cut off. At 12.2 of 200 the elapsed time
    // is 13 s and the 187.8 s left become 188, or 3:08. At 200.4 the elapsed time runs past the
    // end to 3:21 while the remaining time stops at zero. Whole numbers stay as they are.
    for (const Case& c :
         std::vector<Case>{{12.2, "0:13", "\u22123:08"}, {200.4, "3:21", "\u22120:00"}, {0, "0:00", "\u22123:20"}}) {
        Inspector inspector(popup(track(true, 200, c.position)).body(), {520, 300});
        EXPECT_TRUE(inspector.find(c.elapsed)) << c.position;
        EXPECT_TRUE(inspector.find(c.remaining)) << c.position;
    }
}

TEST(MediaPopup, APausedSpotifyTrackOffersPlayAndOpensSpotify) {
    NowPlaying t = track(false);
    t.player = NowPlaying::Player::spotify;
    Sent sent;
    int opened = 0;
    Inspector inspector(popup(t, &sent, &opened).body(), {520, 300});
    // The symbol shows what a tap will do, not the present state, so a paused track has the play
    // symbol.
    EXPECT_TRUE(inspector.find(SymbolName{"play.fill"}));
    EXPECT_FALSE(inspector.find(SymbolName{"pause.fill"}));
    inspector.tap(inspector.get("Open Spotify"));
    inspector.tap(inspector.get(TestId{"media.popup.previous track"}));
    inspector.tap(inspector.get(TestId{"media.popup.playpause"}));
    // Opening the player goes through its own callback and leaves no entry among the commands.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(sent.commands, (std::vector<std::string>{"previous track", "playpause"}));
}

// On the user's desktop any player on the session bus plays here, not Music
// or Spotify alone, and no macOS release limits it.
TEST(MediaPopup, OnTheDesktopNoTrackNamesAnyPlayer) {
    for (const auto world : {PlatformWorld::Kind::demo, PlatformWorld::Kind::desktop}) {
        // The world is a setting for the whole process and has to be set before the popup is
        // built, since the text depends on it.
        PlatformWorld::setCurrentForTesting(world);
        Inspector inspector(popup(std::nullopt, nullptr, nullptr, false).body(), {520, 300});
        const bool desktop = world == PlatformWorld::Kind::desktop;
        // Both texts are looked up in each world, so the right one must be there and the other
        // must not.
        EXPECT_EQ(bool(inspector.find("Play something in any player the desktop\u2019s media controls show: music and "
                                      "video players and browsers alike.")),
                  desktop);
        EXPECT_EQ(bool(inspector.find("Play something in Music or Spotify. Since macOS 15.4, other apps\u2019 "
                                      "playback (browsers, podcasts) isn\u2019t available to Harbex.")),
                  !desktop);
    }
    // Put back to demo, or later tests in this process would run in the desktop world.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
}

TEST(MediaPopup, NoTrackExplainsAndOffersNoButtons) {
    // The popup leaves its buttons out when there is no track, whereas the wide tile keeps them
    // and ignores taps.
    Inspector inspector(popup(std::nullopt, nullptr, nullptr, false).body(), {520, 300});
    EXPECT_TRUE(inspector.find("Not Playing"));
    EXPECT_TRUE(inspector.find(SymbolName{"music.note"}));
    EXPECT_FALSE(inspector.find(TestId{"media.popup.playpause"}));
    EXPECT_FALSE(inspector.find(TestId{"media.popup.open"}));
}

TEST(MediaPopup, ATrackWithoutDurationHasNoProgress) {
    Inspector inspector(popup(track(true, 0, 0)).body(), {520, 300});
    EXPECT_TRUE(inspector.find("Harbour Lights"));
    EXPECT_FALSE(inspector.find(TestId{"media.popup.progress"}));
    EXPECT_FALSE(inspector.find(TestId{"media.popup.elapsed"}));
    // The button is named after the track's player and does not depend on the duration.
    EXPECT_TRUE(inspector.find("Open Music"));
}

} // namespace
} // namespace harbex
