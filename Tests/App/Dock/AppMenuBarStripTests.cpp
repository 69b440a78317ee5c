/*
 * Joins a real dock to the menu-bar strip and checks the strip's window, its segments' texts, the
 * popups they open and the shared usage picture. Tests fill the defaults and the shared stores,
 * enable kinds in the menu-bar store, and read the strip's frame or content back. A press goes
 * from the strip's controller to the dock's widget popup controller, and the popup's state comes
 * back to mark the segment. The stores are shared across the process, so the fixture resets those
 * it names on both sides of a test, and the strip must go before the dock it calls into.
 */
#include "App/Dock/AppAIUsageShare.h"
#include "App/Dock/AppMenuBarStrip.h"
#include "App/Dock/AppMenuServices.h"
#include "App/Dock/AppWidgetKinds.h"
#include "App/Dock/HarbexStatusMenu.h"
#include "App/Dock/Support/BareDockShell.h"
#include "DemoAppsWorld.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Views/Panel/DockPanelHost.h"
#include "Dock/Window/Views/WindowOverviewController.h"
#include "Foundation/FileSystem.h"
#include "Platform/SystemPaths.h"
#include "Support/WaitUntil.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetPopupController.h"
#include "Widgets/Framework/WidgetPopupPlacement.h"
#include "Widgets/Framework/WidgetSettingsPanel.h"
#include "Widgets/MenuBar/MenuBarItemOptions.h"
#include "Widgets/MenuBar/MenuBarWidgetStore.h"
#include "Widgets/Share/Views/ShareImageRendering.h"
#include "Widgets/Share/Views/SharePreviewView.h"
#include "Widgets/Share/Views/SharePreviewWindow.h"
#include "Widgets/Shelf/ShelfStore.h"
#include "Widgets/Weather/WeatherStore.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace harbex::testing {

namespace {

MenuBarItemKind kindOf(DockWidgetKind kind) { return MenuBarItemKind{kind}; }

// A Claude five-hour reading taken now, its window still running.
ClaudeUsage claudeAt(double percentage, Date now) {
    // Only the five-hour window is filled in; the other limits keep their defaults. With the
    // observation time and the length both set, a reader can tell whether the window has run out
    // at a later moment.
    ClaudeUsage usage;
    ClaudeAccountLimits::Reading reading;
    reading.percentage = percentage;
    reading.observedAt = now;
    reading.length = ClaudeAccountLimits::fiveHourLength;
    usage.limits.fiveHour = reading;
    return usage;
}

} // namespace

// The dock and the menu-bar strip as the application joins them.
class AppMenuBarStripTests : public DemoAppsWorld {
protected:
    void SetUp() override {
        DemoAppsWorld::SetUp();
        // Reset before the dock and strip exist, so that neither starts from kinds, readings or
        // files an earlier test left behind.
        MenuBarWidgetStore::resetShared();
        AIUsageStore::resetShared();
        ShelfStore::resetSharedForTesting();
    }
    void TearDown() override {
        SharePreviewWindow::closeCurrent();
        // The strip's callback dereferences the dock, so the strip is destroyed first.
        strip.reset();
        host.reset();
        MenuBarWidgetStore::resetShared();
        AIUsageStore::resetShared();
        ShelfStore::resetSharedForTesting();
        DockModelWorld::TearDown();
    }
    // Registers the widget kinds first, then builds the dock, then the strip, whose callback looks
    // the popup controller up in the dock when called. Nothing is enabled here, so the strip stays
    // hidden until a test calls enable().
    void makeDockAndStrip() {
        AppWidgetKinds::registerAll();
        host = std::make_unique<AppDock>(*workspace, DockModelServices::standard(), shell, false);
        settle();
        strip = std::make_unique<AppMenuBarStrip>([this] { return &host->widgetPopupController(); });
        strip->start();
    }
    // Goes through the shared store, as a settings change would. It does not settle: callers read
    // the strip's frame right afterwards, so they rely on the strip following the store at once.
    void enable(std::initializer_list<DockWidgetKind> kinds) {
        for (DockWidgetKind kind : kinds)
            MenuBarWidgetStore::shared().setEnabled(kindOf(kind), true);
    }
    // The middle of a segment on the screen.
    Point segmentCentre(DockWidgetKind kind) {
        // Needs a shown strip with this kind enabled: a hidden strip has no frame to dereference,
        // and at() throws for a kind without a segment.
        const Rect window = *strip->panel().frame();
        const Rect segment = strip->controller().state.frames.at(kindOf(kind));
        // Segment frames are relative to the strip's window. A window starting at x 1000 with a
        // segment centred on 30 gives 1030 on the screen.
        return {window.minX() + segment.midX(), window.minY() + segment.midY()};
    }
    // The one visible window that was not showing before: the widget popup's panel.
    static std::set<QWidget*> visibleWindows() {
        std::set<QWidget*> visible;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget->isVisible())
                visible.insert(widget);
        return visible;
    }
    // Compares by widget pointer, so the earlier set has to be taken before the press that opens
    // the popup. Gives nothing while no new window is visible, which lets callers poll it.
    static std::optional<QRect> newWindow(const std::set<QWidget*>& before) {
        for (QWidget* widget : visibleWindows())
            if (!before.count(widget))
                return widget->geometry();
        return std::nullopt;
    }

    // Declared first and so destroyed last, after the dock that was built with it.
    BareDockShell shell;
    std::unique_ptr<AppDock> host;
    std::unique_ptr<AppMenuBarStrip> strip;
};

// The strip's window exists exactly while a kind is enabled, right-aligned
// along the top edge of the first screen.
TEST_F(AppMenuBarStripTests, TheStripShowsWhileAKindIsEnabledAlongTheTopOfTheScreen) {
    makeDockAndStrip();
    EXPECT_FALSE(strip->controller().isShown());
    EXPECT_EQ(strip->panel().frame(), std::nullopt);

    enable({DockWidgetKind::clock, DockWidgetKind::aiUsage});
    ASSERT_TRUE(strip->controller().isShown());
    EXPECT_TRUE(strip->panel().isVisible());
    const Rect screen = screenGeometry();
    const Rect frame = *strip->panel().frame();
    EXPECT_EQ(frame.minY(), screen.minY());
    EXPECT_EQ(frame.height(), 24);
    // Eight points stay free at the right edge: on a screen ending at x 1440 the strip ends at
    // 1432, give or take one for rounding.
    EXPECT_NEAR(frame.maxX(), screen.maxX() - 8, 1);
    EXPECT_GT(frame.width(), 40) << "as wide as its two segments";

    // Kinds are switched off one at a time: the strip has to survive the first and vanish with the
    // last, frame included.
    MenuBarWidgetStore::shared().setEnabled(kindOf(DockWidgetKind::clock), false);
    EXPECT_TRUE(strip->controller().isShown());
    MenuBarWidgetStore::shared().setEnabled(kindOf(DockWidgetKind::aiUsage), false);
    EXPECT_FALSE(strip->controller().isShown());
    EXPECT_FALSE(strip->panel().isVisible());
    EXPECT_EQ(strip->panel().frame(), std::nullopt);
}

// A press on a segment opens that kind's popup through the dock's one widget
// popup, hanging below the strip; the popup's announcement marks the segment,
// and a second press closes it.
TEST_F(AppMenuBarStripTests, APressOnASegmentOpensItsKindsPopupBelowTheStrip) {
    makeDockAndStrip();
    enable({DockWidgetKind::notes, DockWidgetKind::clock});
    const MenuBarItemKind clock = kindOf(DockWidgetKind::clock);

    // Taken before the press, so that the popup's panel is the window missing from this set.
    const std::set<QWidget*> before = visibleWindows();
    // pressed() takes no position, so the pointer has to be over the segment beforehand. It stays
    // there for the second press, which therefore meets the same segment.
    ui::simulatedPointer().move(segmentCentre(DockWidgetKind::clock));
    strip->controller().pressed();
    // The popups object is tested before use because it may not exist yet on the first rounds of
    // polling. Later waits use it directly, as a popup has been shown by then.
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return host->widgetPopups() && host->widgetPopups()->shownID() == clock.popupWidget().id;
    }));
    EXPECT_EQ(strip->controller().state.open.get(), clock);
    EXPECT_TRUE(host->state().popupVisible.get()) << "the dock settles while the popup shows";
    // The card drops into place from the strip, and comes to rest just below it.
    std::optional<QRect> popup;
    // The geometry is read afresh in each round because the card is still moving. The 24 is the
    // strip's height, with the strip at the top of the screen; a gap and top margin of 6, say,
    // would be met by a panel at y 24.
    EXPECT_TRUE(waitUntil([&] {
        settle(0.05);
        popup = newWindow(before);
        // Toward the strip the view's margin is the gap itself: the panel starts at the strip's bottom.
        const EdgeInsets margins =
            WidgetPopupPlacement::viewMargins(DockPlacement::top, WidgetPopupPlacement::menuBarGap);
        return popup && popup->y() + margins.top == 24 + WidgetPopupPlacement::menuBarGap;
    })) << (popup ? popup->y() : -1);
    ASSERT_TRUE(popup);
    const Point centre = segmentCentre(DockWidgetKind::clock);
    // Asks only that the popup spans the segment's middle, not that it is centred on it, so a
    // popup shifted sideways to fit the screen still passes.
    EXPECT_LE(popup->x(), centre.x);
    EXPECT_GE(popup->x() + popup->width(), centre.x) << "under its segment";

    settle(1); // past the guard against reopening at once
    strip->controller().pressed();
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return !host->widgetPopups()->shownID();
    }));
    EXPECT_EQ(strip->controller().state.open.get(), std::nullopt);
}

// "Remove from Menu Bar" in a segment's popup settings takes the segment out
// of the strip and closes the popup; the dock's widgets stay as they were.
TEST_F(AppMenuBarStripTests, RemoveFromMenuBarInASegmentsSettingsTakesItOutOfTheStrip) {
    makeDockAndStrip();
    enable({DockWidgetKind::notes, DockWidgetKind::clock});
    // A copy by value, so it keeps the widgets as they were for the comparison at the end.
    const auto widgetsBefore = host->model().widgets.get();
    const MenuBarItemKind clock = kindOf(DockWidgetKind::clock);
    ui::simulatedPointer().move(segmentCentre(DockWidgetKind::clock));
    strip->controller().pressed();
    ASSERT_TRUE(waitUntil([&] {
        settle(0.05);
        return host->widgetPopups() && host->widgetPopups()->shownID() == clock.popupWidget().id;
    }));
    // Looks up the editor that opening the popup built, under the key made from the popup widget's
    // id and its kind. This is why the press and the wait come first.
    const auto editor =
        host->widgetPopups()->builtEditor(WidgetPopupController::cacheKey(clock.popupWidget().id, clock.widgetKind));
    ASSERT_TRUE(editor);
    // What the settings' remove button does.
    editor->showingSettings = true;
    EXPECT_EQ(WidgetSettingsPanel::removeTitle(*editor), "Remove from Menu Bar");
    editor->remove();

    // The store is checked straight after remove(), without settling, while the popup's closing is
    // polled for because it may take a few turns of the event loop.
    EXPECT_FALSE(MenuBarWidgetStore::shared().enabled.get().contains(clock)) << "the segment left the strip";
    EXPECT_TRUE(MenuBarWidgetStore::shared().enabled.get().contains(kindOf(DockWidgetKind::notes)));
    EXPECT_TRUE(waitUntil([&] {
        settle(0.05);
        return !host->widgetPopups()->shownID();
    })) << "the popup closed";
    EXPECT_EQ(host->model().widgets.get(), widgetsBefore) << "the dock's widgets are untouched";
}

// Each segment formats what its family's shared store holds now, and the strip
// follows a change within a refresh.
TEST_F(AppMenuBarStripTests, SegmentsShowWhatTheSharedStoresHoldNow) {
    const Date now = clock.now();
    // The blank lines at the front are skipped and the text stops at the next line break, which
    // leaves "Buy milk".
    defaults->set("quickNote", std::string("\n\nBuy milk\nand bread"));
    // Half a percent on purpose: 41.5 used shows as 42%, and the 58.5 remaining as 59% left. Both
    // round up, so the remainder is taken from the exact value, not from the rounded 42.
    AIUsageStore::shared().claude = claudeAt(41.5, now);
    ShelfStore::shared().items = std::vector<std::string>{"/tmp/a.txt", "/tmp/b.txt"};

    struct Case {
        DockWidgetKind kind;
        std::string text;
    };
    // content() is static and takes the time as an argument, so these cases need neither a dock
    // nor a strip. The shelf shows its number of files, reminders a dash, and search no text at
    // all.
    for (const Case& c : std::vector<Case>{{DockWidgetKind::notes, "Buy milk"},
                                           {DockWidgetKind::aiUsage, "42%"},
                                           {DockWidgetKind::shelf, "2"},
                                           {DockWidgetKind::reminders, "\u2014"},
                                           {DockWidgetKind::search, ""}})
        EXPECT_EQ(AppMenuBarStrip::content(kindOf(c.kind), now).second.text, c.text) << rawValue(c.kind);

    MenuBarItemOptions left;
    left.detail = "left";
    // Options are stored per kind, so this changes the AI-usage segment alone.
    MenuBarItemOptions::set(left, kindOf(DockWidgetKind::aiUsage));
    EXPECT_EQ(AppMenuBarStrip::content(kindOf(DockWidgetKind::aiUsage), now).second.text, "59% left");
    // The reading was taken at now and its window lasts five hours, so six hours later it must
    // have ended, whenever it began.
    EXPECT_EQ(AppMenuBarStrip::content(kindOf(DockWidgetKind::aiUsage), now + 6 * 3600).second.text, "100% left")
        << "a window that has reset counts as nothing used";

    // Both are set: with no snapshot to format, the segment falls back to the issue's symbol and
    // leaves its text empty.
    weather::WeatherStore::shared().snapshot = std::nullopt;
    weather::WeatherStore::shared().issue = weather::WeatherIssue::offline();
    const auto weather = AppMenuBarStrip::content(kindOf(DockWidgetKind::weather), now).second;
    EXPECT_EQ(weather.text, "");
    EXPECT_EQ(weather.symbol, "wifi.slash") << "without a forecast, the reason instead";

    makeDockAndStrip();
    enable({DockWidgetKind::notes});
    // The width with "Buy milk" showing; the longer note has to widen the strip by more than 40
    // points after one explicit refresh().
    const double before = strip->panel().frame()->width();
    defaults->set("quickNote", std::string("A much longer first line of the note"));
    strip->refresh();
    EXPECT_GT(strip->panel().frame()->width(), before + 40);
}

// A write of a setting a segment read, what it shows or how (its options),
// shows at once rather than at the next second's refresh.
TEST_F(AppMenuBarStripTests, ASettingASegmentReadShowsAtOnce) {
    defaults->set("quickNote", std::string("Milk"));
    makeDockAndStrip();
    enable({DockWidgetKind::notes});
    // Waiting past one interval makes sure a refresh has read the note, so the strip knows which
    // settings this segment depends on.
    settle(AppMenuBarStrip::refreshInterval + 0.1); // a refresh read the segment
    struct Case {
        const char* name;
        // Held as a function so that the write happens in the loop, after the width before it was
        // measured.
        std::function<void()> write;
    };
    const Case cases[] = {
        {"what it shows", [&] { defaults->set("quickNote", std::string("Milk, bread and a longer list")); }},
        {"its options",
         [] {
             MenuBarItemOptions named;
             named.name = true;
             MenuBarItemOptions::set(named, kindOf(DockWidgetKind::notes));
         }},
    };
    for (const Case& c : cases) {
        // Measured anew for each case, since the second starts from the wider strip the first one
        // left. No refresh() or settle() stands between the write and the check; either could hide
        // a strip that waits for its timer.
        const double before = strip->panel().frame()->width();
        c.write();
        EXPECT_GT(strip->panel().frame()->width(), before + 10) << c.name;
    }
}

// The strip with the values of a working day, drawn for a look.
TEST_F(AppMenuBarStripTests, TheStripDrawsLiveValuesFromTheStores) {
    const Date now = clock.now();
    defaults->set("quickNote", std::string("Call the bakery"));
    // 37.2 rounds down, so the segment should read 37%.
    AIUsageStore::shared().claude = claudeAt(37.2, now);
    ShelfStore::shared().items = std::vector<std::string>{"/tmp/a.txt", "/tmp/b.txt", "/tmp/c.txt"};
    makeDockAndStrip();
    enable({DockWidgetKind::aiUsage, DockWidgetKind::notes, DockWidgetKind::shelf, DockWidgetKind::system,
            DockWidgetKind::clock});
    const Rect frame = *strip->panel().frame();
    ASSERT_TRUE(ui::writePng(strip->panel().body(), frame.size, 2, artifact("MenuBarStripLive.png")));
    // Inspected at the size the picture was drawn with, so the segments searched for are laid out
    // as in the picture.
    ui::Inspector inspector(strip->panel().body(), frame.size);
    EXPECT_TRUE(inspector.find(ui::TestId{"menuBar.segment.aiUsage"}));
    EXPECT_TRUE(inspector.find("37%"));
    EXPECT_TRUE(inspector.find("Call the bakery"));
}

// "Share as Image…" of the AI-usage widget's menu and the share button of its
// popup open the one share preview with the usage card.
TEST_F(AppMenuBarStripTests, TheWidgetMenuAndThePopupShareTheUsageAsAPicture) {
    // No dock or strip is made here: the menu service and the popup's content are used on their
    // own, and need just the registered kinds and the store's reading.
    AppWidgetKinds::registerAll();
    AIUsageStore::shared().claude = claudeAt(41.5, clock.now());
    HarbexStatusMenu statusMenu(DockProfileStore::shared(), {});
    WindowOverviewController overview;
    AppMenuServices services(statusMenu, overview);
    services.shareAIUsage();
    SharePreviewWindow* preview = SharePreviewWindow::current();
    ASSERT_NE(preview, nullptr);
    // Refers into the open preview, so it must not be used once closeCurrent() has run.
    SharePreviewModel& model = preview->session().model();
    EXPECT_EQ(model.configuration.title, "AI Usage");
    EXPECT_EQ(model.configuration.selection->key(), "shareOptions.aiUsage");
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the file name open.
    EXPECT_EQ(std::filesystem::path(model.file()).filename().string().rfind("Harbex AI Usage ", 0), 0u);
    EXPECT_EQ(model.image->pixelSize.width, 1800) << "600 points at three pixels each";
    ASSERT_TRUE(ui::writePng(SharePreviewView(preview->session(), [] {}), {600, preview->fittedHeight()}, 2,
                             artifact("AIUsageSharePreview.png")));
    // Closed and checked to be gone, so that the preview found after the tap can only have come
    // from the popup's share button.
    SharePreviewWindow::closeCurrent();
    ASSERT_EQ(SharePreviewWindow::current(), nullptr);

    const WidgetConfiguration widget = kindOf(DockWidgetKind::aiUsage).popupWidget();
    const ui::View popup = WidgetPopupContent::shared().content({widget, nullptr, std::nullopt});
    ui::Inspector inspector(popup, {420, 600});
    inspector.tap(inspector.get(ui::TestId{"footer.share"}));
    ASSERT_NE(SharePreviewWindow::current(), nullptr);
    EXPECT_EQ(SharePreviewWindow::current()->session().model().configuration.title, "AI Usage");
}

// The card's options: the providers follow their show settings; the rest are on.
TEST_F(AppMenuBarStripTests, TheUsageCardsOptionsFollowTheProviderSettings) {
    // Written before the configuration is built, which reads the provider settings for its
    // options' defaults.
    defaults->set("showCodexUsage", false);
    AIUsageShareContent content;
    content.date = clock.now();
    // The last argument is the renderer. It keeps the width it is given and leaves the height
    // open, so the card is as tall as its content needs.
    const auto configuration =
        AppAIUsageShare::configuration(content, *defaults, [](const ui::View& card, Size size, double scale) {
            return ShareImageRendering::png(card, ui::sizeThatFits(card, {size.width, std::nullopt}), scale);
        });
    // Checked with ASSERT because the lines below index into the list; the providers are expected
    // first, Claude before Codex.
    ASSERT_EQ(configuration.options.size(), 13u);
    EXPECT_EQ(configuration.options[0].id, "provider.claude");
    EXPECT_TRUE(configuration.options[0].defaultOn);
    EXPECT_EQ(configuration.options[1].id, "provider.codex");
    EXPECT_FALSE(configuration.options[1].defaultOn);
    // Neither provider's id is passed and the content holds nothing but a date, yet a picture must
    // still come out, at the full 1800 pixels of width.
    const auto png = configuration.render({"footer", "generated"});
    ASSERT_TRUE(png);
    const auto decoded = ShareImageRendering::decode(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels.width, 1800);
}

} // namespace harbex::testing
