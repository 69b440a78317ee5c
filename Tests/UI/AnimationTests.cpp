/*
 * Checks how a scene moves from one layout to the next, on a clock that the tests advance by hand.
 * A body closure reads plain local variables, so a test changes them and calls invalidate itself,
 * within withAnimation when the change should carry a transaction. Advancing then moves the time,
 * and the test reads the presented tree through an Inspector or paints it into an image. The
 * layout already holds the end state while the presentation is still on its way there. Many cases
 * use a linear animation of one second, so the value expected after half a second is the plain
 * midpoint.
 */
#include "UI/Qt/Inspector.h"
#include "UI/Qt/PresentedRestore.h"
#include "UI/Qt/Render.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace harbex;
using namespace harbex::ui;

// Each curve must start at exactly 0, end at exactly 1 and not run backwards between. The samples
// are 0.05 apart, and each is compared with the one before.
TEST(Animation, CurvesRunFromZeroToOne) {
    for (const Animation& a :
         {Animation::linear(1), Animation::easeIn(1), Animation::easeOut(1), Animation::easeInOut(1)}) {
        EXPECT_DOUBLE_EQ(a.progress(0), 0);
        EXPECT_DOUBLE_EQ(a.progress(1), 1);
        double last = 0;
        for (double t = 0.05; t < 1; t += 0.05) {
            EXPECT_GE(a.progress(t), last);
            last = a.progress(t);
        }
    }
    // A quarter of the way through, ease in lags behind the straight line and ease out is ahead of
    // it; ease in and out crosses it in the middle.
    EXPECT_NEAR(Animation::easeInOut(1).progress(0.5), 0.5, 1e-6);
    EXPECT_LT(Animation::easeIn(1).progress(0.25), 0.25);
    EXPECT_GT(Animation::easeOut(1).progress(0.25), 0.25);
    // The delay is taken off the time first: (0.75 - 0.5) / 1 = 0.25.
    EXPECT_DOUBLE_EQ(Animation::linear(1).delayed(0.5).progress(0.75), 0.25);
}

// The second argument sets the damping: at 0.5 the spring swings past its target, at 1 it comes up
// to it without crossing.
TEST(Animation, SpringsOvershootWhenUnderdampedAndSettle) {
    const Animation bouncy = Animation::spring(0.5, 0.5);
    double peak = 0;
    for (double t = 0; t < bouncy.settleTime(); t += 0.005)
        peak = std::max(peak, bouncy.progress(t));
    EXPECT_GT(peak, 1.05);
    // At the settle time the progress is exactly 1. The sample 0.01 s earlier shows that the final
    // snap is too small to see.
    EXPECT_DOUBLE_EQ(bouncy.progress(bouncy.settleTime()), 1);
    EXPECT_NEAR(bouncy.progress(bouncy.settleTime() - 0.01), 1, 0.01);

    const Animation critical = Animation::spring(0.45, 1);
    // The margin of 1e-9 allows for rounding and not for an overshoot.
    for (double t = 0; t < critical.settleTime(); t += 0.01)
        EXPECT_LE(critical.progress(t), 1 + 1e-9);
    EXPECT_LT(critical.settleTime(), 2);
}

// The row is centred in a scene 200 wide. At first it is 30 wide and the dot starts at 85 + 20 =
// 105; with the wide rectangle it is 110 wide and the dot starts at 45 + 100 = 145. The id gives
// the dot the key /#dot in both layouts, which pairs the two frames.
TEST(Animation, FramesMoveBetweenLayoutsWithTheSameIdentity) {
    double width = 20;
    Scene scene([&] { return HStack(0, {Rectangle().frame(width, 10), Circle().frame(10, 10).id("dot")}); }, {200, 50});
    Inspector inspector(scene);
    const Rect start = inspector.frame({"/#dot"});

    // The scene is invalidated inside the closure because the transaction's animation is current
    // only there; the update comes after it has ended.
    withAnimation(Animation::spring(0.4, 0.8), [&] {
        width = 100;
        scene.invalidate();
    });
    scene.update();
    // Taken from the layout, which is already at the end, while the inspector still reads the old
    // place from the presentation.
    const Rect end = scene.layout().children[1].frame;
    EXPECT_EQ(inspector.frame({"/#dot"}), start); // nothing moved yet
    inspector.advance(0.1);
    const double midway = inspector.frame({"/#dot"}).minX();
    EXPECT_GT(midway, start.minX());
    EXPECT_TRUE(scene.isAnimating());
    inspector.advance(2);
    EXPECT_FALSE(scene.isAnimating());
    EXPECT_EQ(inspector.frame({"/#dot"}), end);

    // Without an animation the change is immediate.
    width = 20;
    // No update is called here: asking the inspector for a frame is enough to see the rebuilt
    // scene.
    scene.invalidate();
    EXPECT_EQ(inspector.frame({"/#dot"}), start);
}

// The list goes from a, b, c to a, c, d, so one change holds a removal, an insertion and two items
// that stay. ForEach takes the string itself as identity, which tells b and d apart from the ones
// that stay.
TEST(Animation, InsertionsFadeInAndRemovalsEndWithTheNodeGone) {
    std::vector<std::string> items{"a", "b", "c"};
    Scene scene(
        [&] {
            return HStack(4, ForEach(
                                 items, [](const std::string& s) { return s; },
                                 [](const std::string& s) {
                                     return Text(s).transition(Transition::fade().combined(Transition::scaled(0.85)));
                                 }));
        },
        {200, 50});
    Inspector inspector(scene);
    ASSERT_TRUE(inspector.find("b"));

    withAnimation(Animation::easeInOut(0.3), [&] {
        items = {"a", "c", "d"};
        scene.invalidate();
    });
    // Half of the 0.3 s has passed, so the leaving item and the entering one must both be partly
    // visible.
    inspector.advance(0.15);
    ASSERT_TRUE(inspector.find("b")) << "a removed node stays while it fades out";
    const double fading = inspector.opacity(*inspector.find("b"));
    EXPECT_GT(fading, 0);
    EXPECT_LT(fading, 1);
    const double appearing = inspector.opacity(inspector.get("d"));
    EXPECT_GT(appearing, 0);
    EXPECT_LT(appearing, 1);
    // Now 0.35 s in, past the end: the leaving node is dropped, not merely drawn with opacity 0.
    inspector.advance(0.2);
    EXPECT_FALSE(inspector.find("b"));
    EXPECT_DOUBLE_EQ(inspector.opacity(inspector.get("d")), 1);
}

// A leaving node is put back among its old siblings while it fades: one lifted above them
// by its z-index stays above them, though it was placed before them.
TEST(Animation, ALeavingNodeKeepsItsZIndex) {
    // The red square comes first in the list and would lie under the blue one but for its z-index.
    bool shown = true;
    Scene scene(
        [&] {
            std::vector<View> layers;
            if (shown)
                layers.push_back(
                    Rectangle().fill(Color(1, 0, 0)).frame(40, 40).zIndex(1).transition(Transition::fade()));
            layers.push_back(Rectangle().fill(Color(0, 0, 1)).frame(40, 40));
            return ZStack(std::move(layers)).frame(40, 40);
        },
        {40, 40});
    // Paints the presentation over opaque white and samples the centre, where both squares cover
    // the background completely.
    auto drawn = [&] {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        paint(painter, scene.presentation());
        painter.end();
        return image.pixelColor(20, 20);
    };
    EXPECT_EQ(drawn(), QColor(255, 0, 0));
    withAnimation(Animation::linear(1), [&] {
        shown = false;
        scene.invalidate();
    });
    scene.advance(0.25);
    // Beneath the opaque blue square nothing of it would show.
    const QColor fading = drawn();
    // After a quarter of the fade the red square has opacity 0.75, which over blue gives about 191
    // red and 64 blue. Were it put back underneath, red would be 0.
    EXPECT_GT(fading.red(), 20) << "the leaving red square is drawn over the blue one";
    EXPECT_GT(fading.blue(), 20) << "and fades";
}

TEST(Animation, APartAlreadyLeavingStaysAliveWhileItsParentLeavesAfterIt) {
    bool innerShown = true, outerShown = true;
    // Watches the first inner node without keeping it alive, so expired() tells whether the scene
    // still holds it.
    std::weak_ptr<const Node> firstInner;
    Scene scene(
        [&] {
            return VStack({when(outerShown, [&] {
                View inner = Text("inner").transition(Transition::fade());
                // The body runs again on each rebuild and makes a new inner view each time. An
                // empty weak pointer also counts as expired, so the first build stores its node;
                // later builds have innerShown false and cannot replace it.
                if (firstInner.expired() && innerShown)
                    firstInner = inner.pointer();
                return VStack({when(innerShown, [&] { return inner; }), Text("outer")}).transition(Transition::fade());
            })});
        },
        {200, 100});
    Inspector inspector(scene);
    ASSERT_TRUE(inspector.find("inner"));

    // The inner fade runs from 0 to 0.2 s. The outer one starts at 0.1 s and lasts until 1.1 s, so
    // at 0.25 s only the outer fade is still running.
    withAnimation(Animation::linear(0.2), [&] {
        innerShown = false;
        scene.invalidate();
    });
    inspector.advance(0.1);
    withAnimation(Animation::linear(1), [&] {
        outerShown = false;
        scene.invalidate();
    });
    // The inner part's own fade has ended, its parent's has not: the parent still shows
    // the part as it was when it began to leave, so the part's node must still be there.
    inspector.advance(0.15);
    EXPECT_FALSE(firstInner.expired());
    EXPECT_TRUE(inspector.find("inner"));
    EXPECT_TRUE(inspector.find("outer"));
    // At 1.25 s the outer fade has ended too, and with it the last reason to hold the inner node.
    inspector.advance(1);
    EXPECT_FALSE(inspector.find("outer"));
    EXPECT_TRUE(firstInner.expired()) << "nothing keeps the part once its parent is gone";
}

TEST(Animation, AnOffsetTransitionSlidesBothWaysFromTheShiftedPlace) {
    bool first = true;
    Scene scene(
        [&] {
            // Two different ids make this one row leaving and another arriving. With the same
            // identity it would be one text whose content changed, and no transition would run.
            View shown = first ? Text("one").id("one") : Text("two").id("two");
            return VStack({shown.transition(Transition::fade().combined(Transition::offsetBy(0, -6)))})
                .frame(Frame{.width = 100, .height = 40, .alignment = Alignment::top});
        },
        {100, 40});
    Inspector inspector(scene);
    // Just one row is laid out at a time, pinned to the top, so this is the resting place of both.
    const Rect rest = inspector.frame(inspector.get("one"));

    withAnimation(Animation::linear(1), [&] {
        first = false;
        scene.invalidate();
    });
    inspector.advance(0.5);
    // Halfway: the leaving row is 3 points up on its way out, the entering one
    // 3 points above its place on its way down; both half faded.
    EXPECT_NEAR(inspector.frame(inspector.get("one")).minY(), rest.minY() - 3, 1e-6);
    EXPECT_NEAR(inspector.frame(inspector.get("two")).minY(), rest.minY() - 3, 1e-6);
    EXPECT_NEAR(inspector.opacity(inspector.get("one")), 0.5, 1e-6);
    // At 1.5 s the leaving row is gone and the entering one has come down to the same rest
    // position.
    inspector.advance(1);
    EXPECT_FALSE(inspector.find("one"));
    EXPECT_NEAR(inspector.frame(inspector.get("two")).minY(), rest.minY(), 1e-6);
}

// The string given to the modifier decides: a rebuild animates when it differs from that of the
// build before. No withAnimation is used here.
TEST(Animation, AnAnimationModifierAnimatesOnlyWhenItsValueChanges) {
    bool expanded = false;
    int other = 0;
    Scene scene(
        [&] {
            return VStack({Rectangle().frame(expanded ? 100 : 10, 10).testId("box"), Text(std::to_string(other))})
                .animation(Animation::easeInOut(0.5), expanded ? "open" : "closed");
        },
        {200, 100});
    Inspector inspector(scene);
    scene.update();
    expanded = true;
    scene.invalidate();
    inspector.advance(0.25);
    // Halfway through the 0.5 s the box is between its two widths, so the change of the value
    // alone started the animation.
    const double width = inspector.frame(inspector.get(TestId{"box"})).width();
    EXPECT_GT(width, 10);
    EXPECT_LT(width, 100);
    inspector.advance(1);
    // The text changes but the string stays "open", so the box stays at its full width.
    other = 1;
    scene.invalidate();
    inspector.advance(0);
    EXPECT_DOUBLE_EQ(inspector.frame(inspector.get(TestId{"box"})).width(), 100);
}

TEST(Animation, AppearAndDisappearRunOnce) {
    bool shown = true;
    int appeared = 0, disappeared = 0;
    Scene scene(
        [&] {
            return VStack({when(
                shown, [&] { return Text("Hi").onAppear([&] { ++appeared; }).onDisappear([&] { ++disappeared; }); })});
        },
        {100, 100});
    scene.update();
    // The second build gives the text the same identity, so it counts as the same view and does
    // not appear again.
    scene.invalidate();
    scene.update();
    EXPECT_EQ(appeared, 1);
    shown = false;
    scene.invalidate();
    // There is no transaction and no transition, so the view is gone, and told so, in this very
    // update.
    scene.update();
    EXPECT_EQ(disappeared, 1);
}

// A view inside a subtree that fades out says its farewell as the subtree leaves,
// as the subtree's own view does, though only the subtree's ghost is kept; a
// view inside a subtree that was leaving already is not told again.
TEST(Animation, AViewInsideALeavingSubtreeDisappearsWithIt) {
    bool shown = true;
    int appeared = 0, disappeared = 0, outerDisappeared = 0;
    Scene scene(
        [&] {
            return VStack({when(shown, [&] {
                return VStack({Text("inside").onAppear([&] { ++appeared; }).onDisappear([&] { ++disappeared; })})
                    .onDisappear([&] { ++outerDisappeared; })
                    .transition(Transition::fade());
            })});
        },
        {100, 100});
    Inspector inspector(scene);
    scene.update();
    EXPECT_EQ(appeared, 1);
    withAnimation(Animation::linear(1), [&] {
        shown = false;
        scene.invalidate();
    });
    // The subtree is only a quarter faded, yet both views have been told: the call comes when
    // leaving starts, not when the fade ends.
    inspector.advance(0.25);
    EXPECT_EQ(outerDisappeared, 1);
    EXPECT_EQ(disappeared, 1);
    // Ten rebuilds over 2 s run through the rest of the fade and past its end. Neither a rebuild
    // beside the ghost nor the ghost's removal may call again.
    for (int frame = 0; frame < 10; ++frame) {
        scene.invalidate();
        inspector.advance(0.2);
    }
    EXPECT_EQ(outerDisappeared, 1);
    EXPECT_EQ(disappeared, 1);
}

// Outside a transaction there is no current animation. A nested one replaces the outer for its own
// duration and must hand it back even when its closure throws, or later changes would run under
// the wrong animation.
TEST(Animation, TransactionsNestAndComeBackAfterAThrow) {
    EXPECT_FALSE(currentTransactionAnimation());
    withAnimation(Animation::easeIn(0.2), [] {
        // The exception is caught inside the outer closure, so the two lines after it still run
        // within the outer transaction.
        EXPECT_THROW(withAnimation(Animation::spring(0.3, 0.9), [] { throw std::runtime_error("failed edit"); }),
                     std::runtime_error);
        // An assertion and not an expectation, since the next line dereferences the optional.
        ASSERT_TRUE(currentTransactionAnimation());
        EXPECT_EQ(currentTransactionAnimation()->curve, Curve::easeIn);
    });
    EXPECT_FALSE(currentTransactionAnimation());
}

namespace {

// One animatable property: the subject built before (false) and after (true)
// the change, how to read the property off the presented node, and its value
// at either end.
struct PropertyCase {
    // Shown in the trace of a failure, as one loop runs through the whole table.
    const char* name;
    std::function<View(bool)> subject; // carries testId "subject" on the node the reading looks at
    std::function<double(const LayoutNode&)> read;
    double from, to;
};

// The node a presented entry draws with. During an animation its decoration holds the mixed
// values, so the readings below look here and not at the view that was built.
const Node& drawn(const LayoutNode& node) { return *node.node; }

// The opacity a node is drawn with: its own times its ancestors'.
double shownOpacity(Scene& scene, const Element& element) {
    // Held in a std::function because a lambda cannot call itself by name. The opacity gathered
    // from the ancestors goes down as an argument, so siblings do not affect each other.
    std::function<std::optional<double>(const LayoutNode&, double)> search =
        [&](const LayoutNode& node, double above) -> std::optional<double> {
        // Two factors on the same node: the opacity of its decoration and the one kept beside the
        // node in animatedOpacity.
        const double here = above * node.node->decoration.opacity * node.animatedOpacity;
        if (node.key == element.key)
            return here;
        for (const LayoutNode& child : node.children)
            if (auto found = search(child, here))
                return found;
        return std::nullopt;
    };
    // An element that is not in the presentation counts as fully faded.
    return search(scene.presentation(), 1).value_or(0);
}

// Fill colours have their own test: they are read off the shape inside the frame.
std::vector<PropertyCase> propertyCases() {
    // Red and blue run in opposite directions, so reading the blue part alone takes the text
    // colour from 0 to 1. The subject that uses them copies both, because the table outlives this
    // function.
    const Color red(1, 0, 0), blue(0, 0, 1);
    return {
        {"frame width", [](bool b) { return Rectangle().frame(b ? 100 : 20, 10).testId("subject"); },
         [](const LayoutNode& n) { return n.frame.width(); }, 20, 100},
        {"offset", [](bool b) { return Rectangle().frame(10, 10).testId("subject").offset(b ? 80 : 0, b ? -40 : 0); },
         [](const LayoutNode& n) { return n.frame.minX(); }, 0, 80},
        {"scale", [](bool b) { return Rectangle().frame(10, 10).scaleEffect(b ? 3 : 1).testId("subject"); },
         [](const LayoutNode& n) { return drawn(n).decoration.scale; }, 1, 3},
        {"scale, width apart",
         [](bool b) { return Rectangle().frame(10, 10).scaleEffect(b ? 1.6 : 1, b ? 0.4 : 1).testId("subject"); },
         [](const LayoutNode& n) { return drawn(n).decoration.scaleX; }, 1, 1.6},
        {"scale, height apart",
         [](bool b) { return Rectangle().frame(10, 10).scaleEffect(b ? 1.6 : 1, b ? 0.4 : 1).testId("subject"); },
         [](const LayoutNode& n) { return drawn(n).decoration.scaleY; }, 1, 0.4},
        {"rotation", [](bool b) { return Rectangle().frame(10, 10).rotationEffect(b ? 90 : 0).testId("subject"); },
         [](const LayoutNode& n) { return drawn(n).decoration.rotationDegrees; }, 0, 90},
        {"opacity", [](bool b) { return Rectangle().frame(10, 10).opacity(b ? 0.2 : 1).testId("subject"); },
         [](const LayoutNode& n) { return drawn(n).decoration.opacity; }, 1, 0.2},
        {"foreground colour", [=](bool b) { return Text("Hi").foregroundStyle(b ? blue : red).testId("subject"); },
         [](const LayoutNode& n) { return n.environment.foreground.resolved(ColorScheme::light).blueComponent; }, 0, 1},
        {"blur", [](bool b) { return Rectangle().frame(10, 10).blur(b ? 12 : 0).testId("subject"); },
         [](const LayoutNode& n) { return drawn(n).decoration.blurRadius; }, 0, 12},
        {"shadow radius",
         [](bool b) {
             // Radius and offset change together here, and only the radius is read; the next case
             // holds the radius at 4 and moves the offset alone.
             return Rectangle()
                 .frame(10, 10)
                 .shadow({Color::black, b ? 10.0 : 2.0, 0, b ? 8.0 : 0.0})
                 .testId("subject");
         },
         [](const LayoutNode& n) { return drawn(n).decoration.shadow->radius; }, 2, 10},
        {"shadow offset",
         [](bool b) {
             return Rectangle().frame(10, 10).shadow({Color::black, 4, 0, b ? 8.0 : 0.0}).testId("subject");
         },
         [](const LayoutNode& n) { return drawn(n).decoration.shadow->y; }, 0, 8},
        {"shadow colour",
         [](bool b) {
             // The shadow exists at both ends and is merely transparent at first. The last case
             // has none at all before the change.
             return Rectangle().frame(10, 10).shadow({Color::black.opacity(b ? 0.6 : 0), 4, 0, 2}).testId("subject");
         },
         [](const LayoutNode& n) { return drawn(n).decoration.shadow->color.alpha; }, 0, 0.6},
        {"shadow arriving",
         [](bool b) {
             // With no shadow to mix from, the reading takes a missing one as alpha 0, and the new
             // shadow has to grow from there: 0.4 at half of the way to 0.8.
             View v = Rectangle().frame(10, 10);
             return (b ? v.shadow({Color::black.opacity(0.8), 4, 0, 2}) : v).testId("subject");
         },
         [](const LayoutNode& n) { return drawn(n).decoration.shadow ? drawn(n).decoration.shadow->color.alpha : 0; },
         0, 0.8},
    };
}

} // namespace

TEST(AnimatedProperties, HalfwayThroughALinearSecondEveryPropertyIsHalfway) {
    for (const PropertyCase& c : propertyCases()) {
        SCOPED_TRACE(c.name);
        bool after = false;
        // Pinned to the top leading corner, so that frames read as the offsets and sizes they are.
        Scene scene(
            [&] { return ZStack(Alignment::topLeading, {c.subject(after)}).frame(300, 200, Alignment::topLeading); },
            {300, 200});
        Inspector inspector(scene);
        // Looks the subject up anew on each call, so no reference into the presentation is held
        // while the time advances.
        auto value = [&] { return c.read(inspector.node(inspector.get(TestId{"subject"}))); };
        EXPECT_NEAR(value(), c.from, 1e-9);
        withAnimation(Animation::linear(1), [&] {
            after = true;
            scene.invalidate();
        });
        inspector.advance(0.5);
        // The midpoint holds for falling values too: the opacity from 1 to 0.2 reads 0.6 here and
        // 0.4 at three quarters.
        EXPECT_NEAR(value(), (c.from + c.to) / 2, 1e-6);
        inspector.advance(0.25);
        EXPECT_NEAR(value(), c.from + (c.to - c.from) * 0.75, 1e-6);
        // The steps add up to 1.05 s, just past the end, where the values must be the final ones
        // and the scene must stop asking for frames.
        inspector.advance(0.3);
        EXPECT_NEAR(value(), c.to, 1e-9);
        EXPECT_FALSE(scene.isAnimating());
    }
}

TEST(AnimatedProperties, FillColoursMixHalfwayAndAFadeToClearKeepsItsHue) {
    // Two fills and the mix expected half a second into a linear second.
    struct Case {
        Color from, to, halfway;
    };
    // The third case ends in clear. Only the alpha falls, to 0.5, while the orange stays (1, 0.5,
    // 0); mixing in the colour parts of clear as well would tint it on the way.
    for (const Case& c : {Case{Color(1, 0, 0), Color(0, 0, 1), Color(0.5, 0, 0.5)},
                          Case{Color(0, 1, 0, 1), Color(0, 1, 0, 0.5), Color(0, 1, 0, 0.75)},
                          Case{Color(1, 0.5, 0), Color::clear, Color(1, 0.5, 0, 0.5)}}) {
        bool after = false;
        Scene scene([&] { return Circle().fill(after ? c.to : c.from).frame(20, 20).testId("dot"); }, {100, 100});
        Inspector inspector(scene);
        scene.update();
        withAnimation(Animation::linear(1), [&] {
            after = true;
            scene.invalidate();
        });
        inspector.advance(0.5);
        const LayoutNode& frame = inspector.node(inspector.get(TestId{"dot"}));
        // The test id sits on the frame, and the fill belongs to the shape inside it, hence the
        // step down to the first child.
        const Color shown = frame.children.at(0).node->shape->fill->resolved(ColorScheme::light);
        EXPECT_NEAR(shown.redComponent, c.halfway.redComponent, 1e-6) << c.to.hexString();
        EXPECT_NEAR(shown.greenComponent, c.halfway.greenComponent, 1e-6) << c.to.hexString();
        EXPECT_NEAR(shown.blueComponent, c.halfway.blueComponent, 1e-6) << c.to.hexString();
        EXPECT_NEAR(shown.alpha, c.halfway.alpha, 1e-6) << c.to.hexString();
    }
}

TEST(AnimatedProperties, AnUnrelatedRebuildLeavesARunningAnimationAlone) {
    bool wide = false;
    int other = 0;
    Scene scene(
        [&] {
            return VStack({Rectangle().frame(wide ? 100 : 20, 10).testId("bar"), Text(std::to_string(other))});
        },
        {300, 100});
    Inspector inspector(scene);
    scene.update();
    withAnimation(Animation::linear(1), [&] {
        wide = true;
        scene.invalidate();
    });
    inspector.advance(0.25);
    // This rebuild carries no transaction. It must neither end the bar's motion nor start it
    // again: after 0.5 s in all the width is 20 + 80 / 2 = 60.
    other = 1;
    scene.invalidate();
    inspector.advance(0.25);
    EXPECT_NEAR(inspector.frame(inspector.get(TestId{"bar"})).width(), 60, 1e-6);
}

TEST(AnimatedProperties, AViewKeptFromTheLastRebuildMovesWithItsPlaceAndKeepsItsMotion) {
    // The dock hands a rebuild the very view of a tile that did not change: it still
    // slides under a transaction, jumps without one, and an animation running inside
    // it runs on.
    struct Case {
        // The same change of width, made once under a transaction and once without.
        const char* name;
        bool transaction;
        double leftAtHalf; // the kept view's left edge half a second after the change
    };
    // The row is centred in 300. Before the change it is 30 wide and the kept view starts at 135 +
    // 20 = 155; afterwards it is 110 wide and the view starts at 95 + 100 = 195. Sliding puts it
    // at 175 after half a second, jumping at 195 at once.
    for (const Case& c : {Case{"in a transaction it slides", true, 175}, Case{"without one it jumps", false, 195}}) {
        SCOPED_TRACE(c.name);
        double width = 20;
        // Built once outside the body, so each rebuild gets the very same view.
        const View kept = Rectangle().testId("inside").frame(10, 10).testId("kept");
        Scene scene([&] { return HStack(0, {Rectangle().frame(width, 10), kept}); }, {300, 50});
        Inspector inspector(scene);
        EXPECT_DOUBLE_EQ(inspector.frame(inspector.get(TestId{"kept"})).minX(), 155);
        auto change = [&] {
            width = 100;
            scene.invalidate();
        };
        if (c.transaction)
            withAnimation(Animation::linear(1), change);
        else
            change();
        inspector.advance(0.5);
        EXPECT_NEAR(inspector.frame(inspector.get(TestId{"kept"})).minX(), c.leftAtHalf, 1e-6);
        // What is inside it is the same as before, carried along: it does not arrive afresh.
        EXPECT_NEAR(inspector.frame(inspector.get(TestId{"inside"})).minX(), c.leftAtHalf, 1e-6);
        // An opacity below 1 would mean that the inner node had been taken for a newly inserted
        // one.
        EXPECT_DOUBLE_EQ(inspector.opacity(inspector.get(TestId{"inside"})), 1);
    }

    {
        // Kept where it was while a transaction animates what is around it: the walk of the
        // motions goes into it, and nothing inside it leaves or arrives.
        double width = 20;
        // This time the kept view comes first in a row pinned to the top left, so its place is x =
        // 0 whatever the width beside it.
        const View kept = Rectangle().testId("inside").frame(10, 10).testId("kept");
        Scene scene(
            [&] {
                return HStack(0, {kept, Rectangle().frame(width, 10)}).frame(300, 50, Alignment::topLeading);
            },
            {300, 50});
        Inspector inspector(scene);
        for (int rebuild = 0; rebuild < 2; ++rebuild) { // kept from one layout to the next
            scene.invalidate();
            scene.update();
        }
        withAnimation(Animation::linear(1), [&] {
            width = 100;
            scene.invalidate();
        });
        inspector.advance(0.5);
        int insides = 0;
        // Counts through the presentation itself, where a leaving copy would show up as a second
        // "inside". Returning true lets the walk go on into the children.
        visit(scene.presentation(), [&](const LayoutNode& node) {
            if (node.node->testIdentity == "inside") {
                ++insides;
                EXPECT_EQ(node.frame.minX(), 0);
                EXPECT_EQ(node.node->decoration.opacity * node.animatedOpacity, 1);
            }
            return true;
        });
        EXPECT_EQ(insides, 1);
    }

    double width = 20;
    int other = 0;
    // The body makes the view only when this is empty and otherwise hands over the one it has.
    // Emptying it is how the test asks for a new view with the current width.
    std::optional<View> growing;
    Scene scene(
        [&] {
            if (!growing)
                growing =
                    Rectangle().frame(width, 10).animation(Animation::linear(1), std::to_string(width)).testId("grow");
            return VStack({*growing, Text(std::to_string(other))});
        },
        {300, 100});
    Inspector inspector(scene);
    scene.update();
    // Each frame's picture is the frame's own, though the layout keeps the growing view.
    Renderer renderer;
    // Compares two pictures of the same presentation: one from the renderer, which lives on from
    // frame to frame, and one painted from scratch. Anything the renderer carried over from an
    // earlier frame would show as a difference.
    auto drawsAsItIs = [&] {
        const LayoutNode& shown = scene.presentation();
        renderer.render(shown, {300, 100}, 1);
        QImage fresh(renderer.image().size(), renderer.image().format());
        fresh.fill(Qt::transparent);
        QPainter painter(&fresh);
        paint(painter, shown);
        painter.end();
        int worst = 0;
        for (int y = 0; y < fresh.height(); ++y)
            for (int x = 0; x < fresh.width(); ++x)
                worst = std::max(worst, std::abs(qAlpha(fresh.pixel(x, y)) - qAlpha(renderer.image().pixel(x, y))));
        // Alpha alone is compared, and 2 steps of 255 are allowed for rounding at the edges.
        EXPECT_LE(worst, 2);
    };
    drawsAsItIs();
    // A new view starts the animation; the rebuilds after it keep that view.
    width = 100;
    // The new view carries the new width in its animation string as well, so the modifier sees a
    // changed value and starts the motion.
    growing.reset();
    scene.invalidate();
    inspector.advance(0.25);
    drawsAsItIs();
    // Both rebuilds hand over the same view while its animation runs. The times add up to 0.25 + 2
    // * 0.125 = 0.5 s, so the bar must be 60 wide, just as if nothing had been rebuilt.
    for (int rebuild = 1; rebuild <= 2; ++rebuild) {
        other = rebuild;
        scene.invalidate();
        inspector.advance(0.125);
        drawsAsItIs();
    }
    EXPECT_NEAR(inspector.frame(inspector.get(TestId{"grow"})).width(), 60, 1e-6);
    inspector.advance(1);
    EXPECT_NEAR(inspector.frame(inspector.get(TestId{"grow"})).width(), 100, 1e-6);
}

TEST(AnimatedProperties, EachAnimationModifierAnimatesForItsOwnValue) {
    // Four modifiers on one node, as the dock's root view has; the innermost changed one wins.
    struct Case {
        // Each letter names a value to raise; the word "none" raises nothing.
        const char* change;
        double fractionAtHalfASecond;
    };
    // The durations are 1, 2, 4 and 5 s, so half a second is 0.5, 0.25, 0.125 or 0.1 of the way.
    // With "ab" both values change and the inner modifier, for a, decides: 0.5. With "none" no
    // modifier sees a change, so the bar is at its full width at once.
    for (const Case& c : {Case{"a", 0.5}, Case{"b", 0.25}, Case{"c", 0.125}, Case{"d", 0.1}, Case{"ab", 0.5},
                          Case{"cd", 0.125}, Case{"none", 1}}) {
        SCOPED_TRACE(c.change);
        std::map<char, int> values{{'a', 0}, {'b', 0}, {'c', 0}, {'d', 0}};
        double width = 0;
        Scene scene(
            [&] {
                return ZStack({Rectangle().frame(width, 10).testId("bar")})
                    .animation(Animation::linear(1), std::to_string(values['a']))
                    .animation(Animation::linear(2), std::to_string(values['b']))
                    .animation(Animation::linear(4), std::to_string(values['c']))
                    .animation(Animation::linear(5), std::to_string(values['d']));
            },
            {300, 100});
        Inspector inspector(scene);
        scene.update();
        // The width changes in each case; the cases differ only in which modifier, if any, is
        // given a reason to animate it.
        width = 100;
        // The word "none" is kept out of the loop, which would otherwise take its letters for
        // keys.
        for (const char* k = c.change; *k && std::string(c.change) != "none"; ++k)
            ++values[*k];
        scene.invalidate();
        inspector.advance(0.5);
        EXPECT_NEAR(inspector.frame(inspector.get(TestId{"bar"})).width(), 100 * c.fractionAtHalfASecond, 1e-6);
    }
}

// Nothing here uses withAnimation, so the arrival and the departure can take their timing only
// from the modifier on the inserted view itself.
TEST(AnimatedProperties, AnInsertedNodeArrivesAndLeavesUnderItsOwnAnimation) {
    struct Case {
        const char* name;
        std::function<View(View)> wrap;
        double opacityAtHalfASecond;
    };
    // Without an animation the transition has nothing to run on, so the badge is fully there at
    // once: 1. Under padding the animated node is no longer the outermost inserted one and must
    // still be found.
    const std::vector<Case> cases{
        {"own animation",
         [](View v) { return v.transition(Transition::fade()).animation(Animation::linear(1), "badge"); }, 0.5},
        {"own animation under padding",
         [](View v) { return v.transition(Transition::fade()).animation(Animation::linear(1), "badge").padding(4); },
         0.5},
        {"no animation", [](View v) { return v.transition(Transition::fade()); }, 1},
        {"an identity that is a path",
         [](View v) {
             // Keys are themselves written as paths, such as /#dot, so an identity with slashes in
             // it must not be taken for several levels.
             return v.transition(Transition::fade())
                 .animation(Animation::linear(1), "badge")
                 .id("/Applications/Mail.app");
         },
         0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool shown = false;
        Scene scene(
            [&] {
                return HStack({Text("Dock"), when(shown, [&] { return c.wrap(Text("Badge")); })});
            },
            {300, 100});
        Inspector inspector(scene);
        ASSERT_FALSE(inspector.find("Badge"));
        shown = true;
        scene.invalidate(); // outside withAnimation
        inspector.advance(0.5);
        // Multiplies the ancestors' opacity in, because the fade can sit on a node above the text
        // that is looked up.
        EXPECT_NEAR(shownOpacity(scene, inspector.get("Badge")), c.opacityAtHalfASecond, 1e-6);
        inspector.advance(1);
        shown = false;
        scene.invalidate();
        inspector.advance(0.5);
        // The expected opacity also tells the cases apart: below 1 the badge has an animation and
        // is still leaving, at 1 it has none and is gone already.
        if (c.opacityAtHalfASecond < 1) {
            ASSERT_TRUE(inspector.find("Badge")) << "it leaves under its own animation too";
            EXPECT_NEAR(shownOpacity(scene, *inspector.find("Badge")), 0.5, 1e-6);
        } else {
            EXPECT_FALSE(inspector.find("Badge"));
        }
        // At 1.5 s nothing is left in any of the cases, neither the badge nor a running animation.
        inspector.advance(1);
        EXPECT_FALSE(inspector.find("Badge"));
        EXPECT_FALSE(scene.isAnimating());
    }
}

TEST(AnimatedProperties, ReduceMotionJumpsMovementButStillFades) {
    // Each pass turns on one of the two settings and turns the other off, so either one alone has
    // to be enough.
    for (const bool fromScene : {true, false}) {
        SCOPED_TRACE(fromScene ? "scene setting" : "environment modifier");
        bool after = false;
        Scene scene(
            [&] {
                return VStack({Rectangle().frame(after ? 100 : 20, 10).opacity(after ? 0 : 1).testId("bar"),
                               when(after, [] { return Text("New").transition(Transition::scaled(0.5)); })})
                    .reduceMotion(!fromScene);
            },
            {300, 100});
        scene.setReduceMotion(fromScene);
        Inspector inspector(scene);
        scene.update();
        withAnimation(Animation::linear(1), [&] {
            after = true;
            scene.invalidate();
        });
        inspector.advance(0.5);
        const LayoutNode& bar = inspector.node(inspector.get(TestId{"bar"}));
        // The width is movement and is at its end at once, while the opacity of the same node
        // still takes its second and is halfway.
        EXPECT_DOUBLE_EQ(bar.frame.width(), 100);
        EXPECT_NEAR(bar.node->decoration.opacity, 0.5, 1e-6);
        const LayoutNode& arriving = inspector.node(inspector.get("New"));
        // Both factors of the drawn scale are multiplied, so a shrunken start would show whichever
        // of them held it.
        EXPECT_DOUBLE_EQ(arriving.node->decoration.scale * arriving.animatedScale, 1)
            << "a scaled entrance becomes a fade";
        EXPECT_NEAR(inspector.opacity(inspector.get("New")), 0.5, 1e-6);
    }
}

TEST(Keyframes, TracksStepThroughTheirKeyframes) {
    // The track starts at 0 and its keyframes end at 0.2, 0.4, 0.5 and 0.6 s. Each runs from the
    // value before it to its own.
    const KeyframeTrack bounce{
        0, {Keyframe::linear(-20, 0.2), Keyframe::cubic(0, 0.2), Keyframe::linear(-5, 0.1), Keyframe::linear(0, 0.1)}};
    struct Case {
        double at, value;
    };
    // At 0.45 s the third keyframe is halfway from 0 to -5, so -2.5. Times before the start give
    // the initial value, and times after the end give the last one.
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{0.1, -10}, Case{0.2, -20}, Case{0.3, -10}, Case{0.4, 0},
                          Case{0.45, -2.5}, Case{0.5, -5}, Case{0.55, -2.5}, Case{0.6, 0}, Case{5, 0}})
        EXPECT_NEAR(bounce.valueAt(c.at), c.value, 1e-6) << c.at;
    EXPECT_NEAR(bounce.duration(), 0.6, 1e-12);

    // A spring keyframe hands on where it stands; the last one still ends on its value.
    const KeyframeTrack springy{
        1, {Keyframe::spring(1.14, 0.13), Keyframe::spring(0.9, 0.13), Keyframe::spring(1, 0.3, 0.5, 0.7)}};
    // The first spring has 0.13 s to get from 1 to 1.14 and does not quite arrive. The next one
    // has to start from this value and not from 1.14, or there would be a jump.
    const double handedOn = springy.valueAt(0.13);
    EXPECT_GT(handedOn, 1.0);
    EXPECT_LT(handedOn, 1.14);
    EXPECT_NEAR(springy.valueAt(0.13 + 1e-9), handedOn, 1e-6) << "no jump between keyframes";
    // The three durations add up to 0.56 s, where the track gives its last value exactly, whatever
    // the spring had still to go.
    EXPECT_DOUBLE_EQ(springy.valueAt(0.56), 1);
}

TEST(Keyframes, PlayWhenTheTriggerChangesAndStartAgainOnTheNextChange) {
    int drops = 0;
    // Up 20 points in 0.2 s and down again in 0.2 s; the squash swells and returns on the same
    // times.
    const KeyframeTrack hop{0, {Keyframe::linear(-20, 0.2), Keyframe::linear(0, 0.2)}};
    const KeyframeTrack squash{1, {Keyframe::linear(1.2, 0.2), Keyframe::linear(1, 0.2)}};
    Scene scene(
        [&] {
            return ZStack({Rectangle().frame(20, 20).testId("tile").keyframeAnimation(
                std::to_string(drops), {{KeyframeProperty::offsetY, hop}, {KeyframeProperty::scale, squash}})});
        },
        {100, 100});
    Inspector inspector(scene);
    const Rect rest = inspector.frame(inspector.get(TestId{"tile"}));
    inspector.advance(0.1);
    EXPECT_FALSE(scene.isAnimating()) << "nothing plays when the view first appears";

    ++drops;
    // The changed string starts the tracks; no transaction is involved.
    scene.invalidate();
    inspector.advance(0.1);
    EXPECT_TRUE(scene.isAnimating());
    const LayoutNode& tile = inspector.node(inspector.get(TestId{"tile"}));
    // After 0.1 s both tracks are halfway through their first keyframe: 10 points up, scale 1.1.
    // The scale stays in the decoration and does not enter the frame.
    EXPECT_NEAR(tile.frame.minY(), rest.minY() - 10, 1e-6);
    EXPECT_NEAR(tile.node->decoration.scale, 1.1, 1e-6);

    inspector.advance(0.2); // 0.3 s in
    // On the way down now, halfway from -20 back to 0.
    EXPECT_NEAR(inspector.frame(inspector.get(TestId{"tile"})).minY(), rest.minY() - 10, 1e-6);
    ++drops; // a second drop while the first plays starts over
    scene.invalidate();
    inspector.advance(0.2);
    // The second run is 0.2 s old and at its top. Had the first one simply gone on, it would be
    // 0.5 s old and the tile back at rest.
    EXPECT_NEAR(inspector.frame(inspector.get(TestId{"tile"})).minY(), rest.minY() - 20, 1e-6);
    // 0.45 s into the second run, past its 0.4 s.
    inspector.advance(0.25);
    EXPECT_FALSE(scene.isAnimating());
    EXPECT_EQ(inspector.frame(inspector.get(TestId{"tile"})), rest);
    EXPECT_DOUBLE_EQ(inspector.node(inspector.get(TestId{"tile"})).node->decoration.scale, 1);

    scene.setReduceMotion(true);
    ++drops;
    scene.invalidate();
    inspector.advance(0.1);
    EXPECT_EQ(inspector.frame(inspector.get(TestId{"tile"})), rest) << "with reduce motion the tile does not hop";
}

TEST(Timeline, GivesTheDateWhileRunningAndStopsAskingForFramesWhenPaused) {
    // A view that moves for one second after a start date, then rests.
    std::optional<double> start;
    // Counting the builds shows whether the scene works while nothing moves; the dates show what
    // the timeline was given.
    int builds = 0;
    std::vector<double> dates;
    Scene scene(
        [&] {
            ++builds;
            // Decided anew in each build from the frame's date. The first frame at or past the end
            // builds a paused timeline, and that is what ends the requests for frames.
            const bool running = start && currentFrame().date < *start + 1;
            return TimelineView(!running, [&](double now) {
                dates.push_back(now);
                // The clamp keeps the speck at 100 when a frame comes later than the end of the
                // second.
                const double moved = start ? std::clamp(now - *start, 0.0, 1.0) * 100 : 0;
                return Rectangle().frame(10, 10).testId("speck").offset(moved, 0);
            });
        },
        {300, 100});
    // Fixes the date so that the dates below are known numbers.
    scene.setDate(1000);
    Inspector inspector(scene);
    scene.update();
    EXPECT_FALSE(scene.isAnimating()) << "a paused timeline asks for no frames";
    const int idleBuilds = builds;
    inspector.advance(0.5);
    inspector.advance(0.5);
    EXPECT_EQ(builds, idleBuilds) << "nothing rebuilds while nothing moves";

    // Two steps of 0.5 s have been taken since, so this is 1001, and the first frame after it gets
    // 1001.25.
    start = scene.date();
    scene.invalidate();
    scene.update();
    EXPECT_TRUE(scene.isAnimating());
    const double x0 = inspector.frame(inspector.get(TestId{"speck"})).minX();
    inspector.advance(0.25);
    EXPECT_NEAR(dates.back(), 1001.25, 1e-9);
    EXPECT_NEAR(inspector.frame(inspector.get(TestId{"speck"})).minX() - x0, 25, 1e-6);
    inspector.advance(0.25);
    EXPECT_NEAR(inspector.frame(inspector.get(TestId{"speck"})).minX() - x0, 50, 1e-6);
    // The frame lands 1.1 s after the start, beyond the end, so the position is the clamped 100.
    inspector.advance(0.6);
    EXPECT_FALSE(scene.isAnimating()) << "the timeline paused itself once the speck arrived";
    EXPECT_NEAR(inspector.frame(inspector.get(TestId{"speck"})).minX() - x0, 100, 1e-6);
    const int stoppedBuilds = builds;
    inspector.advance(1);
    inspector.advance(1);
    EXPECT_EQ(builds, stoppedBuilds);
}

TEST(AnimatedProperties, AMidAnimationFramePaintsTheMixedLook) {
    bool after = false;
    Scene scene(
        [&] {
            // Colour, width, rotation, shadow and offset change together, so the picture depends
            // on mixing them in the same frame. The text lies 45 points lower, clear of the pixel
            // sampled below.
            return ZStack({
                Rectangle().fill(Color::white),
                RoundedRectangle(8)
                    .fill(after ? Color(0, 0, 1) : Color(1, 0, 0))
                    .frame(after ? 80 : 40, 40)
                    .rotationEffect(after ? 90 : 0)
                    .shadow({Color::black.opacity(after ? 0.5 : 0), after ? 8.0 : 0.0, 0, after ? 6.0 : 0.0})
                    .offset(after ? 40 : -40, 0),
                Text(after ? "After" : "Before").foregroundStyle(after ? Color(0, 0, 1) : Color(1, 0, 0)).offset(0, 45),
            });
        },
        {200, 120});
    scene.update();
    withAnimation(Animation::linear(1), [&] {
        after = true;
        scene.invalidate();
    });
    scene.advance(0.5);
    QImage image(400, 240, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The scene of 200 by 120 points is drawn at twice its size, so pixel 200, 120 is the point
    // 100, 60 in its centre.
    painter.scale(2, 2);
    paint(painter, scene.presentation(), PaintState{{}, scene.time()});
    painter.end();
    // Saves the picture for a look by eye when the variable is set; the result of the test does
    // not depend on it.
    if (const char* path = std::getenv("HARBEX_MID_ANIMATION_PNG"))
        image.save(QString::fromUtf8(path));
    // The tile is halfway across, halfway between red and blue.
    const QColor centre = image.pixelColor(200, 120);
    // Halfway the offset from -40 to 40 is 0, so the tile covers the centre, and its opaque colour
    // is (0.5, 0, 0.5), or about 128 in red and blue.
    EXPECT_NEAR(centre.red(), 128, 3);
    EXPECT_NEAR(centre.blue(), 128, 3);
    EXPECT_LT(centre.green(), 3);
}

TEST(AnimatedProperties, AnInterruptedAnimationStartsFromWhatIsOnScreen) {
    bool faded = false;
    Scene scene(
        [&] {
            return Circle()
                .fill(faded ? Color(0, 0, 1) : Color(1, 0, 0))
                .frame(20, 20)
                .opacity(faded ? 0 : 1)
                .testId("dot");
        },
        {100, 100});
    Inspector inspector(scene);
    scene.update();
    withAnimation(Animation::linear(1), [&] {
        faded = true;
        scene.invalidate();
    });
    inspector.advance(0.5);
    withAnimation(Animation::linear(1), [&] {
        faded = false;
        scene.invalidate();
    });
    // Advancing by nothing gives the frame at the moment of turning back, which must equal the
    // last one before it.
    inspector.advance(0);
    EXPECT_NEAR(inspector.opacity(inspector.get(TestId{"dot"})), 0.5, 1e-6) << "no jump when turned back";
    // Half of the way back from 0.5 to 1 is 0.75. The fill does the same from an even mix: red
    // rises to 0.75 and blue falls to 0.25.
    inspector.advance(0.5);
    EXPECT_NEAR(inspector.opacity(inspector.get(TestId{"dot"})), 0.75, 1e-6);
    const Color fill =
        inspector.node(inspector.get(TestId{"dot"})).children.at(0).node->shape->fill->resolved(ColorScheme::light);
    EXPECT_NEAR(fill.redComponent, 0.75, 1e-6);
    EXPECT_NEAR(fill.blueComponent, 0.25, 1e-6);
}

TEST(Keyframes, AGulpStretchesWidthAndHeightApart) {
    // The bin widens while it flattens, then springs back: two tracks, one per axis.
    int gulps = 0;
    const KeyframeTrack wide{1, {Keyframe::linear(1.3, 0.2), Keyframe::linear(1, 0.2)}};
    const KeyframeTrack flat{1, {Keyframe::linear(0.7, 0.2), Keyframe::linear(1, 0.2)}};
    Scene scene(
        [&] {
            return ZStack({Rectangle()
                               .fill(Color(1, 0, 0))
                               .frame(40, 40)
                               .testId("bin")
                               .keyframeAnimation(std::to_string(gulps), {{KeyframeProperty::scaleX, wide},
                                                                          {KeyframeProperty::scaleY, flat}})});
        },
        {100, 100});
    Inspector inspector(scene);
    scene.update();
    ++gulps;
    scene.invalidate();
    inspector.advance(0.1);
    // Refers into the presentation, so it is read before the time moves on.
    const Decoration& halfway = inspector.node(inspector.get(TestId{"bin"})).node->decoration;
    EXPECT_NEAR(halfway.scaleX, 1.15, 1e-6);
    EXPECT_NEAR(halfway.scaleY, 0.85, 1e-6);
    // The scale common to both axes is a value of its own and stays untouched by the two tracks.
    EXPECT_DOUBLE_EQ(halfway.scale, 1);

    // Drawn stretched about its centre: wider than 40 points, shorter than 40.
    inspector.advance(0.1);
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, scene.presentation(), PaintState{{}, scene.time()});
    painter.end();
    // Alpha is tested as well because pixelColor undoes the premultiplication: a faint edge pixel
    // can still report full red.
    auto red = [&](int x, int y) { return image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).alpha() > 200; };
    // At 0.2 s the bin is at its widest: 40 * 1.3 = 52 wide and 40 * 0.7 = 28 tall. The samples
    // lie one point inside and one outside each edge.
    EXPECT_TRUE(red(50 - 25, 50)) << "26 points wide on each side of the centre";
    EXPECT_FALSE(red(50 - 27, 50));
    EXPECT_TRUE(red(50, 50 - 13)) << "14 points tall on each side";
    EXPECT_FALSE(red(50, 50 - 15));

    inspector.advance(0.25);
    EXPECT_FALSE(scene.isAnimating());
    EXPECT_DOUBLE_EQ(inspector.node(inspector.get(TestId{"bin"})).node->decoration.scaleX, 1);
}

namespace {

// What a presented tree shows of each node, depth first: its key, frame, drawn scale and the
// values its (maybe animated) node draws with.
using ShownNode = std::tuple<std::string, Rect, double, double, double, std::size_t>;
// A parent comes before its children, and the number of children is part of each entry, so trees
// with the same nodes but other nesting give different lists.
void collectShown(const LayoutNode& node, std::vector<ShownNode>& out) {
    out.emplace_back(node.key.str(), node.frame, node.placedScale, node.node->decoration.opacity,
                     node.node->decoration.scale, node.children.size());
    for (const LayoutNode& child : node.children)
        collectShown(child, out);
}
std::vector<ShownNode> shownNodes(const LayoutNode& root) {
    std::vector<ShownNode> out;
    collectShown(root, out);
    return out;
}

} // namespace

// Frames of motions over a layout that stays (a tile moving inside a moving row, a node leaving,
// one fading in) make again only what the last frame changed of the layout: each frame shows what
// a presentation copied afresh from the layout shows.
TEST(Animation, FramesOverAStillLayoutShowWhatAFreshPresentationShows) {
    // Shared by both scenes through the body, so one change of it gives them the same before and
    // after.
    bool moved = false;
    auto body = [&] {
        std::vector<View> rows;
        for (int i = 0; i < 6; ++i)
            rows.push_back(HStack(2, {Text("Row " + std::to_string(i)), Rectangle().frame(10, 10)}));
        // The inner tile grows while the padding moves the row around it, so its frame mixes a
        // motion of its own with that of its parent.
        std::vector<View> tiles{Rectangle().frame(moved ? 30 : 10, 10).id("inner")};
        if (!moved)
            tiles.push_back(Circle().frame(10, 10).id("leaving").transition(Transition::fade()));
        else
            tiles.push_back(Circle().frame(12, 12).id("coming").transition(Transition::scaled(0.5)));
        rows.push_back(HStack(4, std::move(tiles)).padding(moved ? 20 : 0).id("row"));
        return VStack(2, std::move(rows));
    };
    // Both presentations are asked for once before the change, so that each scene has a state to
    // move from.
    Scene framed(body, {300, 300}), fresh(body, {300, 300});
    (void)framed.presentation();
    (void)fresh.presentation();
    moved = true;
    // Each scene needs a transaction of its own, since invalidating one says nothing to the other.
    for (Scene* scene : {&framed, &fresh}) {
        withAnimation(Animation::linear(1), [&] { scene->invalidate(); });
        scene->update();
    }
    // Six steps of 0.15 s end at 0.9 s, before the second is over, so each frame compared is one
    // in motion.
    for (int frame = 1; frame <= 6; ++frame) {
        SCOPED_TRACE(frame);
        framed.advance(0.15);
        fresh.advance(0.15);
        fresh.setNeedsLayout(); // a new layout: what shows of it is copied whole
        EXPECT_EQ(shownNodes(framed.presentation()), shownNodes(fresh.presentation()));
        EXPECT_TRUE(framed.isAnimating());
    }
}

// A copy of a layout changed at a few keys (a moved subtree, a node put among another's
// children, what the nodes above them kept) is the layout again once those keys are restored.
TEST(Animation, ALayoutCopyChangedAtSomeKeysIsTheLayoutAgainOnceThoseAreRestored) {
    const View view = VStack({HStack({Text("a").id("a"), Text("b").id("b")}).id("row"), Text("c").id("c")});
    const LayoutNode laidOut = layout(view, {200, 100});
    const LayoutNode* row = findByKey(laidOut, "/#row");
    // Guards the dereferences below, and makes sure that the row holds just its two texts.
    ASSERT_TRUE(row && row->children.size() == 2);
    // Keys are copied out of the untouched layout, so changing the copy cannot alter them.
    const std::string a = row->children[0].key, rowKey = row->key;
    LayoutNode shown = laidOut;
    LayoutNode& shownRow = shown.children[0];
    shiftFrames(shownRow.children[0], 5, 5);
    // The row now holds three children, two of them with the same key. Restoring the row has to
    // bring the number back to two as well.
    shownRow.children.push_back(shownRow.children[1]); // a leaving node put back among them
    // These three are changed on the root, whose own key is not among the restored ones. They come
    // back only because a restore also puts right the nodes on the way down to its key.
    shown.stamp = 77;
    shown.hitBoundsKnown = true;
    shown.kindsWithin = 0;
    // The inner key comes first and then the row that contains it; after both, nothing of the
    // three kinds of change may remain.
    restoreLaidOut(shown, laidOut, a);
    restoreLaidOut(shown, laidOut, rowKey);
    EXPECT_EQ(shownNodes(shown), shownNodes(laidOut));
    EXPECT_EQ(shown.stamp, laidOut.stamp);
    EXPECT_EQ(shown.hitBoundsKnown, laidOut.hitBoundsKnown);
    EXPECT_EQ(shown.kindsWithin, laidOut.kindsWithin);
}
