/*
 * Follows drags from source to target at three levels: inside a scene, from outside through the
 * `Inspector`, and as Qt events on a `Host` widget. `DropBench` supplies the common scene and
 * writes each delegate call into a list of strings, so most tests compare that log with the
 * expected one, together with the proposed operations. Others check the drag preview, the drag
 * gesture's coordinates, and the conversion between payloads and `QMimeData` that connects the
 * scene to other programs. Locations in the log are relative to the target, while pointer
 * positions are in scene or widget coordinates.
 */
#include "UI/Qt/DragData.h"
#include "UI/Qt/Host.h"
#include "UI/Qt/Inspector.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWindow>

#include <gtest/gtest.h>
#include <memory>

using namespace harbex;
using namespace harbex::ui;

namespace dragdroptests {

constexpr const char* tileType = "local.harbex.tile";
// The flags are combined through their integer values, and the result carries both bits.
constexpr KeyModifier commandOption = KeyModifier(unsigned(KeyModifier::command) | unsigned(KeyModifier::option));

// Puts "+" between items: {"x", "y"} gives "x+y", and an empty list gives an empty string.
std::string join(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : "+") + item;
    return out;
}

// Cuts coordinates to whole numbers, which keeps the logged strings free of decimals.
std::string at(Point p) { return std::to_string(int(p.x)) + "," + std::to_string(int(p.y)); }

// A source tile (0…50), a target with a full drop delegate (50…150) and a plain tile (150…200), 50 high.
// The target copies on its left part, moves in the middle and forbids its last 20 points unless
// Command and Option are held.
struct DropBench {
    // The log fills up over the life of the bench. The target's closures hold `this`, so a bench
    // must stay in place and outlive the scene built from it; the tests declare it first for that
    // reason.
    std::vector<std::string> events;

    DropOperation proposal(const DropInfo& info) const {
        // The x is the target's own, 50 less than the scene's: scene 140 is 90 here and falls in
        // the forbidden strip. Comparing the masked bits with the full pair demands both keys,
        // where a test for non-zero would accept either one.
        if (info.location.x >= 80)
            return (unsigned(info.modifiers) & unsigned(commandOption)) == unsigned(commandOption)
                       ? DropOperation::copy
                       : DropOperation::forbidden;
        // Below 40 is copy, and from 40 up to 80 is move.
        return info.location.x < 40 ? DropOperation::copy : DropOperation::move;
    }

    View body() {
        DropTarget target{{tileType, "public.file-url"},
                          [this](const DropInfo& info) {
                              // The suffix records whether the drag began in this scene, as the
                              // source tile's does, or came from another place.
                              events.push_back("drop " + join(info.payload.items) + " at " + at(info.location) +
                                               (info.fromScene ? " inside" : " outside"));
                              return true;
                          },
                          {}};
        target.entered = [this](const DropInfo& info) { events.push_back("enter " + at(info.location)); };
        // The returned operation is what the scene proposes for this location, so it is asked
        // again as the pointer moves.
        target.updated = [this](const DropInfo& info) {
            events.push_back("update " + at(info.location));
            return proposal(info);
        };
        target.exited = [this](const DropInfo&) { events.push_back("exit"); };
        return HStack(0, {
                             Rectangle()
                                 .frame(50, 50)
                                 .onDrag(
                                     [] {
                                         return DragPayload{tileType, {"/Applications/A.app", "folder:B"}};
                                     },
                                     Circle().fill(Color::blue).frame(20, 20))
                                 .testId("source"),
                             Rectangle().frame(100, 50).onDrop(target).testId("target"),
                             Rectangle().frame(50, 50).testId("other"),
                         });
    }
};

TEST(DragAndDrop, DelegateHearsEntryUpdatesExitAndTheDropWithItsOperation) {
    struct Case {
        const char* name;
        std::vector<Point> path; // scene points after the press on the source; released at the last
        KeyModifier modifiers;
        std::vector<std::string> events;
        // What the scene still reports after the release, with no value when the last point was
        // not over the target.
        std::optional<DropOperation> lastProposal;
    };
    // Scene x minus 50 gives the logged x, so 60 is logged as 10 and 110 as 60. Entering calls
    // both `entered` and `updated` for the same point. Releasing over the target asks `updated`
    // once more before the drop, which is why the last update appears twice, even where the drop
    // is then forbidden.
    const std::vector<Case> cases = {
        {"passes over and leaves",
         {{60, 25}, {110, 25}, {175, 25}},
         KeyModifier::none,
         {"enter 10,25", "update 10,25", "update 60,25", "exit"},
         std::nullopt},
        {"drops with copy",
         {{60, 25}, {70, 20}},
         KeyModifier::none,
         {"enter 10,25", "update 10,25", "update 20,20", "update 20,20",
          "drop /Applications/A.app+folder:B at 20,20 inside"},
         DropOperation::copy},
        {"drops with move",
         {{60, 25}, {110, 30}},
         KeyModifier::none,
         {"enter 10,25", "update 10,25", "update 60,30", "update 60,30",
          "drop /Applications/A.app+folder:B at 60,30 inside"},
         DropOperation::move},
        {"a forbidden drop does not perform",
         {{60, 25}, {140, 25}},
         KeyModifier::none,
         {"enter 10,25", "update 10,25", "update 90,25", "update 90,25"},
         DropOperation::forbidden},
        {"command and option turn forbidden into copy",
         {{60, 25}, {140, 25}},
         commandOption,
         {"enter 10,25", "update 10,25", "update 90,25", "update 90,25",
          "drop /Applications/A.app+folder:B at 90,25 inside"},
         DropOperation::copy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case, so no events carry over from the one before.
        DropBench bench;
        Inspector inspector(bench.body(), {200, 50});
        inspector.setModifiers(c.modifiers);
        inspector.dragAlong(inspector.get(TestId{"source"}), c.path);
        EXPECT_EQ(bench.events, c.events);
        EXPECT_EQ(inspector.scene().dropOperation(), c.lastProposal);
        // The drag itself is gone after the release, while the last proposal above can still be
        // read.
        EXPECT_FALSE(inspector.scene().activeDrag().has_value());
    }
}

TEST(DragAndDrop, DragFromOutsideProposesAnOperationAtEachLocation) {
    DropBench bench;
    Inspector inspector(bench.body(), {200, 50});
    const DragPayload files{"public.file-url", {"/tmp/a.txt", "/tmp/b.txt"}};
    // One answer for each point: 25 lies on the source tile and 175 on the plain one, so neither
    // has a proposal. Between them 60, 100 and 140 become 10, 50 and 90 in the target: copy, move
    // and forbidden.
    const auto proposals = inspector.dragFromOutside(files, {{25, 25}, {60, 25}, {100, 25}, {140, 25}, {175, 25}});
    EXPECT_EQ(proposals,
              (std::vector<std::optional<DropOperation>>{std::nullopt, DropOperation::copy, DropOperation::move,
                                                         DropOperation::forbidden, std::nullopt}));
    EXPECT_EQ(bench.events,
              (std::vector<std::string>{"enter 10,25", "update 10,25", "update 50,25", "update 90,25", "exit"}));
    // A type the target does not take is never offered to it.
    EXPECT_EQ(inspector.dragFromOutside(DragPayload{"public.plain-text", {"hi"}}, {{100, 25}}).front(), std::nullopt);
    // The drop lands at the target's middle, 50,25 of its 100 × 50, where the proposal is move and
    // so the drop is allowed.
    EXPECT_TRUE(inspector.dropFromOutside(inspector.get(TestId{"target"}), files));
    EXPECT_EQ(bench.events.back(), "drop /tmp/a.txt+/tmp/b.txt at 50,25 outside");
}

TEST(DragAndDrop, ValidateRefusesBeforeTheDelegateHearsAnything) {
    std::vector<std::string> events;
    DropTarget target{{"public.file-url"}, [&](const DropInfo&) {
                          events.push_back("drop");
                          return true;
                      }};
    // Accepts exactly one item. With two, the drop reports failure and neither `entered` nor the
    // perform closure runs.
    target.validate = [](const DropInfo& info) { return info.payload.items.size() == 1; };
    target.entered = [&](const DropInfo&) { events.push_back("enter"); };
    Inspector inspector(Rectangle().frame(100, 50).onDrop(target).testId("t"), {100, 50});
    EXPECT_FALSE(inspector.dropFromOutside(inspector.get(TestId{"t"}), DragPayload{"public.file-url", {"/a", "/b"}}));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(inspector.dropFromOutside(inspector.get(TestId{"t"}), DragPayload{"public.file-url", {"/a"}}));
    // No update is logged between the two, since this target sets no `updated` closure. It can
    // still be dropped on without one.
    EXPECT_EQ(events, (std::vector<std::string>{"enter", "drop"}));
}

TEST(DragAndDrop, ThePreviewFollowsThePointerWhileTheDragLasts) {
    DropBench bench;
    Inspector inspector(bench.body(), {200, 50});
    Scene& scene = inspector.scene();
    scene.pointerDown({25, 25});
    scene.pointerMoved({27, 25}); // under the drag threshold: nothing yet
    EXPECT_FALSE(scene.activeDrag().has_value());
    // 65 points from the press, well past the threshold, so the drag exists from here on.
    scene.pointerMoved({90, 30});
    ASSERT_TRUE(scene.activeDrag().has_value());
    // The size comes from the 20 × 20 circle given to `onDrag`, not from the 50 × 50 tile being
    // dragged.
    EXPECT_EQ(scene.activeDrag()->previewSize, (Size{20, 20}));
    EXPECT_EQ(scene.activeDrag()->location, (Point{90, 30}));
    EXPECT_EQ(scene.activeDrag()->payload.items.size(), 2u);
    scene.pointerMoved({120, 10});
    // The location is the pointer's place in the scene, not a distance from the press.
    EXPECT_EQ(scene.activeDrag()->location, (Point{120, 10}));
    scene.pointerUp({120, 10});
    EXPECT_FALSE(scene.activeDrag().has_value());
}

TEST(DragAndDrop, DragGestureReportsStartChangesAndEndInLocalAndSceneCoordinates) {
    std::vector<std::string> phases;
    std::vector<DragGestureValue> values;
    int taps = 0;
    // The first rectangle pushes the bar 40 points to the right, so scene and local x differ: the
    // press at scene 50 is local 10. Mixing up the two systems would show in the values below.
    Inspector inspector(HStack(0, {Rectangle().frame(40, 40),
                                   Rectangle()
                                       .frame(100, 40)
                                       .onTap([&] { ++taps; })
                                       .onDragGesture([&](const DragGestureValue& v) { values.push_back(v); }, 10)
                                       .testId("bar")}),
                        {140, 40});
    Scene& scene = inspector.scene();
    scene.pointerDown({50, 20});
    scene.pointerMoved({55, 20}); // within the gesture's 10 points
    EXPECT_TRUE(values.empty());
    // sqrt(15² + 2²) is about 15.1 points from the press, beyond the 10 required, so this move
    // begins the gesture.
    scene.pointerMoved({65, 22});
    scene.pointerMoved({90, 30});
    scene.pointerUp({95, 30});
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0].phase, DragGestureValue::Phase::began);
    // The start is where the pointer went down, not where the distance was passed.
    EXPECT_EQ(values[0].startLocation, (Point{10, 20}));
    EXPECT_EQ(values[0].location, (Point{25, 22}));
    EXPECT_EQ(values[0].sceneStartLocation, (Point{50, 20}));
    EXPECT_EQ(values[1].phase, DragGestureValue::Phase::changed);
    // Counted from the press: 90 - 50 = 40 across and 30 - 20 = 10 down.
    EXPECT_EQ(values[1].translation(), (Point{40, 10}));
    EXPECT_EQ(values[2].phase, DragGestureValue::Phase::ended);
    // The end carries the release point, although no move was reported there before.
    EXPECT_EQ(values[2].sceneLocation, (Point{95, 30}));
    EXPECT_EQ(taps, 0); // a gesture is not also a tap
}

TEST(DragAndDrop, MimeDataCarriesEveryItemOfAPrivateType) {
    struct Case {
        DragPayload payload;
        DragPayload readBack;
    };
    // Payloads come back as they went in, except plain text: its two items are joined by a line
    // break and return as one, because text has no item borders.
    const std::vector<Case> cases = {
        {{tileType, {"/Applications/A.app", "folder:B", "widget:C"}},
         {tileType, {"/Applications/A.app", "folder:B", "widget:C"}}},
        {{"public.file-url", {"/tmp/a b.txt", "/tmp/c.txt"}}, {"public.file-url", {"/tmp/a b.txt", "/tmp/c.txt"}}},
        // A name that is no UTF-8 (Latin-1 "é", a stray byte) keeps its bytes, and "%" stays a "%".
        {{"public.file-url", {"/tmp/caf\xE9 \xFF", "/tmp/100%.txt", "/tmp/caf\xC3\xA9"}},
         {"public.file-url", {"/tmp/caf\xE9 \xFF", "/tmp/100%.txt", "/tmp/caf\xC3\xA9"}}},
        {{"public.plain-text", {"one", "two"}}, {"public.plain-text", {"one\ntwo"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload.type);
        // The result of `mimeDataOf` is owned by the caller, so it is held in a smart pointer for
        // the length of the case.
        std::unique_ptr<QMimeData> mime(mimeDataOf(c.payload));
        const auto back = payloadOf(mime.get());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->type, c.readBack.type);
        EXPECT_EQ(back->items, c.readBack.items);
    }
    // As a file manager offers one: percent-encoded bytes in the list of URLs.
    QMimeData offered;
    // %E9 has to become the single byte E9, which is not valid UTF-8 by itself, so decoding
    // through a Unicode string would lose it. The second line checks that the host name
    // "localhost" is dropped and that %20 becomes a space.
    offered.setData(QStringLiteral("text/uri-list"), "file:///tmp/caf%E9\r\nfile://localhost/tmp/x%20y\r\n");
    const auto dropped = payloadOf(&offered);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->items, (std::vector<std::string>{"/tmp/caf\xE9", "/tmp/x y"}));

    // Other programs see our items as lines of text.
    std::unique_ptr<QMimeData> mime(mimeDataOf({tileType, {"a", "b"}}));
    EXPECT_EQ(mime->text(), QStringLiteral("a\nb"));
}

TEST(DragAndDrop, HostTurnsQtDragEventsIntoDelegateCallsAndDropActions) {
    DropBench bench;
    // The closure refers to the bench, which is declared before the host and so outlives it.
    Host host([&] { return bench.body(); });
    host.resize(200, 50);
    host.scene().setSize({200, 50}); // a widget never shown gets no resize event
    host.scene().update();
    // Qt's drag events keep only a pointer to the data, so it has to live until the last event has
    // been sent.
    std::unique_ptr<QMimeData> mime(mimeDataOf({tileType, {"x", "y"}}));

    struct Step {
        QPoint at;
        Qt::KeyboardModifiers modifiers;
        bool accepted;
        Qt::DropAction action;
    };
    // Less the target's offset of 50, the points are 20, 60, 90 and 90: copy, move, forbidden, and
    // copy again at the same place once both modifiers are held.
    const std::vector<Step> steps = {
        {{70, 25}, Qt::NoModifier, true, Qt::CopyAction},
        {{110, 25}, Qt::NoModifier, true, Qt::MoveAction},
        {{140, 25}, Qt::NoModifier, false, Qt::IgnoreAction},
        {{140, 25}, Qt::ControlModifier | Qt::AltModifier, true, Qt::CopyAction}, // Control is our Command
    };
    // At 25 the pointer is over the source tile, where no target listens, and the event must be
    // accepted all the same.
    QDragEnterEvent enter(QPoint(25, 25), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&host, &enter);
    EXPECT_TRUE(enter.isAccepted()); // entering the window is accepted so that moves keep coming
    for (const Step& step : steps) {
        SCOPED_TRACE(step.at.x());
        QDragMoveEvent move(step.at, Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, step.modifiers);
        QApplication::sendEvent(&host, &move);
        EXPECT_EQ(move.isAccepted(), step.accepted);
        // A refused move has no meaningful action, so the table's `Qt::IgnoreAction` is not
        // compared.
        if (step.accepted) {
            EXPECT_EQ(move.dropAction(), step.action);
        }
    }
    // The last move proposed copy, with modifiers held. This drop has none and lies at 50 in the
    // target, so the expected move shows that the operation is worked out again for the drop
    // itself.
    QDropEvent drop(QPointF(100, 25), Qt::CopyAction | Qt::MoveAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&host, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(drop.dropAction(), Qt::MoveAction);
    // The enter event at 25 left no trace in the log. The first entry comes from the first move,
    // 70 - 50 = 20.
    EXPECT_EQ(bench.events.front(), "enter 20,25");
    // The data has the tile's own type, yet it counts as coming from outside because no drag was
    // begun in this scene.
    EXPECT_EQ(bench.events.back(), "drop x+y at 50,25 outside");
}

// A file dragged out of the window is offered to other programs to copy or
// link, never to move away from its folder, and carries the picture its view
// gave under the pointer.
TEST(DragAndDrop, AFileDraggedOutOfTheWindowOffersCopyOrLinkWithItsPicture) {
    // The preview stacks a red bar and a symbol, each 24 × 12, so the upper and lower halves of
    // the picture can be checked apart.
    Host host([] {
        return Rectangle()
            .fill(Color(0.8, 0.8, 0.8))
            .frame(100, 50)
            .onDrag(
                [] {
                    return DragPayload{"public.file-url", {"/tmp/report.txt"}};
                },
                VStack(0,
                       {Rectangle().fill(Color(1, 0, 0)).frame(24, 12),
                        Symbol("doc").symbolSize(12, Weight::light).foregroundStyle(Style::secondary).frame(24, 12)}));
    });
    host.resize(100, 50);
    host.show();
    host.scene().setSize({100, 50});
    host.scene().update();
    QWindow* window = host.windowHandle();
    // Showing the widget gives it a native window; the test stops here if there is none.
    ASSERT_NE(window, nullptr);
    // Pressed on the file and carried out past the window's edge with the button held.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 25), host.mapToGlobal(QPointF(20, 25)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&host, &press);
    // The first two points are still inside the 100-point width, and the last is 40 points beyond
    // it. The button stays held throughout.
    for (const QPointF at : {QPointF(40, 25), QPointF(90, 25), QPointF(140, 25)}) {
        QMouseEvent move(QEvent::MouseMove, at, host.mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&host, &move);
    }
    // The `QDrag` is found as a child object of the host, and exactly one may exist, however many
    // moves were sent.
    const auto drags = host.findChildren<QDrag*>();
    ASSERT_EQ(drags.size(), 1u) << "the drag went on outside the window";
    const QDrag& drag = *drags.front();
    EXPECT_EQ(drag.supportedActions(), Qt::CopyAction | Qt::LinkAction);
    EXPECT_EQ(drag.defaultAction(), Qt::CopyAction);
    ASSERT_NE(drag.mimeData(), nullptr);
    EXPECT_EQ(drag.mimeData()->urls(), QList<QUrl>{QUrl::fromLocalFile("/tmp/report.txt")});
    const QImage image = drag.pixmap().toImage();
    ASSERT_FALSE(image.isNull());
    // A quarter of the way down is the middle of the red upper half. Using fractions of the image
    // size keeps the probe right whatever pixel scale the picture was made at.
    EXPECT_EQ(image.pixelColor(image.width() / 2, image.height() / 4), QColor(255, 0, 0)) << "its own picture";
    // Counts the pixels in the lower half that are not fully transparent. The symbol's exact shape
    // and colour do not matter; a single visible pixel is enough.
    int drawn = 0;
    for (int y = image.height() / 2; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            drawn += image.pixelColor(x, y).alpha() > 0;
    EXPECT_GT(drawn, 0) << "the symbol in a secondary style is drawn too";
}

} // namespace dragdroptests
