#include "Foundation/MainQueue.h"
#include "Support/WaitUntil.h"
#include "UI/Animation.h"
#include "UI/Qt/Host.h"

#include <QCoreApplication>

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
