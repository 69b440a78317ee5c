/*
 * Tests the share feature with real Qt drawing: the off-screen card, the preview's contents and
 * the single preview window. A sample card is rendered to PNG, decoded by Qt and shown by
 * `SharePreviewView`, whose texts and buttons are looked up through an inspector. The window tests
 * go through `SharePreviewWindow`, which keeps one current window and one picker for the whole
 * process, so state has to be put back between tests. Some pictures are also written to a folder
 * set by the build.
 */
#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Support/TemporaryFolder.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"
#include "Widgets/Share/DesktopSharingPicker.h"
#include "Widgets/Share/ShareImageFiles.h"
#include "Widgets/Share/Views/ShareImageRendering.h"
#include "Widgets/Share/Views/SharePreviewView.h"
#include "Widgets/Share/Views/SharePreviewWindow.h"

#include <gtest/gtest.h>

using namespace harbex;
using harbex::testing::TemporaryFolder;

namespace {

// The build defines this folder. It lies outside the temporary folder, and the pictures written to
// it are not removed here.
const std::string pngDir = HARBEX_PNG_DIR;

// A small usage card, drawn the way a card's owner would describe it.
ui::View usageCard(const std::set<std::string>& on) {
    using namespace ui;
    // The title and the bar are always drawn, and "claude" and "codex" add a line each. An empty
    // set gives two rows, both ids give four, and "plan" changes nothing in this card.
    std::vector<View> rows{Text("AI Usage").font(Font::system(15, Weight::bold))};
    if (on.count("claude"))
        rows.push_back(
            HStack(Alignment::center, 8,
                   {Text("Claude \u00B7 5h"), Spacer(), Text("42%").font(Font::system(13, Weight::semibold))}));
    if (on.count("codex"))
        rows.push_back(
            HStack(Alignment::center, 8,
                   {Text("Codex \u00B7 5h"), Spacer(), Text("17%").font(Font::system(13, Weight::semibold))}));
    rows.push_back(Capsule().fill(Color::orange).frame(Frame{.width = 150, .height = 6}).maxWidth(Alignment::leading));
    return VStack(Alignment::leading, 10, rows)
        .padding(18)
        .frame(320, 160, Alignment::topLeading)
        .background(RoundedRectangle(18, CornerStyle::continuous).fill(Color(0.99, 0.97, 0.94)));
}

// Like the fixture of the preview tests, but the card is really drawn and checked by Qt's decoder,
// so the sizes and bytes are real.
struct ShareViewsFixture : ::testing::Test {
    ManualClock clock;
    TemporaryFolder folder;
    ShareImageFiles files{folder.path + "/runtime"};
    bool drawable = true;

    ShareImage::Configuration configuration() {
        ShareImage::Configuration c;
        c.title = "AI Usage";
        c.selection = &WidgetSettings::shareOptionsAIUsage;
        c.fileName = [] { return "AI Usage"; };
        c.options = {{"claude", "Claude", "Providers", true},
                     {"codex", "Codex", "Providers", true},
                     {"plan", "Show the plan", "", false}};
        // Captures the fixture, so previews made from this configuration have to be gone before
        // the fixture is.
        c.render = [this](const std::set<std::string>& on) -> std::optional<ShareImage::Bytes> {
            if (!drawable)
                return std::nullopt;
            return ShareImageRendering::png(usageCard(on), {320, 160}, 3);
        };
        return c;
    }
    // Gives back the model without opening a window, or null if the drawing failed. The alerts are
    // local to this call, so a test that wants to see them has to present in another way.
    std::unique_ptr<SharePreviewModel> present() {
        std::unique_ptr<SharePreviewModel> shown;
        ui::ScriptedAlertPresenter alerts;
        ShareImage::present(configuration(), ShareImageRendering::decode, files, alerts,
                            [&](std::unique_ptr<SharePreviewModel> m) { shown = std::move(m); });
        return shown;
    }
    void SetUp() override { UserDefaults::setStandard(UserDefaults::inMemory("test.share.views")); }
    void TearDown() override {
        // Closes the window while `files` and `clock` still exist, since its model uses the
        // fixture's members. An open window would also carry over into the next test as the
        // current one.
        SharePreviewWindow::closeCurrent();
        UserDefaults::resetStandard();
    }
};

} // namespace

TEST_F(ShareViewsFixture, CardsAreDrawnOffScreenAtTheirScaleAndCheckedByQt) {
    auto bytes = ShareImageRendering::png(usageCard({"claude"}), {320, 160}, 3);
    ASSERT_TRUE(bytes);
    auto decoded = ShareImageRendering::decode(*bytes);
    ASSERT_TRUE(decoded);
    // 320 by 160 points at scale 3 give 960 by 480 pixels.
    EXPECT_EQ(decoded->pixels, (Size{960, 480}));
    // Bad input gives an empty result on both sides: bytes that are no picture can't be decoded,
    // and a card of zero width can't be drawn.
    EXPECT_EQ(ShareImageRendering::decode({'n', 'o', 'p', 'e'}), std::nullopt);
    EXPECT_EQ(ShareImageRendering::png(usageCard({}), {0, 10}, 3), std::nullopt);
    EXPECT_TRUE(FileSystem::createDirectories(pngDir));
    EXPECT_TRUE(FileSystem::writeAtomically(pngDir + "/ShareCard.png", std::string(bytes->begin(), bytes->end())));
}

TEST_F(ShareViewsFixture, ThePreviewShowsThePictureOptionsAndAFailedRedraw) {
    auto model = present();
    ASSERT_TRUE(model);
    // Empty services are enough here, as the views are only looked at and no button is pressed.
    SharePreviewSession session(std::move(model), {});
    {
        ui::Inspector inspector(SharePreviewView(session, [] {}), {600, 520});
        EXPECT_TRUE(inspector.find("Providers"));
        EXPECT_TRUE(inspector.find("Show the plan"));
        EXPECT_TRUE(inspector.find("Copy"));
    }
    EXPECT_TRUE(FileSystem::createDirectories(pngDir));
    ASSERT_TRUE(ui::writePng(SharePreviewView(session, [] {}), {600, 520}, 2, pngDir + "/SharePreview.png"));

    // The redraw fails after the first picture exists, so the preview keeps it and adds the
    // message. A new view is built from the same session to show the changed state.
    drawable = false;
    session.model().toggle("codex", false);
    ui::Inspector inspector(SharePreviewView(session, [] {}), {600, 540});
    EXPECT_TRUE(inspector.find("The card couldn't be drawn. Showing the previous image."));
    ASSERT_TRUE(ui::writePng(SharePreviewView(session, [] {}), {600, 540}, 2, pngDir + "/SharePreviewProblem.png"));
}

TEST_F(ShareViewsFixture, OpeningASecondPreviewClosesTheFirstAndItsPictureGoesLater) {
    auto& first = SharePreviewWindow::show(present(), {});
    // The path is copied now because the second `show` closes this window, and `first` is not used
    // after that.
    const std::string firstFile = first.session().model().file();
    EXPECT_GE(first.fittedHeight(), SharePreviewWindow::minimumHeight);
    EXPECT_LE(first.fittedHeight(), SharePreviewWindow::maximumHeight);
    EXPECT_EQ(first.window().width(), 600);

    SharePreviewWindow::show(present(), {});
    EXPECT_NE(SharePreviewWindow::current()->session().model().file(), firstFile);
    // Closing counts as replacing the picture: its file stays for 300 s, so that a receiver can
    // still read it, and goes on the last second.
    clock.advance(299);
    EXPECT_TRUE(FileSystem::isRegularFile(firstFile));
    clock.advance(1);
    EXPECT_FALSE(FileSystem::exists(firstFile));
}

// Presents with no services passed in, so alerts and pasteboard come from the shared ones, which
// are test doubles here. With no runtime folder set, pictures go below the cache folder, which
// points into the temporary one.
TEST_F(ShareViewsFixture, PresentingThroughTheWindowUsesTheUserServices) {
    ui::Services::shared().useTestDoubles();
    harbex::testing::ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
    harbex::testing::ScopedEnvironment cache("XDG_CACHE_HOME", folder.path + "/cache");
    drawable = false;
    SharePreviewWindow::present(configuration());
    // A card that can't be drawn must leave no window behind, not even an empty one, and the
    // reason goes to the shared alerts.
    EXPECT_EQ(SharePreviewWindow::current(), nullptr);
    ASSERT_FALSE(ui::scriptedAlerts().shown().empty());
    EXPECT_EQ(ui::scriptedAlerts().shown().back().informativeText, "The card couldn't be drawn.");

    drawable = true;
    SharePreviewWindow::present(configuration());
    ASSERT_NE(SharePreviewWindow::current(), nullptr);
    auto& session = SharePreviewWindow::current()->session();
    session.copy();
    EXPECT_TRUE(ui::Services::shared().pasteboard().image());
    // The machine running this may have no application that opens a PNG, so an empty list passes
    // as long as the picker is the desktop one.
    EXPECT_FALSE(session.shareTargets().empty() &&
                 !dynamic_cast<DesktopSharingPicker*>(&SharePreviewWindow::sharingPicker()))
        << "the window hands the picture to the desktop's applications";
}

// "Share…" lists where the picture can go; choosing one hands it over and the
// preview closes once it took it. Without anywhere to go there is no button.
TEST_F(ShareViewsFixture, ShareListsTheTargetsAndHandsThePictureToTheChosenOne) {
    ui::Services::shared().useTestDoubles();
    auto recording = std::make_unique<RecordingSharingPicker>();
    // Ownership moves to the window class below, and this reference stays good until the picker is
    // replaced at the end of the test.
    RecordingSharingPicker& picker = *recording;
    picker.offered = {{"viewer.desktop", "Image Viewer"}, {"paint.desktop", "Paint"}};
    SharePreviewWindow::useSharingPicker(std::move(recording));
    SharePreviewWindow::present(configuration());
    ASSERT_NE(SharePreviewWindow::current(), nullptr);
    auto& session = SharePreviewWindow::current()->session();
    {
        ui::Inspector inspector(SharePreviewView(session, [] {}), {600, 540});
        // Pressing the button opens a menu, which the test doubles record instead of showing. The
        // choice is then made through that record.
        inspector.tap(inspector.get(ui::TestId{"share.share"}));
    }
    EXPECT_EQ(ui::recordedMenus().titles(), (std::vector<std::string>{"Image Viewer", "Paint"}));
    EXPECT_TRUE(picker.files.empty()) << "nothing is shared before a target is chosen";
    // Copied before the choice, because the session goes away with its window once the picture is
    // taken.
    const std::string file = session.model().file();
    ASSERT_TRUE(ui::recordedMenus().choose("Paint"));
    ASSERT_EQ(picker.chosen.size(), 1u);
    EXPECT_EQ(picker.chosen.front().id, "paint.desktop");
    EXPECT_EQ(picker.files.front(), file);
    // Two passes, so that work queued by the first one gets to run as well.
    clock.runDue();
    clock.runDue();
    EXPECT_EQ(SharePreviewWindow::current(), nullptr) << "the preview closes once the picture was taken";

    // The same picker is still in use after the window closed, so emptying its list affects the
    // next preview, which then has to leave out the button.
    picker.offered.clear();
    SharePreviewWindow::present(configuration());
    ASSERT_NE(SharePreviewWindow::current(), nullptr);
    ui::Inspector inspector(SharePreviewView(SharePreviewWindow::current()->session(), [] {}), {600, 540});
    EXPECT_FALSE(inspector.find(ui::TestId{"share.share"}));
    EXPECT_FALSE(inspector.find("Share\u2026"));
    // The picker is kept across windows, so it is given up here and does not reach later tests.
    // The `picker` reference must not be used after this.
    SharePreviewWindow::useSharingPicker(nullptr);
}
