#include "Foundation/MainQueue.h"
#include "Support/WaitUntil.h"
#include "UI/Qt/Canvas.h"
#include "UI/Qt/Host.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Startup.h"

#include <QAbstractEventDispatcher>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <stdexcept>

using namespace harbex;
using namespace harbex::ui;
using harbex::testing::waitUntil;

namespace {

// The largest difference of any channel between two images of the same size.
int largestDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

// A row of five tiles; `change` picks what differs in the second frame.
struct Row {
    int highlighted = -1; // this tile turns orange
    bool shadowOnThird = false;
    double firstWidth = 30; // the first tile's width (the others move along)
    bool materialBar = false;
    int tiles = 5;
    bool lastRenamed = false; // the last tile is another view of the same look
};

View row(const Row& r) {
    std::vector<View> tiles;
    for (int i = 0; i < r.tiles; ++i) {
        View tile = RoundedRectangle(6)
                        .fill(i == r.highlighted ? Paint(Color::orange) : Paint(Color::blue))
                        .frame(i == 0 ? r.firstWidth : 30, 30)
                        .id(i == r.tiles - 1 && r.lastRenamed ? "other" : "tile" + std::to_string(i));
        if (i == 2 && r.shadowOnThird)
            tile = tile.shadow(Shadow{Color::black.opacity(0.5), 4, 0, 3});
        tiles.push_back(tile);
    }
    View content = HStack(Alignment::center, 10, tiles).padding(10);
    if (r.materialBar)
        content = content.background(Rectangle().fill(Color::clear).material(Color(1, 1, 1, 0.5)));
    return ZStack(Alignment::leading, {Rectangle().fill(Color::white), content}).frame(260, 60);
}

} // namespace

// A kept image repaints only what changed, and what it shows afterwards is the same
// as a fresh picture of the new tree.
TEST(Renderer, RepaintsOnlyTheChangedAreaAndMatchesAFreshPicture) {
    struct Case {
        const char* name;
        Row before, after;
        double minX, maxX; // points: the changed area must lie within, and reach into, this span
        int tolerance = 2; // against a fresh picture; a shadow that just changed comes from a half-resolution layer
                           // until it has kept its size for a few frames
    };
    const Case cases[] = {
        {"nothing changes", {}, {}, 0, 0},
        {"one tile changes colour", {}, {1}, 50, 80},
        {"its shadow changes with it", {-1, true}, {2, true}, 75, 135, 16},
        {"a wider first tile moves those after it", {}, {-1, false, 40}, 10, 250},
        {"a material repaints whole", {-1, false, 30, true}, {1, false, 30, true}, 0, 260},
        {"the last tile goes", {}, {-1, false, 30, false, 4}, 165, 205},
        {"the last tile is another view", {}, {-1, false, 30, false, 5, true}, 165, 205},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer renderer;
        const Size size{260, 60};
        const View before = row(c.before);
        const LayoutNode first = layout(before, size);
        EXPECT_EQ(renderer.render(first, size, 2).boundingRect(), QRect(0, 0, 520, 120))
            << "a first frame paints everything";
        const View after = row(c.after);
        const LayoutNode second = layout(after, size);
        const QRect changed = renderer.render(second, size, 2).boundingRect();
        if (c.maxX == 0) {
            EXPECT_TRUE(changed.isEmpty());
            EXPECT_EQ(renderer.framesPainted(), 1);
            continue;
        }
        EXPECT_GE(changed.left(), int(c.minX * 2) - 4);
        EXPECT_LE(changed.right(), int(c.maxX * 2) + 4);
        EXPECT_LT(changed.left(), int(c.maxX * 2));
        const QImage fresh = renderToImage(after, size, 2);
        EXPECT_LE(largestDifference(renderer.image(), fresh), c.tolerance);
        for (int frame = 0; frame < 6; ++frame) {
            // Still frames: a layer at rest is remade at its exact size, and the picture settles on the fresh one.
            renderer.invalidate();
            renderer.render(second, size, 2);
        }
        EXPECT_LE(largestDifference(renderer.image(), fresh), 2);
    }
}

// A scene keeps the subtrees that did not change where they were, and the renderer takes
// what it made of them in the last frame: what it shows must still be the new frame's
// picture, whatever changed around them.
TEST(Renderer, SubtreesKeptFromTheLastFrameAreDrawnAsTheyAreNow) {
    const Size size{260, 80};
    std::vector<View> tiles;
    for (const Color colour : {Color::blue, Color::green, Color::purple})
        tiles.push_back(
            RoundedRectangle(6).fill(colour).frame(30, 30).shadow(Shadow{Color::black.opacity(0.4), 3, 0, 2}));
    tiles.push_back(Text("Kept").font(Font::system(14)));
    const View kept = HStack(Alignment::center, 8, tiles).padding(4); // the very same nodes at every rebuild
    struct Look {
        double firstWidth = 30;
        Color first = Color::red;
        double scale = 1, opacity = 1;
        bool shadowsOn = true, keptShown = true;
    } look;
    Scene scene(
        [&] {
            std::vector<View> row{Rectangle().fill(look.first).frame(look.firstWidth, 30)};
            if (look.keptShown)
                row.push_back(kept);
            return ZStack(Alignment::leading,
                          {Rectangle().fill(Color::white),
                           HStack(Alignment::center, 8, row).padding(6).scaleEffect(look.scale).opacity(look.opacity)})
                .frame(size.width, size.height);
        },
        size);
    Renderer renderer;
    renderer.render(scene.presentation(), size, 2);
    const struct Step {
        const char* name;
        void (*change)(Look&);
        double maxX;           // points: a change that leaves the kept tiles be repaints no further
        bool animated = false; // half a second into a second's change
    } steps[] = {
        {"the first tile changes colour", [](Look& l) { l.first = Color::orange; }, 60},
        {"nothing changes", [](Look&) {}, 0},
        {"the first tile widens and the kept ones move", [](Look& l) { l.firstWidth = 50; }, 260},
        {"the first tile changes colour again", [](Look& l) { l.first = Color::yellow; }, 80},
        {"the kept tiles fade out as they leave", [](Look& l) { l.keptShown = false; }, 260, true},
        {"they come back", [](Look& l) { l.keptShown = true; }, 260},
        {"everything is scaled", [](Look& l) { l.scale = 0.8; }, 260},
        {"everything fades", [](Look& l) { l.opacity = 0.5; }, 260},
        {"the shadows go", [](Look& l) { l.shadowsOn = false; }, 260},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.animated) {
            withAnimation(Animation::linear(1), [&] {
                step.change(look);
                scene.invalidate();
            });
            scene.update();
            scene.advance(0.5);
        } else {
            step.change(look);
            scene.invalidate();
        }
        PaintState state;
        state.shadows = look.shadowsOn;
        const LayoutNode& shown = scene.presentation();
        const QRect changed = renderer.render(shown, size, 2, state).boundingRect();
        EXPECT_LE(changed.right(), int(step.maxX * 2) + 4);
        if (step.maxX == 0) {
            EXPECT_TRUE(changed.isEmpty());
        }
        QImage fresh(renderer.image().size(), renderer.image().format());
        fresh.fill(Qt::transparent);
        QPainter painter(&fresh);
        painter.scale(2, 2);
        paint(painter, shown, state);
        painter.end();
        // The shadows of a frame come from layers that settle at their exact size over a few
        // frames; a tile drawn from a stale record is off by a whole colour.
        EXPECT_LE(largestDifference(renderer.image(), fresh), 24);
    }
}

// While a fill and a text colour animate, each frame's picture is the frame's own: the
// renderer keeps what it made of each node between frames, and a node the animation
// recolours is drawn again.
TEST(Renderer, ColoursThatAnimateAreDrawnAnewAtEveryFrame) {
    const Size size{120, 60};
    bool red = false;
    Scene scene(
        [&] {
            const Color colour = red ? Color::red : Color::blue;
            return HStack(Alignment::center, 10,
                          {Rectangle().fill(colour).frame(40, 40),
                           Text("Aa").font(Font::system(24)).foregroundStyle(colour)})
                .animation(Animation::linear(1), red ? "red" : "blue")
                .frame(size.width, size.height);
        },
        size);
    Renderer renderer;
    renderer.render(scene.presentation(), size, 1);
    red = true;
    scene.invalidate();
    for (int frame = 1; frame <= 4; ++frame) {
        SCOPED_TRACE(frame);
        scene.advance(0.25);
        const LayoutNode& shown = scene.presentation();
        renderer.render(shown, size, 1);
        QImage fresh(renderer.image().size(), renderer.image().format());
        fresh.fill(Qt::transparent);
        QPainter painter(&fresh);
        paint(painter, shown);
        painter.end();
        EXPECT_LE(largestDifference(renderer.image(), fresh), 2);
    }
}

// A control draws from the frame's state as well as from its node: the very same laid-out
// tree, with the button held and then let go, is painted anew each time.
TEST(Renderer, AHeldButtonIsPaintedAnewFromTheSameLayout) {
    const Size size{120, 60};
    const View view = Button("Go", [] {}).id("go").frame(size.width, size.height);
    const LayoutNode laidOut = layout(view, size);
    const LayoutNode* button = nullptr;
    visit(laidOut, [&](const LayoutNode& node) {
        if (node.node->kind == Kind::button)
            button = &node;
        return button == nullptr;
    });
    ASSERT_NE(button, nullptr);
    Renderer renderer;
    renderer.render(laidOut, size, 1);
    for (const std::string& pressed : {button->key.str(), std::string()}) {
        SCOPED_TRACE(pressed.empty() ? "let go" : "held");
        const PaintState state{pressed};
        EXPECT_FALSE(renderer.render(laidOut, size, 1, state).isEmpty());
        Renderer fresh;
        fresh.render(laidOut, size, 1, state);
        EXPECT_LE(largestDifference(renderer.image(), fresh.image()), 1);
    }
}

// A button without a border draws nothing of its own: held down it fades what it holds, and
// whether held, focused (a ring around it) or neither, what is drawn after it is drawn as
// though it were not there.
TEST(Renderer, AButtonWithoutABorderFadesOnlyWhatItHoldsWhenHeld) {
    const Size size{120, 50};
    auto scene = [&](std::optional<ButtonStyle> style, double faded) {
        const View square = Rectangle().fill(Color::blue).frame(30, 30).opacity(faded);
        const View held = style ? Button(
                                      square, [] {}, *style)
                                      .id("button")
                                : square;
        const View after = Rectangle().fill(Color::orange).frame(30, 30).opacity(0.8);
        return ZStack({Rectangle().fill(Color::white), HStack(Alignment::center, 20, {held, after})})
            .frame(size.width, size.height);
    };
    auto keyOf = [](const LayoutNode& root) {
        std::string key;
        visit(root, [&](const LayoutNode& node) {
            if (node.node->kind == Kind::button)
                key = node.key.str();
            return key.empty();
        });
        return key;
    };
    const QRect after(2 * 70 + 2, 2 * 12 + 2, 2 * 30 - 4, 2 * 26 - 4); // the orange square's inside, in pixels
    for (const ButtonStyle style : {ButtonStyle::plain, ButtonStyle::borderless, ButtonStyle::custom}) {
        for (const bool held : {false, true}) {
            for (const bool focused : {false, true}) {
                SCOPED_TRACE(std::to_string(int(style)) + (held ? " held" : "") + (focused ? " focused" : ""));
                const View view = scene(style, 1);
                const LayoutNode laidOut = layout(view, size);
                const std::string key = keyOf(laidOut);
                ASSERT_FALSE(key.empty());
                PaintState state;
                if (held)
                    state.pressedKey = key;
                if (focused)
                    state.focusedKey = key;
                Renderer renderer;
                renderer.render(laidOut, size, 2, state);
                const QImage expected =
                    renderToImage(scene(std::nullopt, held && style != ButtonStyle::custom ? 0.6 : 1), size, 2);
                if (!focused) {
                    EXPECT_LE(largestDifference(renderer.image(), expected), 1);
                } else {
                    EXPECT_LE(largestDifference(renderer.image().copy(after), expected.copy(after)), 1);
                    EXPECT_GT(largestDifference(renderer.image(), expected), 40) << "no focus ring";
                }
            }
        }
    }
}

// A glass card with its drop shadow and a tile that changes colour. A window
// that cannot blend with what lies beneath draws no shadows: then nothing of
// ours lies under the glass, and a change on the card repaints only itself
// instead of the whole card and everything on it.
static View shadowedGlassCard(bool highlighted) {
    View tile =
        RoundedRectangle(6).fill(highlighted ? Paint(Color::orange) : Paint(Color::blue)).frame(30, 30).id("tile");
    View other = RoundedRectangle(6).fill(Color::blue).frame(30, 30).id("other");
    View card = HStack(Alignment::center, 10, {tile, other})
                    .padding(20)
                    .background(Rectangle().fill(Color::clear).material(Color(1, 1, 1, 0.5)))
                    .shadow(Shadow{Color::black.opacity(0.3), 7, 0, 0});
    return ZStack({card}).frame(200, 120);
}

TEST(Renderer, AShadowThatIsNotDrawnLeavesTheGlassAboveItAlone) {
    struct Case {
        const char* name;
        bool shadows;
        double minX, maxX; // points: the changed area lies within this span
    };
    const Case cases[] = {
        {"drawn shadows: the glass blurs its shadow, and repaints whole", true, 0, 200},
        {"no shadows: the tile alone", false, 60, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintState state;
        state.shadows = c.shadows;
        const Size size{200, 120};
        Renderer renderer;
        const View before = shadowedGlassCard(false), after = shadowedGlassCard(true);
        renderer.render(layout(before, size), size, 2, state);
        const LayoutNode second = layout(after, size);
        const QRect changed = renderer.render(second, size, 2, state).boundingRect();
        ASSERT_FALSE(changed.isEmpty());
        EXPECT_GE(changed.left(), int(c.minX * 2) - 4);
        EXPECT_LE(changed.right(), int(c.maxX * 2) + 4);
        Renderer fresh;
        fresh.render(second, size, 2, state);
        EXPECT_LE(largestDifference(renderer.image(), fresh.image()), 2) << "the kept picture matches a fresh one";
    }
}

TEST(Renderer, AFrameIsPaintedOnAThreadWhereQtFillsInline) {
    // Qt hands a large antialiased fill made outside its own pool to that pool piece by
    // piece; a window's frame is painted on one of the pool's threads instead.
    bool onPoolThread = false;
    const auto view = [&] {
        return ZStack({RoundedRectangle(18).fill(Color(0.2, 0.4, 0.9, 0.8)).frame(300, 400),
                       Canvas([&](QPainter& painter, Size size) {
                           onPoolThread = QThreadPool::globalInstance()->contains(QThread::currentThread());
                           painter.fillRect(QRectF(0, 0, size.width, size.height), QColor(255, 0, 0, 90));
                       }).frame(40, 40)})
            .frame(320, 420);
    };
    Scene scene(view, {320, 420});
    Renderer renderer;
    renderer.render(scene.presentation(), scene.size(), 1);
    EXPECT_TRUE(onPoolThread);
    EXPECT_LE(largestDifference(renderer.image(), renderToImage(view(), {320, 420}, 1)), 1)
        << "the same picture as one painted on the calling thread";
}

TEST(Renderer, FramesInARowArePaintedOnOneThread) {
    // Qt keeps its fonts per thread: frames that went from pool thread to pool thread
    // matched and loaded them again on each.
    std::set<QThread*> threads;
    for (int i = 0; i < 30; ++i)
        onPaintingThread([&] { threads.insert(QThread::currentThread()); });
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_TRUE(QThreadPool::globalInstance()->contains(*threads.begin()));
    // What a frame throws reaches its caller, and the next frame is painted as before.
    EXPECT_THROW(onPaintingThread([] { throw std::runtime_error("drawing failed"); }), std::runtime_error);
    bool painted = false;
    onPaintingThread([&] { painted = true; });
    EXPECT_TRUE(painted);
}

TEST(Renderer, AFrameHandedOverWhileThePaintingThreadPreparesIsPaintedThereAfterIt) {
    // The preparation holds the painting thread from the start; the first frame waits for
    // it there instead of starting a thread of its own, and paints its text as any frame.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setMaxThreadCount(std::max(2, pool->maxThreadCount())); // a one-core machine prepares nothing
    prepareForPainting();
    EXPECT_EQ(pool->activeThreadCount(), 1);
    const View label = Text("09:41 Ag").font(Font::headline()).padding(4);
    Renderer renderer;
    int busy = 0;
    onPaintingThread([&] { busy = pool->activeThreadCount(); });
    EXPECT_EQ(busy, 1);
    renderer.render(layout(label, {120, 30}), {120, 30}, 1);
    EXPECT_LE(largestDifference(renderer.image(), renderToImage(label, {120, 30}, 1)), 2);
    prepareForPainting(); // the thread runs already: nothing more starts
    EXPECT_EQ(pool->activeThreadCount(), 1);
}

TEST(Renderer, ScrolledOutContentIsNotPainted) {
    // Hundreds of rows in a short scroll view: the picture matches a fresh one, and
    // rows outside the viewport leave no trace in what changed when one of them changes.
    int changedRow = -1;
    auto list = [&] {
        std::vector<View> rows;
        for (int i = 0; i < 300; ++i)
            rows.push_back(Rectangle()
                               .fill(i == changedRow ? Paint(Color::red) : Paint(Color::green))
                               .frame(100, 10)
                               .id(std::to_string(i)));
        return ScrollView(Axis::vertical, VStack(Alignment::leading, 2, rows)).frame(120, 100);
    };
    Renderer renderer;
    renderer.render(layout(list(), {120, 100}), {120, 100}, 1);
    changedRow = 200; // far below the viewport
    EXPECT_TRUE(renderer.render(layout(list(), {120, 100}), {120, 100}, 1).isEmpty());
    changedRow = 3;
    EXPECT_FALSE(renderer.render(layout(list(), {120, 100}), {120, 100}, 1).isEmpty());
    EXPECT_LE(largestDifference(renderer.image(), renderToImage(list(), {120, 100}, 1)), 2);
}

TEST(Host, AStillWindowPaintsNothingAndRunsNoTimer) {
    double width = 40;
    Host host([&] { return Rectangle().fill(Color::blue).frame(width, 20); });
    host.resize(200, 100);
    host.show();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return host.framesPainted() >= 1;
    }));
    const int shown = host.framesPainted();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    EXPECT_EQ(host.framesPainted(), shown);
    EXPECT_FALSE(host.frameClockRunning());
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(&host).isEmpty());
    for (const QTimer* timer : host.findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive());

    // An animated change runs the clock for as long as it moves, then stops it again.
    withAnimation(Animation::easeInOut(0.15), [&] {
        width = 120;
        host.scene().invalidate();
    });
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return host.frameClockRunning();
    }));
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return !host.frameClockRunning();
    }));
    EXPECT_GT(host.framesPainted(), shown + 2) << "frames in between were painted";
    const int settled = host.framesPainted();
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    EXPECT_EQ(host.framesPainted(), settled);
    EXPECT_EQ(host.scene().presentation().frame.width(), 120);
}

// A pointer followed while something animates changes the inputs more often than the
// screen refreshes: the running frame clock shows each change at its next frame, so the
// window paints once per frame, not once per change.
TEST(Host, ChangesWhileTheClockRunsWaitForItsNextFrame) {
    double width = 40, along = 0;
    Host host([&] {
        return ZStack(Alignment::topLeading, {Rectangle().fill(Color::blue).frame(width, 20),
                                              Circle().fill(Color::orange).frame(10, 10).offset(along, 40)})
            .frame(400, 100, Alignment::topLeading);
    });
    host.resize(400, 100);
    host.show();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return host.framesPainted() >= 1;
    }));
    withAnimation(Animation::easeInOut(5), [&] {
        width = 300;
        host.scene().invalidate();
    });
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return host.frameClockRunning();
    }));
    const int before = host.framesPainted();
    QElapsedTimer clock;
    clock.start();
    const int changes = 40;
    for (int i = 1; i <= changes; ++i) {
        along = i;
        host.scene().invalidate();
        QCoreApplication::processEvents();
    }
    const double refreshes = double(clock.elapsed()) / (1000.0 / 60);
    EXPECT_LE(host.framesPainted() - before, int(refreshes) + 2) << "painted once per frame of the clock";
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        const QImage shown = host.grabContents();
        const double scale = host.devicePixelRatioF();
        const QRgb centre = shown.pixel(int((changes + 5) * scale), int(45 * scale));
        return qRed(centre) > 200 && qBlue(centre) < 100;
    })) << "the last change is shown";
}

// Frames that follow the main queue's virtual time: what animates moves exactly as
// far as that time does, however long the machine takes, and a change made while
// the clock runs is drawn by the next frame of that time, not before.
TEST(Host, FramesThatFollowVirtualTimeMoveOnlyWithIt) {
    ManualClock clock;
    Host::setFramesFollowMainQueue(true);
    struct RealFramesAgain {
        ~RealFramesAgain() { Host::setFramesFollowMainQueue(false); }
    } realFramesAgain;
    double width = 40, along = 0;
    Host host([&] {
        return ZStack(Alignment::topLeading, {Rectangle().fill(Color::blue).frame(width, 20).testId("bar"),
                                              Circle().fill(Color::orange).frame(10, 10).offset(along, 40)})
            .frame(400, 100, Alignment::topLeading);
    });
    host.resize(400, 100);
    host.show();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return host.framesPainted() >= 1;
    }));
    // What the window shows: the kept picture its paint events copy.
    auto shownAt = [&](int x, int y) {
        const QImage shown = host.grab().toImage();
        const double scale = host.devicePixelRatioF();
        return shown.pixel(int(x * scale), int(y * scale));
    };
    auto blue = [](QRgb p) { return qAlpha(p) > 200 && qBlue(p) > 200 && qRed(p) < 60; };
    auto orange = [](QRgb p) { return qAlpha(p) > 200 && qRed(p) > 200 && qBlue(p) < 100; };
    auto barWidth = [&] {
        Inspector inspector(host.scene());
        const auto bar = inspector.find(TestId{"bar"});
        return bar ? inspector.frame(*bar).width() : -1;
    };
    withAnimation(Animation::linear(1), [&] {
        width = 240;
        host.scene().invalidate();
    });
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_TRUE(host.frameClockRunning());
    EXPECT_NEAR(barWidth(), 40, 0.5) << "real time passing moves nothing";
    EXPECT_TRUE(QAbstractEventDispatcher::instance()->registeredTimers(&host).isEmpty()) << "no real timer ticks";

    clock.advance(0.5);
    QCoreApplication::processEvents();
    EXPECT_NEAR(barWidth(), 140, 4) << "half the time, half the way";
    EXPECT_TRUE(blue(shownAt(130, 10))) << "and drawn so far";
    EXPECT_FALSE(blue(shownAt(150, 10)));

    // A change while the clock runs shows at the next frame, not at once.
    const int painted = host.framesPainted();
    along = 300;
    host.scene().invalidate();
    QCoreApplication::processEvents();
    EXPECT_EQ(host.framesPainted(), painted);
    EXPECT_FALSE(orange(shownAt(305, 45))) << "held for the next frame";
    clock.advance(1.0 / 60);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.framesPainted(), painted + 1);
    EXPECT_TRUE(orange(shownAt(305, 45))) << "drawn by it";

    clock.advance(0.6);
    QCoreApplication::processEvents();
    EXPECT_NEAR(barWidth(), 240, 0.5);
    EXPECT_FALSE(host.frameClockRunning()) << "the clock stops when nothing moves";
    const int still = host.framesPainted();
    clock.advance(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.framesPainted(), still);
}

// A picture that moves and grows from frame to frame (a tile under the magnifying
// pointer) is drawn scaled, yet always on whole device pixels: no column or row at its
// edges is half covered, at one pixel per point and at two.
TEST(Renderer, AMovingPictureLandsOnWholePixels) {
    QImage opaque(64, 64, QImage::Format_ARGB32);
    opaque.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    opaque.save(&buffer, "PNG");
    auto picture = std::make_shared<EncodedImage>();
    picture->bytes.assign(bytes.begin(), bytes.end());

    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const Size size{200, 80};
        Renderer renderer;
        for (int frame = 0; frame < 6; ++frame) {
            const double side = 30.3 + 3.7 * frame, along = 20.25 + 9.35 * frame;
            const View tile =
                ZStack(Alignment::topLeading, {Image(picture).resizable().frame(side, side).offset(along, 10.4)})
                    .frame(size.width, size.height, Alignment::topLeading);
            renderer.render(layout(tile, size), size, scale);
            const QImage& drawn = renderer.image();
            int partial = 0, covered = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) {
                    const int alpha = qAlpha(drawn.pixel(x, y));
                    partial += alpha > 0 && alpha < 255;
                    covered += alpha == 255;
                }
            EXPECT_EQ(partial, 0) << "frame " << frame;
            const double expected = side * scale;
            EXPECT_NEAR(std::sqrt(double(covered)), expected, 1.01) << "frame " << frame;
        }
    }
}

// A dot moving over the middle of a long bar repaints a strip of the bar, clear of its
// corners; what the strip shows is what a fresh picture shows, for each kind of bar.
TEST(Renderer, AStripOfALongBarMatchesAFreshPicture) {
    const LinearGradient sheen{{{Color(0.9, 0.9, 1), 0}, {Color(0.3, 0.3, 0.5), 1}}, {0.5, 0}, {0.5, 1}};
    const std::pair<const char*, View> bars[] = {
        {"rounded, plain", RoundedRectangle(12).fill(Color(0.2, 0.4, 0.9, 0.6))},
        {"continuous corners, gradient", RoundedRectangle(14, CornerStyle::continuous).fill(sheen)},
        {"capsule", Capsule().fill(Color(0.1, 0.1, 0.12, 0.45))},
        {"with a border", RoundedRectangle(12)
                              .fill(Color(1, 1, 1, 0.45))
                              .overlay(RoundedRectangle(12).strokeBorder(Color::white.opacity(0.6), 1.5))},
        {"with an outline on its edge", RoundedRectangle(12, CornerStyle::continuous).stroke(Color(0.2, 0.2, 0.3), 2)},
        {"vertical bar",
         RoundedRectangle(10).fill(sheen).overlay(RoundedRectangle(10).strokeBorder(Color::black.opacity(0.5), 1))},
    };
    for (const auto& [name, bar] : bars) {
        SCOPED_TRACE(name);
        const bool vertical = std::string(name) == "vertical bar";
        const Size size = vertical ? Size{60, 300} : Size{300, 60};
        auto scene = [&, &bar = bar](double along) {
            const View dot =
                Circle().fill(Color::orange).frame(10, 10).offset(vertical ? 25 : along, vertical ? along : 25);
            return ZStack(Alignment::topLeading,
                          {bar.frame(vertical ? 40 : 280, vertical ? 280 : 40).offset(10, 10), dot})
                .frame(size.width, size.height, Alignment::topLeading);
        };
        for (double scale : {1.0, 2.0}) {
            Renderer renderer;
            renderer.render(layout(scene(120), size), size, scale);
            const QRegion changed = renderer.render(layout(scene(133.5), size), size, scale);
            const QRect area = changed.boundingRect();
            EXPECT_FALSE(area.isEmpty());
            EXPECT_GT(vertical ? area.top() : area.left(), int(60 * scale)) << "only around the dot";
            EXPECT_LE(largestDifference(renderer.image(), renderToImage(scene(133.5), size, scale)), 2);
        }
    }
}

// A bar that grows with its tiles (the dock's) repaints its two ends, not the tiles at rest in
// its middle, when it is a flat fill: a plain colour, or a material with nothing of ours beneath.
// A bar of layers (a tint, a sheen, a rim, as the dock's glass is) beneath tiles that grow
// under the pointer: each frame fills the bar's strip from one line of its layers, and what it
// shows is what a fresh picture shows, whatever lies beneath the bar or clips it, and where a
// layer is not the same all along the bar.
TEST(Renderer, ALayeredBarBeneathGrowingTilesMatchesAFreshPicture) {
    const LinearGradient sheen{{{Color::white.opacity(0.3), 0}, {Color::white.opacity(0), 0.6}}, {0.5, 0}, {0.5, 1}};
    const LinearGradient across{{{Color(1, 0, 0, 0.5), 0}, {Color(0, 0, 1, 0.5), 1}}, {0, 0.5}, {1, 0.5}};
    const auto glass = [&](const Paint& top) {
        const View shape = RoundedRectangle(12, CornerStyle::continuous);
        return ZStack({shape.fill(Color(0.1, 0.1, 0.12, 0.45)), shape.fill(top),
                       shape.strokeBorder(Color::white.opacity(0.4), 1)});
    };
    struct Case {
        const char* name;
        View bar;
        bool vertical = false;
        std::function<View(View)> around = [](View bar) { return bar; };
        int tolerance = 2; // a shadow comes from a layer made at half resolution until it has rested a few frames
    };
    const Case cases[] = {
        {"a tint, a sheen and a rim", glass(sheen)},
        {"along a vertical bar", glass(LinearGradient{sheen.stops, {0, 0.5}, {1, 0.5}}), true},
        {"a sheen that changes along the bar", glass(across)},
        {"over a backdrop", glass(sheen), false,
         [](View bar) { return bar.background(Rectangle().fill(Color::orange)); }},
        {"over a picture beneath", glass(sheen), false,
         [](View bar) {
             return ZStack({Circle().fill(Color::green).frame(200, 200), bar});
         }},
        {"clipped to a shape", glass(sheen), false, [](View bar) { return bar.clipShape(Capsule()); }},
        {"faded", glass(sheen), false, [](View bar) { return bar.opacity(0.6); }},
        {"with a shadow", glass(sheen), false,
         [](View bar) {
             return bar.shadow(Shadow{Color::black.opacity(0.4), 4, 0, 2});
         },
         16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Size size = c.vertical ? Size{70, 320} : Size{320, 70};
        auto scene = [&](double pointer) {
            std::vector<View> tiles;
            for (int i = 0; i < 9; ++i) {
                // Tiles far from the pointer stay as they are: a frame repaints the middle of the bar.
                const double side = 20 + std::max(0.0, 16 - std::abs(i * 30 + 15 - pointer) / 4);
                tiles.push_back(RoundedRectangle(5)
                                    .fill(i % 2 ? Color::orange : Color::blue)
                                    .frame(side, side)
                                    .frame(c.vertical ? 40 : 30, c.vertical ? 30 : 40,
                                           c.vertical ? Alignment::leading : Alignment::bottom)
                                    .id("tile" + std::to_string(i)));
            }
            const View row = c.vertical ? VStack(Alignment::center, 0, tiles) : HStack(Alignment::center, 0, tiles);
            const View bar = c.around(c.bar).frame(c.vertical ? 40 : 300, c.vertical ? 300 : 40);
            return ZStack(Alignment::topLeading,
                          {bar.offset(10, 15), row.offset(c.vertical ? 12 : 10, c.vertical ? 10 : 12)})
                .frame(size.width, size.height, Alignment::topLeading);
        };
        for (double scale : {1.0, 2.0}) {
            SCOPED_TRACE(scale);
            Renderer renderer;
            renderer.render(layout(scene(100), size), size, scale);
            for (double pointer : {131.0, 152.5, 170.0}) {
                const QRect area = renderer.render(layout(scene(pointer), size), size, scale).boundingRect();
                EXPECT_FALSE(area.isEmpty());
                EXPECT_LE(largestDifference(renderer.image(), renderToImage(scene(pointer), size, scale)), c.tolerance)
                    << "at " << pointer;
            }
        }
    }
}

// Two windows whose bars differ, painted in turn on one thread: the strips one drew into its
// line are not taken for the other's.
TEST(Renderer, BarsOfTwoWindowsPaintedInTurnKeepTheirOwnStrips) {
    const Size size{320, 70};
    auto scene = [&](const Color& tint, double pointer) {
        std::vector<View> tiles;
        for (int i = 0; i < 9; ++i) {
            const double side = 20 + std::max(0.0, 16 - std::abs(i * 30 + 15 - pointer) / 4);
            tiles.push_back(RoundedRectangle(5)
                                .fill(Color::blue)
                                .frame(side, side)
                                .frame(30, 40, Alignment::bottom)
                                .id("tile" + std::to_string(i)));
        }
        const View bar = RoundedRectangle(12, CornerStyle::continuous).fill(tint).frame(300, 40);
        return ZStack(Alignment::topLeading, {bar.offset(10, 15), HStack(Alignment::center, 0, tiles).offset(10, 12)})
            .frame(size.width, size.height, Alignment::topLeading);
    };
    const Color tints[] = {Color(0.9, 0.2, 0.2, 0.6), Color(0.2, 0.3, 0.9, 0.6)};
    Renderer renderers[2];
    for (int i = 0; i < 2; ++i)
        renderers[i].render(layout(scene(tints[i], 100), size), size, 1);
    for (double pointer : {131.0, 152.5, 170.0})
        for (int i = 0; i < 2; ++i) {
            EXPECT_LT(renderers[i].render(layout(scene(tints[i], pointer), size), size, 1).boundingRect().width(), 200);
            EXPECT_LE(largestDifference(renderers[i].image(), renderToImage(scene(tints[i], pointer), size, 1)), 2)
                << "window " << i << " at " << pointer;
        }
}

TEST(Renderer, AGrowingFlatBarRepaintsItsEndsAndNotItsMiddle) {
    struct Case {
        const char* name;
        std::function<View(double width)> bar;
        bool middleRepaints;
    };
    const Case cases[] = {
        {"plain colour",
         [](double w) { return Rectangle().fill(Color(0.2, 0.4, 0.9)).clipShape(RoundedRectangle(12)).frame(w, 40); },
         false},
        {"material over nothing",
         [](double w) {
             return Rectangle()
                 .fill(Color::clear)
                 .material(Color(1, 1, 1, 0.45))
                 .clipShape(RoundedRectangle(12))
                 .frame(w, 40);
         },
         false},
        {"continuous corners",
         [](double w) { return RoundedRectangle(12, CornerStyle::continuous).fill(Color(0.2, 0.4, 0.9)).frame(w, 40); },
         false},
        {"gradient",
         [](double w) {
             return Rectangle()
                 .fill(LinearGradient{{{Color(1, 0, 0), 0}, {Color(0, 0, 1), 1}}, {0, 0.5}, {1, 0.5}})
                 .frame(w, 40);
         },
         true},
        {"material over a backdrop",
         [](double w) {
             return Rectangle()
                 .fill(Color::clear)
                 .material(Color(1, 1, 1, 0.45))
                 .frame(w, 40)
                 .background(Rectangle().fill(Color::orange).frame(300, 40));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dock = [&](double width) {
            return ZStack({c.bar(width), HStack(Alignment::center, 8,
                                                {Circle().fill(Color::green).frame(24, 24),
                                                 Circle().fill(Color::red).frame(24, 24)})});
        };
        const Size size{320, 60};
        Renderer renderer;
        renderer.render(layout(dock(200), size), size, 2);
        const QRegion changed = renderer.render(layout(dock(230), size), size, 2);
        EXPECT_FALSE(changed.isEmpty());
        EXPECT_EQ(changed.contains(QPoint(320, 60)), c.middleRepaints);
        EXPECT_LE(largestDifference(renderer.image(), renderToImage(dock(230), size, 2)), 2);
    }
}

// A label kept as a picture follows the pointer: copied at each place, it shows what drawing
// it there shows, at every fraction of a pixel, and a label that changes is drawn anew.
TEST(Renderer, AKeptPictureShowsWhatDrawingTheViewShows) {
    const LinearGradient sheen{{{Color::white.opacity(0.16), 0}, {Color::white.opacity(0), 0.6}}, {0.5, 0}, {0.5, 1}};
    auto label = [&](const std::string& title, bool kept, double fade, bool warm) {
        View chip =
            Text(title)
                .font(Font::system(13))
                .lineLimit(1)
                .paddingHorizontal(12)
                .paddingVertical(5)
                .background(ZStack({Capsule().fill(warm ? Color(0.5, 0.2, 0.1, 0.8) : Color(0.12, 0.12, 0.14, 0.8)),
                                    Capsule().fill(sheen), Capsule().strokeBorder(Color::white.opacity(0.3), 1)}));
        if (kept)
            chip = chip.keptAsPicture();
        return chip.opacity(fade);
    };
    const Size size{260, 90};
    auto scene = [&](const std::string& title, double x, double y, bool kept, double fade, bool warm) {
        return ZStack(Alignment::topLeading, {Rectangle().fill(Color(0.3, 0.5, 0.8)).frame(260, 30).offset(0, 60),
                                              label(title, kept, fade, warm).fixedSize().offset(x, y)})
            .frame(size.width, size.height, Alignment::topLeading);
    };
    struct Step {
        const char* title;
        double x, y, fade;
        bool warm = false;
    };
    const Step steps[] = {{"Calendar", 20, 30, 1},      {"Calendar", 27.5, 30, 1},
                          {"Calendar", 31.25, 30.5, 1}, {"Calendar", 20, 30, 1},
                          {"Maps", 20, 30, 1},          {"Maps", 44.75, 38.5, 1},
                          {"Maps", 44.75, 38.5, 0.5},   {"Maps", 44.75, 38.5, 1, true},
                          {"Calendar", 90.5, 12.25, 1}};
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Renderer renderer;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.title) + " at " + std::to_string(step.x) + ", " + std::to_string(step.y));
            renderer.render(layout(scene(step.title, step.x, step.y, true, step.fade, step.warm), size), size, scale);
            EXPECT_LE(largestDifference(
                          renderer.image(),
                          renderToImage(scene(step.title, step.x, step.y, false, step.fade, step.warm), size, scale)),
                      2);
        }
    }
}

// A blurred or shadowed view that grows (a tile under the magnifier, its corners and shadow
// growing with it) is drawn from a layer of the same drawing at a nearby scale while it moves;
// a change in what it shows makes a layer of its own at once.
TEST(Renderer, AGrowingLayerFollowsWhatItShows) {
    const Size size{160, 160};
    auto scene = [&](double side, Color color, bool blurred) {
        View square = RoundedRectangle(side * 0.22).fill(color).frame(side, side);
        square =
            blurred ? square.blur(side * 0.06) : square.shadow(Shadow{color.opacity(0.8), side * 0.1, 0, side * 0.05});
        return ZStack(Alignment::topLeading, {square.offset(20, 20)})
            .frame(size.width, size.height, Alignment::topLeading);
    };
    for (const bool blurred : {true, false}) {
        SCOPED_TRACE(blurred ? "blurred" : "shadowed");
        Renderer renderer;
        for (int frame = 0; frame < 8; ++frame) {
            SCOPED_TRACE(frame);
            const double side = 60 + 1.5 * frame;
            const Color color = frame < 4 ? Color(0.1, 0.3, 0.9) : Color(0.95, 0.55, 0.1);
            renderer.render(layout(scene(side, color, blurred), size), size, 1);
            EXPECT_LE(largestDifference(renderer.image(), renderToImage(scene(side, color, blurred), size, 1)), 64)
                << "a layer made at its size bucket and scaled";
        }
    }
    // The same square laid out once, at its largest size, and drawn smaller at each frame (a
    // card under the magnifier): its layer follows the scale it is drawn at. What it is held
    // against is the square scaled to that size, drawn by a renderer at rest.
    for (const bool blurred : {true, false}) {
        SCOPED_TRACE(blurred ? "blurred, scaled" : "shadowed, scaled");
        double side = 60;
        const View design = [&] {
            View square = RoundedRectangle(90 * 0.22).fill(Color(0.1, 0.3, 0.9)).frame(90, 90);
            return blurred ? square.blur(90 * 0.06) : square.shadow(Shadow{Color(0.1, 0.3, 0.9, 0.8), 9, 0, 4.5});
        }();
        auto onGround = [&](View shown) {
            return ZStack(Alignment::topLeading, {std::move(shown)})
                .frame(size.width, size.height, Alignment::topLeading);
        };
        Scene placed(
            [&] {
                return onGround(design.scaledFrom({90, 90}).placedBy([&] { return Rect{20, 20, side, side}; }));
            },
            size);
        Renderer renderer;
        for (int frame = 0; frame < 12; ++frame) {
            SCOPED_TRACE(frame);
            side = 60 + 2.5 * frame;
            placed.setNeedsLayout();
            renderer.render(placed.presentation(), size, 1);
            const View fresh = onGround(design.scaleEffect(side / 90).frame(side, side).offset(20, 20));
            const LayoutNode still = layout(fresh, size);
            Renderer atRest;
            for (int again = 0; again < 6; ++again)
                atRest.render(still, size, 1);
            EXPECT_LE(largestDifference(renderer.image(), atRest.image()), 64);
        }
        // Come to rest smaller than it was laid out: its layer is then made at the pixels it
        // is drawn at, and it draws as the square laid out at that size.
        // (Each frame repaints it whole, as a change beside it in the window would.)
        side = 60;
        for (int frame = 0; frame < 6; ++frame) {
            placed.setNeedsLayout();
            renderer.invalidate();
            renderer.render(placed.presentation(), size, 1);
        }
        View small = RoundedRectangle(side * 0.22).fill(Color(0.1, 0.3, 0.9)).frame(side, side);
        small = blurred ? small.blur(side * 0.06) : small.shadow(Shadow{Color(0.1, 0.3, 0.9, 0.8), 6, 0, 3});
        EXPECT_LE(largestDifference(renderer.image(), renderToImage(onGround(small.offset(20, 20)), size, 1)), 64)
            << "at rest";
    }
}

// A view laid out at its size at rest and placed anew at each frame, scaled to where it is
// (a tile under the magnifier), is drawn as the same view scaled by a modifier of its own:
// frame after frame of repaints, through moves, scales alone about one centre and a return.
TEST(Renderer, AViewScaledFromItsSizeAtRestDrawsAsTheViewScaled) {
    const Size size{200, 80};
    auto tile = [] {
        return ZStack({RoundedRectangle(5).fill(Color::blue), Circle().fill(Color::orange).frame(8, 8).offset(4, -3)});
    };
    auto onGround = [&](View placed) {
        return ZStack(Alignment::topLeading, {Rectangle().fill(Color::white), std::move(placed)})
            .frame(size.width, size.height, Alignment::topLeading);
    };
    Rect where{20, 30, 20, 20};
    const View kept = tile(); // the same nodes at every frame, as a tile kept between rebuilds
    Scene scene([&] { return onGround(kept.scaledFrom({20, 20}).placedBy([&] { return where; })); }, size);
    Renderer renderer;
    const Rect steps[] = {{20, 30, 20, 20}, {40, 30, 20, 20},     {35, 25, 30, 30}, {30, 20, 40, 40},
                          {30, 20, 40, 40}, {60.5, 20.5, 40, 40}, {20, 30, 20, 20}};
    for (double scale : {1.0, 2.0}) {
        for (const Rect& step : steps) {
            SCOPED_TRACE(std::to_string(step.minX()) + ", " + std::to_string(step.width()) + " at " +
                         std::to_string(scale));
            where = step;
            scene.setNeedsLayout();
            renderer.render(scene.presentation(), size, scale);
            const View scaled = tile().frame(20, 20).scaleEffect(step.width() / 20).frame(step.width(), step.height());
            const QImage fresh = renderToImage(onGround(scaled.position(step.midX(), step.midY())), size, scale);
            EXPECT_LE(largestDifference(renderer.image(), fresh), 2);
        }
    }
    EXPECT_EQ(scene.rebuilds(), 1u);
}

namespace {

// Whether some node of `ln`'s subtree is known to paint only its children.
bool anyPaintsThrough(const LayoutNode& ln) {
    return ln.paintsThrough == 1 ||
           std::any_of(ln.children.begin(), ln.children.end(), [](const LayoutNode& c) { return anyPaintsThrough(c); });
}

} // namespace

// Tiles of plain containers (frames, offsets, stacks: most of a dock's nodes) kept from frame
// to frame and placed anew, some fading in and out under an animation: each frame draws what
// painting the same tree afresh draws, whether a container is known to paint only its children
// or has become one that fades or grows.
TEST(Renderer, KeptContainersDrawAsAFreshPaintWhileTheyMoveFadeAndGrow) {
    const Size size{240, 80};
    std::vector<View> faces;
    for (int i = 0; i < 5; ++i) // the same nodes at every rebuild
        faces.push_back(ZStack({RoundedRectangle(5).fill(i % 2 ? Color::blue : Color::green),
                                Circle().fill(Color::orange).frame(6, 6).offset(3, -2)})
                            .frame(20, 20)
                            .offset(0, 0)
                            .frame(20, 20));
    std::vector<Rect> where;
    for (int i = 0; i < 5; ++i)
        where.push_back({20.0 + 40 * i, 30, 20, 20});
    int faded = -1, grown = -1; // a tile whose wrapper fades, or grows, under an animation
    auto build = [&] {
        std::vector<View> tiles{Rectangle().fill(Color::white)};
        for (int i = 0; i < 5; ++i)
            tiles.push_back(faces[std::size_t(i)]
                                .opacity(i == faded ? 0.3 : 1)
                                .scaleEffect(i == grown ? 1.4 : 1)
                                .animation(Animation::linear(1), std::to_string(faded) + "/" + std::to_string(grown))
                                .frame(20, 20)
                                .scaledFrom({20, 20})
                                .placedBy([&where, i] { return where[std::size_t(i)]; }));
        return ZStack(Alignment::topLeading, tiles).frame(size.width, size.height, Alignment::topLeading);
    };
    Scene scene(build, size);
    Renderer renderer;
    struct Step {
        const char* name;
        int faded = -1, grown = -1;
        double pointer = 0; // the tiles near it grow, as under a magnifier
    };
    const Step steps[] = {
        {"at rest", -1, -1, -100},        {"swept", -1, -1, 60},           {"on", -1, -1, 90},
        {"the second fades", 1, -1, 100}, {"fading", 1, -1, 110},          {"back", -1, -1, 120},
        {"the third grows", -1, 2, 130},  {"growing", -1, 2, 140},         {"both", 3, 2, 150},
        {"swept on", 3, 2, 170},          {"at rest again", -1, -1, -100},
    };
    bool through = false;
    for (double scale : {1.0, 2.0}) {
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(step.name) + " at " + std::to_string(scale));
            if (step.faded != faded || step.grown != grown) {
                faded = step.faded, grown = step.grown;
                scene.invalidate();
            }
            for (int i = 0; i < 5; ++i) {
                const double side = 20 + std::max(0.0, 20 - std::abs(30 + 40 * i - step.pointer) / 2);
                where[std::size_t(i)] = {30 + 40.0 * i - side / 2, 50 - side, side, side};
            }
            scene.setNeedsPlacing();
            scene.advance(0.25);
            const LayoutNode& shown = scene.presentation();
            renderer.render(shown, size, scale);
            QImage fresh(renderer.image().size(), renderer.image().format());
            fresh.fill(Qt::transparent);
            QPainter painter(&fresh);
            painter.scale(scale, scale);
            paint(painter, shown);
            painter.end();
            EXPECT_LE(largestDifference(renderer.image(), fresh), 2);
            through = through || anyPaintsThrough(shown);
        }
    }
    EXPECT_TRUE(through) << "no container was known to paint only its children";
}

// A button that turns enabled (or disabled) with nothing else about it changed is drawn
// again: its look differs from the last frame's in that alone.
TEST(Renderer, AButtonThatTurnsEnabledIsDrawnEnabled) {
    const Size size{120, 40};
    for (const char* title : {"Reset", "Apply", "Undo", "Redo", "Remove", "Send", "Done", "Clear"}) {
        for (const bool turnsOn : {true, false}) {
            SCOPED_TRACE(std::string(title) + (turnsOn ? ": enabled" : ": disabled"));
            bool disabled = turnsOn;
            Scene scene(
                [&] {
                    return Button(title, [] {})
                        .disabled(disabled)
                        .frame(size.width, size.height)
                        .background(Color::white);
                },
                size);
            Renderer renderer;
            renderer.render(scene.presentation(), size, 2);
            disabled = !turnsOn;
            scene.invalidate();
            const LayoutNode& shown = scene.presentation();
            EXPECT_FALSE(renderer.render(shown, size, 2).isEmpty()) << "nothing was drawn again";
            Renderer fresh;
            fresh.render(shown, size, 2);
            EXPECT_LE(largestDifference(renderer.image(), fresh.image()), 1);
        }
    }
}

// A frame compares with the last one only the records it made afresh: a subtree it took from
// there as it was is the same there, and when it goes its pixels are painted over all the same.
TEST(Renderer, RecordsTakenFromTheLastFrameAreNotComparedAgain) {
    const Size size{300, 60};
    std::vector<View> tiles;
    for (int i = 0; i < 10; ++i)
        tiles.push_back(RoundedRectangle(4).fill(i % 2 ? Color::blue : Color::green).frame(20, 20));
    const View kept = HStack(Alignment::center, 4, tiles); // the very same nodes at every rebuild
    Color first = Color::purple;
    bool keptShown = true;
    auto build = [&] {
        std::vector<View> row{Rectangle().fill(first).frame(20, 20)};
        if (keptShown)
            row.push_back(kept);
        return ZStack(Alignment::leading, {Rectangle().fill(Color::white), HStack(Alignment::center, 8, row)})
            .frame(size.width, size.height);
    };
    Scene scene(build, size);
    Renderer renderer;
    for (const Color colour : {Color::red, Color::yellow}) { // a layout that keeps the tiles stamps them
        first = colour;
        scene.invalidate();
        renderer.render(scene.presentation(), size, 2);
    }
    first = Color::orange;
    scene.invalidate();
    QRect changed = renderer.render(scene.presentation(), size, 2).boundingRect();
    EXPECT_LE(changed.right(), 2 * 24) << "the kept tiles were not painted again";
    EXPECT_LE(renderer.recordsCompared() + 10, renderer.nodesCollected())
        << "the ten kept tiles' records were looked up again";
    EXPECT_LE(largestDifference(renderer.image(), renderToImage(build(), size, 2)), 1);
    keptShown = false;
    scene.invalidate();
    changed = renderer.render(scene.presentation(), size, 2).boundingRect();
    EXPECT_GE(changed.right(), 2 * 250) << "the tiles that went are painted over";
    EXPECT_LE(largestDifference(renderer.image(), renderToImage(build(), size, 2)), 1);
}

namespace {

// A card of six lines on glass, as the bar's widget cards are.
View glassCard() {
    std::vector<View> lines;
    for (int i = 0; i < 6; ++i)
        lines.push_back(Rectangle().fill(Color::black.opacity(0.2 + 0.1 * i)).frame(60, 4));
    return VStack(Alignment::center, 2, lines)
        .padding(6)
        .background(RoundedRectangle(8).fill(Color::clear).material(Color(1, 1, 1, 0.6)))
        .frame(90, 50);
}

} // namespace

// A kept subtree with glass in it (a card on the bar) is taken from the last frame as any other,
// as long as its glass finds beneath it what it found then; where that changes, it is recorded
// and drawn anew.
TEST(Renderer, AKeptSubtreeWithGlassIsTakenWhileWhatLiesBeneathItStays) {
    const Size size{300, 60};
    const View card = glassCard(); // the very same nodes at every rebuild
    Color first = Color::purple;
    bool beneath = false;
    auto build = [&] {
        // Nothing but the orange square may lie beneath the card: its glass blurs that or nothing.
        std::vector<View> layers{HStack(Alignment::center, 8, {Rectangle().fill(first).frame(20, 20), Spacer()})};
        layers.push_back(Rectangle().fill(Color::orange).frame(40, 40).offset(beneath ? 225 : 100, 0));
        layers.push_back(HStack({Spacer(), card}));
        return ZStack(Alignment::leading, layers).frame(size.width, size.height);
    };
    Scene scene(build, size);
    Renderer renderer;
    for (const Color colour : {Color::red, Color::yellow}) { // a layout that keeps the card stamps it
        first = colour;
        scene.invalidate();
        renderer.render(scene.presentation(), size, 2);
    }
    struct Step {
        const char* name;
        Color first;
        bool beneath;
        bool cardTaken;
    };
    const Step steps[] = {
        {"a tile beside the card changes", Color::orange, false, true},
        {"something comes beneath the card", Color::orange, true, false},
        {"the tile changes again", Color::green, true, true},
        {"it goes from beneath the card", Color::green, false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        first = step.first;
        beneath = step.beneath;
        scene.invalidate();
        renderer.render(scene.presentation(), size, 2);
        if (step.cardTaken) {
            EXPECT_LE(renderer.recordsCompared() + 6, renderer.nodesCollected())
                << "the card's records were made again";
        }
        EXPECT_LE(largestDifference(renderer.image(), renderToImage(build(), size, 2)), 2);
    }
}

// What lies beneath a kept card's glass changes while the card is taken from the last frame as
// it was (its glass finds something beneath it, as then): the glass blurs what is beneath it
// now, so the whole card is painted again, not only the part over what changed.
TEST(Renderer, AChangeBeneathTheGlassOfATakenSubtreeRepaintsTheGlassWhole) {
    const Size size{300, 60};
    const View card = glassCard(); // the very same nodes at every rebuild
    Color beneath = Color::orange;
    auto build = [&] {
        return ZStack(Alignment::leading,
                      {Rectangle().fill(beneath).frame(20, 20).offset(230, 0), HStack({Spacer(), card})})
            .frame(size.width, size.height);
    };
    Scene scene(build, size);
    Renderer renderer;
    int frame = 0;
    for (const Color colour : {Color::red, Color::yellow, Color::green, Color::blue}) {
        SCOPED_TRACE("frame " + std::to_string(++frame));
        beneath = colour;
        scene.invalidate();
        const QRect changed = renderer.render(scene.presentation(), size, 2).boundingRect();
        EXPECT_LE(changed.left(), 2 * 220) << "the card's glass was not painted whole";
        EXPECT_LE(largestDifference(renderer.image(), renderToImage(build(), size, 2)), 2);
    }
    EXPECT_LE(renderer.recordsCompared() + 6, renderer.nodesCollected()) << "the card was not taken";
}

// A flat bar in a subtree taken from the last frame keeps what it knows of its fill: when it
// then grows, only its ends are painted again, as for a bar recorded afresh each frame.
TEST(Renderer, AFlatBarTakenFromTheLastFrameRepaintsOnlyItsEndsWhenItGrows) {
    const Size size{320, 60};
    auto bar = [](double width) {
        return Rectangle().fill(Color(0.2, 0.4, 0.9)).clipShape(RoundedRectangle(12)).frame(width, 40);
    };
    const View narrow = bar(200), wide = bar(230); // the very same nodes at every rebuild
    const View tiles = HStack(Alignment::center, 8,
                              {Circle().fill(Color::green).frame(24, 24), Circle().fill(Color::red).frame(24, 24)});
    bool grown = false;
    Color corner = Color::purple;
    auto build = [&] {
        return ZStack({grown ? wide : narrow, tiles, Rectangle().fill(corner).frame(10, 10).offset(-150, -24)})
            .frame(size.width, size.height);
    };
    Scene scene(build, size);
    Renderer renderer;
    for (const Color colour : {Color::red, Color::yellow, Color::orange}) { // the bar is kept, and taken
        corner = colour;
        scene.invalidate();
        renderer.render(scene.presentation(), size, 2);
    }
    grown = true;
    scene.invalidate();
    const QRegion changed = renderer.render(scene.presentation(), size, 2);
    EXPECT_FALSE(changed.isEmpty());
    EXPECT_FALSE(changed.contains(QPoint(320, 60))) << "the bar's middle was painted again";
    EXPECT_LE(largestDifference(renderer.image(), renderToImage(build(), size, 2)), 2);
}
