/*
 * Runs WidgetPopupController against a fake panel and a clock moved by hand. The fixture's open()
 * calls toggle, after which the controller has FakeHost build a view for an editor, places the
 * panel and shows it; the host stores the close and mouse-down handlers so that a test can fire
 * them as the window would. A close clears shownID at once, but the panel is hidden only when a
 * completion 0.15 s later runs. Tests therefore advance the clock to get past that completion and
 * past the 0.35 s guard against reopening the same widget, and run due work before they look at
 * notifications.
 */
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Widgets/Framework/WidgetPopupController.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

struct FakeView : PopupContentView {
    explicit FakeView(std::shared_ptr<WidgetEditor> editor) : editor(std::move(editor)) {}
    Size fittingSize() override {
        ++layouts;
        return size;
    }
    std::shared_ptr<WidgetEditor> editor;
    // The placement test's expected frame is worked out from this size.
    Size size{644, 516};
    int layouts = 0;
};

struct FakeHost : WidgetPopupHost {
    std::shared_ptr<PopupContentView> makeView(std::shared_ptr<WidgetEditor> editor, PopupPresence&) override {
        // Counts real builds. A popup taken from the cache does not pass through here, which is
        // how the cache tests tell the two apart.
        ++builds;
        return std::make_shared<FakeView>(editor);
    }
    bool isVisible() const override { return visible; }
    std::shared_ptr<PopupContentView> contentView() const override { return content; }
    void setContentView(std::shared_ptr<PopupContentView> view) override {
        content = view;
        ++contentChanges;
    }
    Rect frame() const override { return frame_; }
    void setFrame(Rect f) override {
        frame_ = f;
        ++frameChanges;
    }
    void showAndMakeKey() override { visible = true; }
    void orderOut() override {
        visible = false;
        ++orderOuts;
    }
    std::shared_ptr<PresenceWindow> presenceWindow() override { return nullptr; }
    void setOnClose(std::function<void()> f) override { onClose = std::move(f); }
    void installMouseDownMonitors(MouseDown handler) override {
        mouseDown = std::move(handler);
        ++installs;
    }
    // This leaves the handler empty, so a test has to have a popup open before it calls mouseDown.
    void removeMouseDownMonitors() override { mouseDown = nullptr; }

    bool visible = false;
    std::shared_ptr<PopupContentView> content;
    Rect frame_;
    int builds = 0, contentChanges = 0, frameChanges = 0, orderOuts = 0, installs = 0;
    std::function<void()> onClose;
    MouseDown mouseDown;
};

// The id is random because the reopen guard and the cache both go by id, so two widgets of the
// same kind still count as different.
WidgetConfiguration widget(DockWidgetKind kind = DockWidgetKind::clock) {
    WidgetConfiguration c;
    c.id = UUID::random();
    c.kind = kind;
    return c;
}

class WidgetPopupControllerTests : public ::testing::Test {
protected:
    WidgetPopupControllerTests() {
        controller.onVisibilityChange = [this](bool shown) { visibility.push_back(shown); };
        shownSubscription = NotificationCenter::shared().observe(WidgetPopupController::widgetPopupShown,
                                                                 [this](const Notification& n) {
                                                                     const UUID* id = n.info<UUID>("id");
                                                                     posted.push_back(id ? id->uuidString() : "none");
                                                                 });
    }
    // Whether this opens, switches, closes or is dropped depends on what is shown and what closed
    // last. An empty menuBar means the popup belongs to the dock.
    void open(const WidgetConfiguration& w, bool settings = false, std::optional<DockWidgetKind> menuBar = {}) {
        controller.toggle(w, anchor, DockPlacement::bottom, screen, settings, menuBar);
    }

    ManualClock clock;
    Rect screen{0, 0, 1440, 875};
    Rect anchor{600, 10, 114, 52};
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<WidgetHome> home = std::make_shared<WidgetHome>();
    double iconSize = 52;
    // Has to come after host, home and iconSize, as members are initialised in the order they are
    // declared. The icon size is read through a function, so a test can change it between two
    // opens.
    WidgetPopupController controller{host, home, [this] { return iconSize; }};
    std::vector<bool> visibility;
    std::vector<std::string> posted;
    // Declared after the vector its callback writes to, so it is destroyed before that vector.
    Subscription shownSubscription;
};

TEST_F(WidgetPopupControllerTests, ASecondClickOnTheTileClosesAndTheSameClickDoesNotReopen) {
    const auto clockWidget = widget();
    open(clockWidget);
    EXPECT_EQ(controller.shownID(), clockWidget.id);
    // The outside-click monitor closes on mouse-down; the tile's action follows at once.
    host->mouseDown(false, PopupWindowFacts{.className = "DockPanel"});
    EXPECT_FALSE(controller.shownID());
    clock.advance(0.2);
    open(clockWidget);
    EXPECT_FALSE(controller.shownID()) << "a toggle within 0.35 s of the same widget's close is dropped";
    // Now 0.4 s after the close, which is past the guard, but only 0.2 s after the dropped toggle.
    // A dropped toggle must not start the guard again.
    clock.advance(0.2);
    open(clockWidget);
    EXPECT_EQ(controller.shownID(), clockWidget.id);
}

TEST_F(WidgetPopupControllerTests, TheGuardIsPerWidgetAndSwitchingPostsNoCloseInBetween) {
    const auto a = widget(), b = widget(DockWidgetKind::weather);
    open(a);
    open(b); // switch directly
    EXPECT_EQ(controller.shownID(), b.id);
    // No false between the two: observers see a switch as the popup staying visible.
    EXPECT_EQ(visibility, (std::vector<bool>{true, true}));
    // Notifications arrive as queued work, so posted is complete only after this.
    clock.runDue();
    EXPECT_EQ(posted, (std::vector<std::string>{a.id.uuidString(), b.id.uuidString()}));
    // A close of b, then at once a: the guard compares ids, so a opens without waiting.
    controller.close();
    open(a);
    EXPECT_EQ(controller.shownID(), a.id);
}

TEST_F(WidgetPopupControllerTests, ASettingsRequestForTheShownWidgetEndsClosed) {
    const auto w = widget();
    open(w);
    // The settings flag does not turn the open popup over to its settings; toggling the shown
    // widget closes it either way.
    open(w, /*settings*/ true);
    EXPECT_FALSE(controller.shownID());
    EXPECT_EQ(visibility, (std::vector<bool>{true, false}));
    // Lets the close's completion run, since the panel stays visible until then.
    clock.advance(1);
    EXPECT_FALSE(host->visible);
}

TEST_F(WidgetPopupControllerTests, ASettingsRequestForAnotherWidgetOpensOnItsSettings) {
    open(widget());
    const auto other = widget(DockWidgetKind::battery);
    open(other, true);
    EXPECT_EQ(controller.shownID(), other.id);
    // An empty second argument gives the key for the dock, the id followed by "|dock".
    EXPECT_TRUE(controller.builtEditor(WidgetPopupController::cacheKey(other.id, {}))->showingSettings.get());
}

TEST_F(WidgetPopupControllerTests, TheCacheKeepsTheFourMostRecentlyUsedKeyedByWhereThePopupBelongs) {
    std::vector<WidgetConfiguration> widgets;
    for (int i = 0; i < 5; ++i) {
        widgets.push_back(widget());
        open(widgets.back());
    }
    EXPECT_EQ(controller.builtOrder().size(), 4u);
    // The order runs from least to most recently used. The fifth open evicted widgets[0], so
    // widgets[1] is now next to go.
    EXPECT_EQ(controller.builtOrder().front(), widgets[1].id.uuidString() + "|dock");
    EXPECT_EQ(host->builds, 5);
    open(widgets[0]);
    EXPECT_EQ(host->builds, 6) << "the evicted popup is built again";
    // Reuse also moves the entry to the end, so the order becomes 2, 3, 0, 4.
    open(widgets[4]); // cached: reused
    EXPECT_EQ(host->builds, 6);

    // One widget from the dock and from its menu-bar segment: two entries.
    controller.close();
    // Without this wait the guard would drop the next open, which is for the widget just closed.
    clock.advance(1);
    open(widgets[4], false, DockWidgetKind::aiUsage);
    // The new entry evicts widgets[2], leaving 3, 0, 4 for the dock and 4 for the menu bar.
    const auto& order = controller.builtOrder();
    EXPECT_EQ(order[order.size() - 2], widgets[4].id.uuidString() + "|dock");
    EXPECT_EQ(order.back(), widgets[4].id.uuidString() + "|aiUsage");
}

TEST_F(WidgetPopupControllerTests, AChangedConfigurationOrIconSizeRebuildsItsPopup) {
    auto w = widget();
    open(w);
    controller.close();
    clock.advance(1);
    // The id, and with it the cache key, stays the same, so the cached popup has to be compared by
    // its configuration as well.
    w.size = WidgetSize::large;
    open(w);
    EXPECT_EQ(host->builds, 2);
    controller.close();
    clock.advance(1);
    iconSize = 64;
    open(w);
    EXPECT_EQ(host->builds, 3);
}

TEST_F(WidgetPopupControllerTests, PrewarmDoesNothingWhileShownOrWhenTheCacheIsCurrent) {
    const auto a = widget(), b = widget(DockWidgetKind::notes);
    open(a);
    controller.prewarm(b);
    EXPECT_EQ(host->builds, 1) << "prewarm while a popup shows";
    controller.close();
    clock.advance(1);
    controller.prewarm(b);
    EXPECT_EQ(host->builds, 2);
    EXPECT_FALSE(host->visible) << "prewarming never shows the panel";
    // Taken after the first prewarm, so the check below shows that the second one does not even
    // set the same view again.
    const int changes = host->contentChanges;
    controller.prewarm(b);
    EXPECT_EQ(host->builds, 2);
    EXPECT_EQ(host->contentChanges, changes) << "an up-to-date cached popup is left alone";
    open(b);
    EXPECT_EQ(host->builds, 2) << "the prewarmed popup opens without a build";
}

TEST_F(WidgetPopupControllerTests, ClicksThatBelongToThePopupOrTheSettingsWindowKeepItOpen) {
    open(widget());
    host->mouseDown(false, std::nullopt);
    host->mouseDown(false, PopupWindowFacts{.isPanel = true});
    host->mouseDown(false, PopupWindowFacts{.className = "QMenu"});
    host->mouseDown(false, PopupWindowFacts{.keepsPopupsOpen = true, .className = "SettingsWindow"});
    EXPECT_TRUE(controller.shownID());
    // The first argument marks a click outside this application. A missing window kept the popup
    // open above, but here it closes it.
    host->mouseDown(true, std::nullopt);
    EXPECT_FALSE(controller.shownID()) << "a click in another application closes";
}

TEST_F(WidgetPopupControllerTests, EscapeTheCloseRequestAndRemovalClose) {
    open(widget());
    host->onClose();
    EXPECT_FALSE(controller.shownID());
    clock.advance(1);

    open(widget());
    NotificationCenter::shared().post(WidgetPopupController::closeRequest);
    // The request travels through the notification centre, so the popup closes only once the
    // queued work has run. The handler called directly above needs no such step.
    clock.runDue();
    EXPECT_FALSE(controller.shownID());
    clock.advance(1);

    const auto w = widget();
    open(w);
    controller.builtEditor(WidgetPopupController::cacheKey(w.id, {}))->remove();
    EXPECT_FALSE(controller.shownID());
    // Three opens, one set of monitors each.
    EXPECT_EQ(host->installs, 3);
}

TEST_F(WidgetPopupControllerTests, ThePanelIsPlacedBesideTheAnchorAndFollowsResizesOverHalfAPoint) {
    const auto w = widget();
    open(w);
    // 644 wide, centred on the anchor; the panel starts at the anchor's top (its
    // margin there is the 10 pt gap, so the card starts 10 pt above it).
    EXPECT_DOUBLE_EQ(host->frame_.minX(), 657 - 322);
    EXPECT_DOUBLE_EQ(host->frame_.minY(), 62);
    const auto editor = controller.builtEditor(WidgetPopupController::cacheKey(w.id, {}));
    // The card starts at 72 and has to end 8 pt below the screen's top at 875; less 60 that leaves
    // 867 - 72 - 60 = 735.
    EXPECT_DOUBLE_EQ(editor->maxContentHeight, (875 - 8) - (62 + 10) - 60);
    const int frames = host->frameChanges;
    // The changes are 0.4 and 0.5. Exactly half a point does not yet count as a move.
    editor->onSizeChange(Size{644.4, 516.5});
    EXPECT_EQ(host->frameChanges, frames);
    editor->onSizeChange(Size{644, 600});
    EXPECT_EQ(host->frameChanges, frames + 1);
    EXPECT_DOUBLE_EQ(host->frame_.height(), 600);
}

TEST_F(WidgetPopupControllerTests, AReopenWithinTheCloseAnimationKeepsThePanel) {
    const auto a = widget(), b = widget(DockWidgetKind::media);
    open(a);
    clock.advance(0.1);
    controller.close();
    clock.advance(0.1); // the close's completion (0.15 s) has not run
    // This has to be a different widget, because the guard would drop a itself so soon after its
    // close.
    open(b);
    // The first close's completion comes due in here. It must notice that a popup is showing again
    // and leave the panel alone.
    clock.advance(1);
    EXPECT_TRUE(host->visible);
    EXPECT_EQ(host->orderOuts, 0);
    EXPECT_TRUE(controller.presence().shown.get());
}

} // namespace
} // namespace harbex
