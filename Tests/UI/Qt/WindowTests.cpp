/*
 * Windows are shown in-process and their saved frames, painted pixels and flags compared with
 * exact values, along with the geometry helpers behind them. The fixture's tests share one path: a
 * window writes its frame to the standard defaults under a key made from its autosave name, and a
 * later window given that name reads it back. That store is global, so the fixture replaces it
 * before a window exists and resets it afterwards. The remaining tests call free functions with
 * plain values and need neither a window nor the store.
 */
#include "Foundation/UserDefaults.h"
#include "UI/Paint.h"
#include "UI/Qt/Windows.h"

#include <QImage>
#include <QPainterPath>

#include <cmath>
#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

class WindowAutosave : public ::testing::Test {
protected:
    void SetUp() override { UserDefaults::setStandard(UserDefaults::inMemory("QZ.Harbex.tests")); }
    void TearDown() override { UserDefaults::resetStandard(); }
};

TEST_F(WindowAutosave, FrameIsSavedAndRestoredByName) {
    {
        // The inner block ends this window's life before the store is read, so the frame has to be
        // written by closing or destruction at the latest.
        Window settings("Settings", [] { return Text("General").frame(200, 100); });
        settings.setFrameAutosaveName("Settings");
        settings.show();
        settings.setGeometry(120, 80, 420, 300);
        settings.close();
    }
    // The key is spelled out here instead of being built with frameAutosaveKey, so a change of
    // prefix, which would orphan frames already saved, fails the test.
    const auto saved = UserDefaults::standard()->string("NSWindow Frame Settings");
    ASSERT_TRUE(saved);
    EXPECT_EQ(*saved, "120 80 420 300");

    Window again("Settings", [] { return Text("General").frame(200, 100); });
    // The size is set before the name on purpose: naming the window must replace 200 by 100 with
    // the saved 420 by 300, and showing it must not undo that.
    again.resize(200, 100);
    again.setFrameAutosaveName("Settings");
    again.show();
    EXPECT_EQ(again.frame(), (Rect{120, 80, 420, 300}));

    // Another name starts from its own size and leaves the first one alone.
    Window other("About", [] { return Text("About").frame(200, 100); });
    // The order is reversed here: with nothing saved under this name, naming leaves the size open
    // and the later resize holds.
    other.setFrameAutosaveName("About");
    other.resize(260, 140);
    other.show();
    EXPECT_EQ(other.frame().size, (Size{260, 140}));
    EXPECT_EQ(*UserDefaults::standard()->string("NSWindow Frame Settings"), "120 80 420 300");
}

// Every window lies on the window background, whatever its view draws: a view
// of text alone is readable, not black on black.
TEST_F(WindowAutosave, AWindowPaintsItsBackgroundBehindItsView) {
    Window window("Tickets", [] { return Text("Thanks! Which display is the main one?").font(Font::system(20)); });
    window.resize(420, 120);
    window.show();
    const QImage image = window.grab().toImage();
    const auto matches = [](const QColor& pixel, ColorScheme scheme) {
        // A colour component runs from 0 to 1 and a pixel channel from 0 to 255, so 0.5 becomes
        // 128 after rounding, and 127 to 129 pass. The one step of slack absorbs rounding in
        // painting.
        const Color expected = Paint(Style::windowBackground).resolved(scheme);
        const auto near = [](int channel, double component) {
            return std::abs(channel - int(std::lround(component * 255))) <= 1;
        };
        // Full opacity is part of the match, since an unpainted, transparent pixel could otherwise
        // pass for a dark background.
        return pixel.alpha() == 255 && near(pixel.red(), expected.redComponent) &&
               near(pixel.green(), expected.greenComponent) && near(pixel.blue(), expected.blueComponent);
    };
    // The test sets no colour scheme, so the background of either one is accepted. The corner also
    // serves as the reference for the text contrast below.
    const QColor corner = image.pixelColor(2, 2);
    EXPECT_TRUE(matches(corner, ColorScheme::light) || matches(corner, ColorScheme::dark))
        << corner.name(QColor::HexArgb).toStdString();
    // The text stands out from it: some pixel of the middle row differs by half the range.
    int strongest = 0;
    for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, image.height() / 2);
        strongest = std::max(strongest, std::abs(qGray(pixel.rgb()) - qGray(corner.rgb())));
    }
    EXPECT_GT(strongest, 128);
}

// Fractions and a negative origin must survive the trip, as a window can lie left of or above the
// main screen. The rejected strings are an empty one, too few numbers, words, a zero width and a
// negative height.
TEST(WindowFrames, DescriptionsRoundTripAndBadOnesAreIgnored) {
    EXPECT_EQ(frameFromDescription(frameDescription({10.5, -20, 300, 200})), (Rect{10.5, -20, 300, 200}));
    for (const char* bad : {"", "10 20", "a b c d", "0 0 0 100", "0 0 100 -5"})
        EXPECT_FALSE(frameFromDescription(bad)) << bad;
    EXPECT_EQ(frameAutosaveKey("Main"), "NSWindow Frame Main");
}

TEST(WindowFrames, LevelsMapToQtFlagsInOrder) {
    // The base already carries the stay-on-top hint, so the normal level passes only if that hint
    // is actively cleared, not merely left unset.
    const Qt::WindowFlags base = Qt::Window | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;
    struct Case {
        WindowLevel level;
        Qt::WindowType type;
        bool onTop, bypassesManager;
    };
    for (const Case& c :
         {Case{WindowLevel::normal, Qt::Window, false, false}, Case{WindowLevel::floating, Qt::Window, true, false},
          Case{WindowLevel::statusBar, Qt::Tool, true, false}, Case{WindowLevel::popUpMenu, Qt::Tool, true, true}}) {
        const Qt::WindowFlags flags = windowFlags(c.level, base);
        // The whole masked type is compared because Qt::Tool contains the Qt::Window bit; testing
        // for that bit alone could not tell the two apart.
        EXPECT_EQ(flags & Qt::WindowType_Mask, c.type) << int(c.level);
        EXPECT_EQ(flags.testFlag(Qt::WindowStaysOnTopHint), c.onTop) << int(c.level);
        EXPECT_EQ(flags.testFlag(Qt::X11BypassWindowManagerHint), c.bypassesManager) << int(c.level);
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint)) << int(c.level); // other hints stay
    }
}

// The edge names the side of the anchor the popover is shown at, so the arrow sits on the opposite
// side of the popover: shown at the bottom, it points up at y 1. The 60 is measured along that
// side, as x for top and bottom and as y for leading and trailing. The second point is just as
// near the border but off the arrow, so it must lie outside the body, while the bounding box still
// fills the full size, arrow included.
TEST(WindowFrames, PopoverArrowStandsOutOfTheSideFacingTheAnchor) {
    const Size size{200, 100};
    struct Case {
        Edge shownEdge;
        Point tip, besideTip;
    };
    for (const Case& c : {Case{Edge::bottom, {60, 1}, {150, 1}}, Case{Edge::top, {60, 99}, {150, 99}},
                          Case{Edge::trailing, {1, 60}, {1, 85}}, Case{Edge::leading, {199, 60}, {199, 85}}}) {
        const QPainterPath outline = popoverOutline(size, c.shownEdge, 60);
        EXPECT_TRUE(outline.contains(QPointF(c.tip.x, c.tip.y))) << int(c.shownEdge);
        EXPECT_FALSE(outline.contains(QPointF(c.besideTip.x, c.besideTip.y))) << int(c.shownEdge);
        EXPECT_EQ(outline.boundingRect(), QRectF(0, 0, 200, 100)) << int(c.shownEdge);
    }
    // An anchor near the popover's corner: the arrow stays clear of the rounded corner.
    EXPECT_TRUE(popoverOutline(size, Edge::bottom, -40).contains(QPointF(19, 1)));
    EXPECT_FALSE(popoverOutline(size, Edge::bottom, -40).contains(QPointF(3, 1)));
}

// The expected rectangles are content only, with the extents kept free around them. Past the right
// and bottom, x is 1440 - 1 - 400 = 1039 and y is 900 - 1 - 300 = 599. Above the dock, the height
// shrinks to 729 - 24 - 1 = 704. When only 275 would be left but the minimum is 460, the minimum
// wins, the bottom overflows and the top stays at 24.
TEST(WindowFrames, AFramedWindowsContentGoesWhereItsWholeFrameFitsTheArea) {
    const QMargins frame(1, 24, 1, 1); // left, top, right, bottom: a title bar and thin borders
    const QRect screen(0, 0, 1440, 900);
    struct Case {
        const char* what;
        QRect content;
        QMargins extents;
        QRect area;
        QSize minimum;
        QRect placed;
    };
    const Case cases[] = {
        {"at the top: the title bar comes down onto the screen",
         {360, 0, 720, 600},
         frame,
         screen,
         {},
         {360, 24, 720, 600}},
        {"inside already: left where it is", {100, 100, 400, 300}, frame, screen, {}, {100, 100, 400, 300}},
        {"past the right and bottom: moved in with its borders",
         {1200, 800, 400, 300},
         frame,
         screen,
         {},
         {1039, 599, 400, 300}},
        {"too tall for the area above a dock: shorter",
         {360, 12, 720, 760},
         frame,
         {0, 0, 1440, 729},
         {680, 460},
         {360, 24, 720, 704}},
        {"too tall even at its minimum: the title bar stays inside",
         {0, 0, 400, 800},
         frame,
         {0, 0, 1440, 300},
         {400, 460},
         {1, 24, 400, 460}},
        {"an area below a top panel", {10, 0, 300, 200}, frame, {0, 30, 1440, 870}, {}, {10, 54, 300, 200}},
        {"no frame known: the content alone", {10, -5, 300, 200}, QMargins(), screen, {}, {10, 0, 300, 200}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contentInside(c.content, c.extents, c.area, c.minimum), c.placed) << c.what;
}
