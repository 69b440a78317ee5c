#include "Foundation/MainQueue.h"
#include "Support/WaitUntil.h"
#include "UI/Animation.h"
#include "UI/Qt/Host.h"

#include <QCoreApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;
using harbex::testing::waitUntil;

// A window told to take at most so many frames a second draws a glide at that rate, on a
// screen that refreshes twice as often; without the bound, at every refresh.
TEST(HostFrames, AGlideIsDrawnAtTheWindowsBoundedRate) {
    ManualClock clock;
    Host::setFramesFollowMainQueue(true);
    struct RealFramesAgain {
        ~RealFramesAgain() { Host::setFramesFollowMainQueue(false); }
    } realFramesAgain;
    struct Case {
        const char* name;
        double atMost;
        int fewest, most; // frames in one second of a two-second glide, at 60 refreshes a second
    };
    for (const Case& c : {Case{"bounded", 30, 28, 31}, Case{"every refresh", 0, 55, 61}}) {
        SCOPED_TRACE(c.name);
        double along = 0;
        Host host([&] { return Rectangle().fill(Color::blue).frame(10, 10).offset(along, 0).frame(200, 40); });
        host.setFramesPerSecondAtMost(c.atMost);
        host.resize(200, 40);
        host.show();
        ASSERT_TRUE(waitUntil([&] {
            QCoreApplication::processEvents();
            return host.framesPainted() > 0;
        }));
        withAnimation(Animation::linear(2), [&] {
            along = 180;
            host.scene().invalidate();
        });
        const int before = host.framesPainted();
        for (int i = 0; i < 60; ++i) {
            clock.advance(1.0 / 60);
            QCoreApplication::processEvents();
        }
        const int frames = host.framesPainted() - before;
        EXPECT_GE(frames, c.fewest);
        EXPECT_LE(frames, c.most);
    }
}

// The widget's cursor is the one the part under the pointer asks for, also after something
// else set another on the widget (the bar's drag sets its own) or took it off.
TEST(HostCursor, FollowsThePartUnderThePointerAfterAnotherWasSet) {
    Host host([] {
        return HStack(0, {Rectangle().fill(Color::blue).frame(100, 40).cursor(Cursor::pointingHand),
                          Rectangle().fill(Color::red).frame(100, 40)});
    });
    host.resize(200, 40);
    host.scene().setSize({200, 40});
    const auto moveTo = [&](double x) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 20), host.mapToGlobal(QPointF(x, 20)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&host, &move);
    };
    struct Step {
        const char* name;
        std::function<void()> before;
        double x;
        Qt::CursorShape expected;
    };
    const Step steps[] = {
        {"over the hand's part", [] {}, 50, Qt::PointingHandCursor},
        {"moved within it", [] {}, 60, Qt::PointingHandCursor},
        {"another set meanwhile", [&] { host.setCursor(Qt::ClosedHandCursor); }, 70, Qt::PointingHandCursor},
        {"over the plain part", [] {}, 150, Qt::ArrowCursor},
        {"another set over it", [&] { host.setCursor(Qt::SizeVerCursor); }, 160, Qt::ArrowCursor},
        {"taken off over the hand's part", [&] { host.unsetCursor(); }, 40, Qt::PointingHandCursor},
        {"taken off over the plain part", [&] { host.unsetCursor(); }, 140, Qt::ArrowCursor},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        moveTo(step.x);
        EXPECT_EQ(host.cursor().shape(), step.expected);
        EXPECT_TRUE(host.testAttribute(Qt::WA_SetCursor));
    }
}

// A change made by a task of the main queue (the dock following the pointer's move) is drawn
// before that pass of the queue ends, with no turn of the loop in between; a change made
// elsewhere waits for the next turn, and a burst of them is drawn once.
TEST(HostFrames, AChangeMadeInAPassOfTheMainQueueIsDrawnInThatPass) {
    ManualClock clock;
    Color shown(0, 0, 1);
    Host host([&] { return Rectangle().fill(shown).frame(40, 40); });
    host.resize(40, 40);
    host.show();
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::processEvents();
        return host.framesPainted() > 0;
    }));
    const auto drawn = [&] { return host.keptPicture().pixelColor(20, 20); };
    EXPECT_EQ(drawn().blue(), 255);

    int painted = host.framesPainted();
    MainQueue::shared().post([&] {
        shown = Color(1, 0, 0);
        host.scene().invalidate();
        shown = Color(0, 1, 0);
        host.scene().invalidate();
    });
    clock.runDue();
    EXPECT_EQ(host.framesPainted(), painted + 1) << "drawn once, in the pass";
    EXPECT_EQ(drawn().green(), 255);

    painted = host.framesPainted();
    shown = Color(0, 0, 1);
    host.scene().invalidate();
    EXPECT_EQ(host.framesPainted(), painted) << "outside a pass, the next turn of the loop draws it";
    QCoreApplication::processEvents();
    EXPECT_EQ(host.framesPainted(), painted + 1);
    EXPECT_EQ(drawn().blue(), 255);
}
