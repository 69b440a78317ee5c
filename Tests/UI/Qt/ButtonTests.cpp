/*
 * Presses and releases controls in a scene and checks what the user would see and what the actions
 * do. Pointer calls go straight to the `Scene`; an `Inspector` on the same scene finds nodes,
 * frames and decorations, while `drawn` paints the current presentation so that single pixels can
 * be compared before, during and after a press. The last test uses the file's static variables
 * instead, since its action must report from inside a tree that is being replaced under it.
 */
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>
#include <set>

using namespace harbex;
using namespace harbex::ui;

namespace buttontests {

// The scene as a host shows it, the pressed button included, over white at scale 1.
QImage drawn(Scene& scene) {
    QImage image(int(scene.size().width), int(scene.size().height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The pressed key and the time come from the scene at this moment, so a picture has to be
    // drawn anew after each pointer event.
    paint(painter, scene.presentation(), PaintState{scene.pressedKey(), scene.time()});
    painter.end();
    return image;
}

QColor at(const QImage& image, Point p) { return image.pixelColor(int(p.x), int(p.y)); }

TEST(Buttons, AViewsOwnStyleShowsItsPressedLookWhileHeld) {
    int taps = 0;
    // The body receives the label and the pressed state and returns the whole look. The two test
    // ids show which branch built the current tree, independently of the colours.
    const ButtonStyleBody pill = [](const ButtonStyleConfiguration& c) {
        return c.label.padding(12)
            .background(Capsule().fill(c.isPressed ? Color(0, 0, 1) : Color(1, 0, 0)))
            .scaleEffect(c.isPressed ? 0.9 : 1)
            .testId(c.isPressed ? "pressed" : "at rest");
    };
    Scene scene(
        [&] {
            return VStack({Button(
                               "Go", [&] { ++taps; }, pill)
                               .testId("go")});
        },
        {200, 100});
    Inspector inspector(scene);
    const Rect button = inspector.frame(inspector.get(TestId{"go"}));
    // The 12 points of padding leave room above the label. Pressing scales by 0.9 about the
    // centre, which lowers the top edge by 5% of the height, so 3 points down is still on the
    // capsule for heights below 60.
    const Point backing{button.midX(), button.minY() + 3}; // on the capsule, above the label
    EXPECT_EQ(at(drawn(scene), backing), QColor(255, 0, 0));
    EXPECT_FALSE(inspector.find(TestId{"pressed"}));

    // Pressed on its label: the button is what is pressed.
    scene.pointerDown(inspector.frame(inspector.get("Go")).center());
    // The hit lands on the label inside the button, yet the key must be the button's own.
    EXPECT_EQ(scene.pressedKey(), inspector.get(TestId{"go"}).key);
    EXPECT_TRUE(inspector.find(TestId{"pressed"}));
    EXPECT_EQ(at(drawn(scene), backing), QColor(0, 0, 255));
    EXPECT_EQ(inspector.frame(inspector.get(TestId{"go"})), button) << "the pressed look takes no other place";
    // The scale belongs to the node's decoration and is applied when drawing, which is why the
    // layout frame above stayed the same.
    EXPECT_DOUBLE_EQ(inspector.node(inspector.get(TestId{"pressed"})).node->decoration.scale, 0.9);

    // The whole button takes the release, so ending on its padding still counts as a tap.
    scene.pointerUp({button.minX() + 4, button.midY()}); // released on the button, off the label
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(at(drawn(scene), backing), QColor(255, 0, 0));

    // Dragged off before release: back at rest, no tap.
    scene.pointerDown(button.center());
    EXPECT_EQ(at(drawn(scene), backing), QColor(0, 0, 255));
    // 30 points past the right edge: leaving the button cancels the tap but must still restore the
    // resting look.
    scene.pointerUp({button.maxX() + 30, button.midY()});
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(inspector.find(TestId{"at rest"}));
    EXPECT_EQ(at(drawn(scene), backing), QColor(255, 0, 0));
}

TEST(Buttons, AnAnimationInTheStyleAnimatesThePress) {
    const ButtonStyleBody shrinking = [](const ButtonStyleConfiguration& c) {
        // The animation is tied to the string, which changes with the pressed state, so both press
        // and release start one.
        return c.label.padding(8)
            .scaleEffect(c.isPressed ? 0.8 : 1)
            .animation(Animation::linear(0.2), c.isPressed ? "down" : "up")
            .testId("look");
    };
    Scene scene(
        [&] {
            return VStack({Button(
                "Hold", [] {}, shrinking)});
        },
        {200, 100});
    Inspector inspector(scene);
    scene.pointerDown(inspector.frame(inspector.get("Hold")).center());
    // Half of the 0.2 seconds has passed, so the scale is halfway from 1 to 0.8: 0.9.
    inspector.advance(0.1);
    EXPECT_NEAR(inspector.node(inspector.get(TestId{"look"})).node->decoration.scale, 0.9, 1e-6);
    // 0.25 seconds in all, past the end: the scale stays at 0.8 and does not run on.
    inspector.advance(0.15);
    EXPECT_NEAR(inspector.node(inspector.get(TestId{"look"})).node->decoration.scale, 0.8, 1e-6);
}

TEST(Buttons, BuiltInStylesLookPressedWhenHeldOnTheirLabel) {
    struct Case {
        const char* name;
        View label;
        ButtonStyle style;
        // The bordered styles are probed at the left of the label, on their backing. The plain one
        // has no backing to probe, so its point is the middle of the 40 × 20 label itself.
        Point probe; // from the button's top leading corner
    };
    const std::vector<Case> cases = {
        {"bordered", Text("Save"), ButtonStyle::bordered, {4, 12}},
        {"prominent", Text("Save"), ButtonStyle::borderedProminent, {4, 12}},
        {"plain", Rectangle().fill(Color::black).frame(40, 20), ButtonStyle::plain, {20, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int taps = 0;
        Scene scene(
            [&] {
                return VStack({Button(
                                   c.label, [&] { ++taps; }, c.style)
                                   .testId("button")});
            },
            {200, 100});
        Inspector inspector(scene);
        const Rect button = inspector.frame(inspector.get(TestId{"button"}));
        const Point probe{button.minX() + c.probe.x, button.minY() + c.probe.y};
        // Colours are compared with the resting look and not with fixed values, so a style may
        // change its shade as long as the press moves it the right way.
        const QColor atRest = at(drawn(scene), probe);
        scene.pointerDown(button.center()); // on the label
        const QColor held = at(drawn(scene), probe);
        EXPECT_NE(held, atRest);
        if (c.style == ButtonStyle::plain) {
            // The label is black on white, so fading it makes the pixel lighter.
            EXPECT_GT(held.lightness(), atRest.lightness()) << "a plain button's label fades while held";
        } else {
            EXPECT_LT(held.lightness(), atRest.lightness()) << "a bordered button's backing darkens while held";
        }
        scene.pointerUp(button.center());
        EXPECT_EQ(taps, 1);
        EXPECT_EQ(at(drawn(scene), probe), atRest);
    }
}

// A control's action that lets the application's events run (as a modal
// panel's own event loop does) may see the tree built again and its node
// freed; what the action captured stays alive until it returns. (After the
// rebuild the action reads only these statics: its own captures may be gone.)
Scene* rebuilt = nullptr;
// Neither the counter nor the set of freed numbers is reset between cases. Numbers are thus not
// reused, and a capture freed in an earlier case cannot be mistaken for the current one.
int capturesMade = 0;
std::set<int> capturesFreed;
// Empty until an action has run to its end, which keeps "did not run" apart from "ran and lost its
// capture".
std::optional<bool> capturesOutlivedRebuild;
struct Capture {
    int number = ++capturesMade;
    ~Capture() { capturesFreed.insert(number); }
};

TEST(Buttons, WhatAnActionCapturedOutlivesTheTreeBuiltAgainWhileItRuns) {
    struct Case {
        const char* name;
        std::function<View(std::function<void()>)> control;
    };
    const std::vector<Case> cases = {
        {"button", [](std::function<void()> act) { return Button("Go", act); }},
        {"toggle", [](std::function<void()> act) { return Toggle("Go", false, [act](bool) { act(); }); }},
        {"tap", [](std::function<void()> act) { return Text("Go").onTap(act); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capturesOutlivedRebuild.reset();
        Scene scene(
            [&] {
                // Each build makes a new `Capture`. The local pointer goes away when the build
                // returns, leaving the closures as the owners, so its destructor tells when the
                // last of them was freed.
                auto capture = std::make_shared<Capture>(); // alive only as long as the closure holding it
                return VStack({c.control([capture] {
                                    // Copied to the stack first, because `capture` itself may not
                                    // be read after the rebuild.
                                    const int mine = capture->number;
                                    // The second round also replaces the tree made by the first,
                                    // so keeping just the previous tree alive would not be enough
                                    // to pass.
                                    for (int i = 0; i < 2; ++i) { // built again meanwhile
                                        rebuilt->invalidate();
                                        rebuilt->update();
                                    }
                                    capturesOutlivedRebuild = !capturesFreed.contains(mine);
                                }).testId("control")});
            },
            {200, 100});
        rebuilt = &scene;
        Inspector inspector(scene);
        const Point middle = inspector.frame(inspector.get(TestId{"control"})).center();
        scene.pointerDown(middle);
        scene.pointerUp(middle);
        // An ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(capturesOutlivedRebuild) << "the action ran";
        EXPECT_TRUE(*capturesOutlivedRebuild) << "its capture was freed while it ran";
        // The scene ends with this iteration, so the pointer must not outlast it.
        rebuilt = nullptr;
    }
}

} // namespace buttontests
