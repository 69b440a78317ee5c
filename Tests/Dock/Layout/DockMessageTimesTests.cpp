/*
 * Checks when a dock's toasts and notices appear and vanish, by driving DockMessageTimes with
 * made-up times instead of a real clock. The timing tests start a message with showToast, post or
 * present, then mostly call advance on either side of a deadline and read the returned flags. The
 * two bools after the time tell advance whether a popup is open and whether the pointer rests on
 * the notice.
 */
#include "Dock/Layout/DockMessageTimes.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

// Virtual time from the epoch, so that the deadlines add up exactly.
const Date t0(0.0);

TEST(DockMessageTimes, ToastStaysOnePointThreeSecondsAndASecondRestartsIt) {
    DockMessageTimes times;
    times.showToast(t0);
    times.showToast(t0 + 1);
    EXPECT_FALSE(times.advance(t0 + 2.29, false, false).hideToast);
    // 1 + 1.3 = 2.3: the second toast replaces the first one's deadline of 1.3.
    EXPECT_TRUE(times.advance(t0 + 2.3001, false, false).hideToast);
    EXPECT_FALSE(times.nextDeadline());
}

TEST(DockMessageTimes, NoticesShowAfterADelayAndStayThreeOrSixSeconds) {
    struct Case {
        bool hasAction;
        double stays;
    } cases[] = {{false, 3}, {true, 6}};
    for (const auto& c : cases) {
        DockMessageTimes times;
        ASSERT_TRUE(times.post(t0, false, c.hasAction));
        EXPECT_FALSE(times.advance(t0 + 0.39, false, false).showNotice);
        const auto shown = times.advance(t0 + 0.4, false, false);
        EXPECT_TRUE(shown.showNotice);
        EXPECT_EQ(shown.noticeHasAction, c.hasAction);
        EXPECT_FALSE(times.advance(t0 + 0.4 + c.stays - 0.01, false, false).hideNotice) << c.stays;
        // The stay counts from the advance that showed the notice: 0.4 + 3 = 3.4, or 0.4 + 6 = 6.4
        // with an action.
        EXPECT_TRUE(times.advance(t0 + 0.4 + c.stays + 0.0001, false, false).hideNotice) << c.stays;
    }
}

TEST(DockMessageTimes, APointerRestingOnTheNoticeHoldsItInSteps) {
    DockMessageTimes times;
    times.present(t0, false);
    EXPECT_FALSE(times.advance(t0 + 3, false, true).hideNotice);
    // While the pointer rests here, the deadline moves on by 0.3 s at a time: 3, 3.3, then 3.6.
    EXPECT_FALSE(times.advance(t0 + 3.3, false, true).hideNotice);
    EXPECT_FALSE(times.advance(t0 + 3.5, false, false).hideNotice); // left; the next step removes it
    EXPECT_TRUE(times.advance(t0 + 3.6001, false, false).hideNotice);
}

TEST(DockMessageTimes, APopupKeepsNoticesAway) {
    DockMessageTimes times;
    EXPECT_FALSE(times.post(t0, true, false));
    EXPECT_FALSE(times.nextDeadline());

    ASSERT_TRUE(times.post(t0, false, false));
    EXPECT_FALSE(times.advance(t0 + 0.4, true, false).showNotice); // a popup opened meanwhile
    EXPECT_FALSE(times.noticeShowing());

    times.present(t0 + 1, false);
    EXPECT_TRUE(times.popupOpened());
    // The first call already took the notice away, so this one has nothing to report.
    EXPECT_FALSE(times.popupOpened());
    EXPECT_FALSE(times.nextDeadline());
}

TEST(DockMessageTimes, ProfileHotKeyNumbers) {
    EXPECT_EQ(profileIndexForHotKey(3, 2), std::nullopt);
    // Hot key numbers count from 1, so 3 of 3 profiles is index 2.
    EXPECT_EQ(profileIndexForHotKey(3, 3), 2u);
    EXPECT_EQ(profileIndexForHotKey(1, 3), 0u);
    EXPECT_EQ(profileIndexForHotKey(0, 3), std::nullopt);
    EXPECT_EQ(profileIndexForHotKey(-1, 3), std::nullopt);
}

} // namespace
} // namespace harbex
