/*
 * Checks when the supervisor restarts a helper and when it leaves it alone. Each check reads the
 * health through the control object, restarts a helper that is not running if the last restart is
 * long enough ago, waits briefly and returns the health judged afterwards. The tests start from an
 * installed helper and pass the time in, so ten minutes go by without real waiting.
 */
#include "AIUsageHelperFixture.h"
#include "Usage/Engine/AIUsageHelperSupervisor.h"

#include <gtest/gtest.h>

using namespace harbex;
using Health = AIUsageHelperControl::Health;

namespace aiusagehelpersupervisortests {

const Date now(1'772'528'707);

class HelperSupervisorTest : public ::testing::Test, protected HelperFixture {
protected:
    // Replaces the real wait with a recorder, so tests run at once and can see how long it would
    // have been.
    void SetUp() override {
        ASSERT_TRUE(control.install(program));
        supervisor.wait = [this](double seconds) { waits.push_back(seconds); };
    }
    // Keeps only the commands that can start a helper and drops the state queries. Install's own
    // bootstrap is recorded too, so tests clear the calls first.
    std::vector<std::string> kickstarts() const {
        std::vector<std::string> found;
        for (const auto& command : launchctl.commands())
            if (command == "kickstart" || command == "bootstrap")
                found.push_back(command);
        return found;
    }

    AIUsageHelperSupervisor supervisor{control};
    std::vector<double> waits;
};

TEST_F(HelperSupervisorTest, RestartsADeadHelperAtMostEveryTenMinutes) {
    EXPECT_EQ(supervisor.check(now), Health::running(std::nullopt));
    // A healthy helper leaves the restart time unset, so a first failure can be dealt with at
    // once.
    EXPECT_FALSE(supervisor.lastRestart());

    launchctl.launchd.launchctl({"bootout", control.service()});
    launchctl.calls.clear();
    EXPECT_EQ(supervisor.check(now), Health::running(std::nullopt)); // loaded again and judged 2 s later
    EXPECT_EQ(kickstarts(), std::vector<std::string>{"bootstrap"});
    EXPECT_EQ(waits, std::vector<double>{2});
    EXPECT_EQ(supervisor.lastRestart(), now);

    launchctl.launchd.launchctl({"bootout", control.service()});
    launchctl.calls.clear();
    // At 599 s the helper is still down but is only reported; the limit is inclusive, so 600 s
    // allows the next restart.
    EXPECT_EQ(supervisor.check(now + 599), Health::notRunning("not loaded"));
    EXPECT_TRUE(kickstarts().empty());

    EXPECT_EQ(supervisor.check(now + 600), Health::running(std::nullopt));
    EXPECT_EQ(kickstarts(), std::vector<std::string>{"bootstrap"});
    // The new restart time replaces the old one, so the next ten minutes count from here.
    EXPECT_EQ(supervisor.lastRestart(), now + 600);
}

// The helper is unloaded as well as disabled, so only the disabled mark holds back a restart.
TEST_F(HelperSupervisorTest, ADisabledHelperIsNeverRestarted) {
    launchctl.launchd.launchctl({"bootout", control.service()});
    launchctl.launchd.launchctl({"disable", control.service()});
    launchctl.calls.clear();
    EXPECT_EQ(supervisor.check(now), Health::disabled());
    EXPECT_TRUE(kickstarts().empty());
    EXPECT_TRUE(waits.empty());
}

// Without its launch agent (never installed, or removed) the helper is left
// alone: no start, no wait, no restart noted.
TEST_F(HelperSupervisorTest, AHelperWithoutItsLaunchAgentIsNeverStarted) {
    // Takes back the install from SetUp, which removes the agent and unloads the service.
    control.uninstall();
    launchctl.calls.clear();
    EXPECT_EQ(supervisor.check(now).kind(), Health::Kind::notInstalled);
    EXPECT_TRUE(kickstarts().empty());
    EXPECT_TRUE(waits.empty());
    EXPECT_FALSE(supervisor.lastRestart());
}

} // namespace aiusagehelpersupervisortests
