/*
 * Checks what AppShell does at launch, using a clock that the tests advance by hand. The
 * release-note tests seed a bundle and stored defaults first, then schedule. The updater test
 * installs services before starting.
 */
#include "App/Views/AppShell.h"
#include "App/Views/UserDriver.h"
#include "UI/Qt/Windows.h"
#include "ViewsFixture.h"

using namespace harbex;
using namespace harbex::testing;

namespace {

using AppShellTests = ViewsFixture;

const std::string twoReleases = "## 2.4.1\nBuild 312\n- New.\n## 2.4.0\nBuild 300\n- Old.\n";

TEST_F(AppShellTests, AFirstRunStoresTheBuildAndShowsNothing) {
    writeBundle({}, twoReleases);
    AppShell::scheduleWhatsNew(false);
    EXPECT_EQ(defaults->integer("lastRunBuild"), 312);
    clock.advance(5);
    EXPECT_EQ(WhatsNew::window(), nullptr);
}

TEST_F(AppShellTests, WhatsNewChecksTheBuildShortlyAfterLaunching) {
    writeBundle({}, twoReleases);
    defaults->set("lastRunBuild", 300);
    AppShell::scheduleWhatsNew(true);
    // The window must appear after 0.7 but by 0.8, the sum of both advances.
    clock.advance(0.7);
    EXPECT_EQ(WhatsNew::window(), nullptr);
    clock.advance(0.1);
    ASSERT_NE(WhatsNew::window(), nullptr);
    EXPECT_EQ(WhatsNew::window()->windowTitle().toStdString(), "What's New in Harbex");
    EXPECT_EQ(defaults->integer("lastRunBuild"), 312);
}

TEST_F(AppShellTests, TheUpdaterShowsTheUpToDatePanel) {
    AppShell::installServices();
    AppShell::startUpdater();
    EXPECT_NE(dynamic_cast<UserDriver*>(Updater::shared().userDriver.get()), nullptr);
    // The factory is set through a static call and would outlast this test, so it is emptied here.
    Updater::setDriverFactory({});
}

} // namespace
