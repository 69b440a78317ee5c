/*
 * Builds the popup, the widget, the share card and the local usage list from made-up values and
 * checks them through an Inspector or the laid-out tree, which are searched for ids, texts and
 * frames. Many tests also write the view as a PNG. busyValues supplies the popup, widget and share
 * tests, and period supplies the local usage in it and in section. One test goes through a real
 * AIUsageStore to see stored settings reach the view models, and the last runs a live Scene to
 * check that a change is animated.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/Published.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/AIUsage/Store/AIUsageWidgetPages.h"
#include "Widgets/AIUsage/Store/ClaudeUsageText.h"
#include "Widgets/AIUsage/Store/LimitGauges.h"
#include "Widgets/AIUsage/Views/AIUsagePopupView.h"
#include "Widgets/AIUsage/Views/AIUsageShareCard.h"
#include "Widgets/AIUsage/Views/AIUsageWidgetView.h"

#include <gtest/gtest.h>
#include <set>

using namespace harbex;
using namespace harbex::ui;

namespace {

const Date now(1797858000.0); // 2026-12-21 13:00 UTC

// The default age of two minutes keeps a reading well under the hour after which a gauge carries a
// stale note.
ClaudeAccountLimits::Reading claudeReading(double percentage, double length, Date reset, double observedAgo = 120) {
    ClaudeAccountLimits::Reading reading;
    reading.percentage = percentage;
    reading.observedAt = now + -observedAgo;
    reading.length = length;
    reading.resetState = UsageResetState::exact(reset);
    return reading;
}

// A missing cost and a cost of zero are different inputs here: without a cost, the models get none
// either.
LocalUsagePeriod period(std::int64_t tokens, std::optional<double> cost, std::int64_t unpriced = 0) {
    LocalUsagePeriod result;
    result.tokens = tokens;
    result.cost = cost;
    result.unpricedModels = unpriced;
    // The second model takes what the integer division leaves, so the parts add up exactly:
    // 1'234'567 tokens split into 864'196 and 370'371. Costs are split 90 to 10 instead of 70 to
    // 30, so a share text tells whether it was worked out from tokens or from cost.
    result.models = {
        {"Opus 4.1", tokens * 7 / 10, cost ? std::optional<double>(*cost * 0.9) : std::nullopt},
        {"Sonnet 4.5", tokens - tokens * 7 / 10, cost ? std::optional<double>(*cost * 0.1) : std::nullopt}};
    return result;
}

// A busy week: Claude near its five-hour limit, Codex on Plus, Antigravity with two pools.
AIUsageValues busyValues() {
    AIUsageValues values;
    ClaudeUsage claude;
    claude.limits.fiveHour = claudeReading(72, 18000, now + 7200);
    claude.limits.weekly = claudeReading(41, 604800, now + 3 * 86400 + 3600);
    claude.storedRequests = 18234;
    // The first four counts add up to 1'234'567, in line with the 1.2M tokens the popup test looks
    // for beside the five-hour limit.
    claude.totals.fiveHour.tokens = {1'000'000, 200'000, 30'000, 4'567, 41};
    claude.totals.fiveHour.cost.output = 3.4;
    // 9'000'000 and 876'543 make 9'876'543, which rounds to the 9.9M tokens expected beside the
    // weekly limit.
    claude.totals.week.tokens = {9'000'000, 876'543, 0, 0, 310};
    claude.totals.week.cost.input = 27.1;
    values.claude = claude;
    // A window of 604800 s is over a day long, so its gauge gets the id claude.Opus.wk. The popup
    // test uses that id to tell detailed from compact mode.
    CodexLimitReading opus;
    opus.percentage = 23;
    opus.observedAt = now + -60;
    opus.length = 604800;
    opus.resetState = UsageResetState::exact(now + 3 * 86400);
    values.modelWindows[AIProviderID::claude] = {{"Opus", opus}};
    LocalUsage claudeLocal{period(2'345'678, 41.37), period(5'120'000, 88.02, 1), period(98'765'432, 1450.5)};
    values.localUsage[AIProviderID::claude] = claudeLocal;
    values.plans[AIProviderID::claude] = "Max";

    values.codex = CodexUsage{"plus", now + -300, 321};
    CodexLimits limits;
    limits.primary = CodexLimitReading{12, now + -300, 18000, UsageResetState::exact(now + 3600), false};
    limits.secondary = CodexLimitReading{88, now + -300, 604800, UsageResetState::exact(now + 5 * 86400), false};
    values.codexLimits = limits;
    // No period has a cost, and yesterday has no tokens either, so the Codex card covers usage
    // without prices next to Claude's priced usage.
    values.localUsage[AIProviderID::codex] =
        LocalUsage{period(812'000, std::nullopt), period(0, std::nullopt), period(14'200'000, std::nullopt)};
    values.plans[AIProviderID::codex] = "Plus";

    ProviderSnapshot quota;
    quota.provider = AIProviderID::antigravity;
    // Just over two hours old, so this reading is past the one-hour limit for a stale note. Its
    // windows reset 9000 s from now and therefore have not yet run out.
    quota.fetchedAt = now + -7300;
    quota.plan = "Pro";
    quota.windows = {ProviderWindow(ProviderWindow::Kind::model("Gemini 3 Pro"), 35, now + 9000, 18000, "Gemini"),
                     ProviderWindow(ProviderWindow::Kind::model("Claude Sonnet 4.5"), 80, now + 9000, 18000, "Claude")};
    values.antigravityQuota = quota;
    values.antigravity = AgentActivity{4, 19, 12345, 230, now + -180};

    ProviderSnapshot claudeSnapshot;
    claudeSnapshot.provider = AIProviderID::claude;
    claudeSnapshot.fetchedAt = now + -90;
    claudeSnapshot.credits = ProviderCredits{1250, 5000, 2, "USD", true, std::nullopt};
    claudeSnapshot.weeklyShares = std::vector<ProviderUsageShare>{{"Opus", 62.4}, {"Sonnet", 37.6}};
    values.snapshots[AIProviderID::claude] = claudeSnapshot;
    return values;
}

std::string pngPath(const std::string& name) {
    // The result of creating the folder is dropped. If the folder cannot be made, the problem
    // shows up at the caller's check of writePng.
    const std::string folder = HARBEX_PNG_DIR;
    (void)FileSystem::createDirectories(folder);
    return folder + "/" + name + ".png";
}

// Renders on a backing of the popup's look, as tall as the view wants.
void writeFitted(const View& view, double width, const std::string& name, Color backing) {
    // The width is fixed and the height left open, so the view reports the height it needs. That
    // height is then used for both the frame and the picture, and nothing is cut off.
    const Size size = sizeThatFits(view, Proposal{width, std::nullopt});
    // Stops a view that collapsed to almost nothing from passing as a picture. An ASSERT leaves
    // only this helper, so the calling test carries on with its own checks.
    ASSERT_GT(size.height, 10);
    const View shown = view.frame(width, size.height, Alignment::top).background(backing);
    ASSERT_TRUE(writePng(shown, {width, size.height}, 2, pngPath(name)));
}

// Gives a loaded popup without problems, which tests then change one field at a time. The row
// claude.today and the costs start open, so that their contents are part of the detailed pictures.
AIUsagePopupModel popupModel(bool detailed, AIVisualization style) {
    AIUsagePopupModel model;
    model.values = busyValues();
    model.setupState = AIUsageSetupState::ok();
    model.settings.detailed = detailed;
    model.style = style;
    model.hasLoaded = true;
    model.lastRefresh = now + -40;
    // The view gets its moment from the model, the same one the readings were built around, so
    // ages and countdowns do not depend on when the test runs.
    model.now = now;
    model.apps.claudeInstalled = true;
    model.expandedRows = {"claude.today"};
    model.costsExpanded = true;
    return model;
}

const Color popupBacking(0.96, 0.96, 0.97);

TEST(AIUsagePopupRender, CompactAndDetailedInBarsAndGauges) {
    for (bool detailed : {false, true}) {
        for (auto style : {AIVisualization::bars, AIVisualization::gauges}) {
            const auto model = popupModel(detailed, style);
            const std::string name = std::string("ai-popup-") + (detailed ? "detailed" : "compact") + "-" +
                                     (style == AIVisualization::bars ? "bars" : "gauges");
            writeFitted(AIUsagePopupView::body(model), AIUsagePopupView::width, name, popupBacking);
            // The room is 2000 points tall, far more than the scrolling test allows, and the same
            // model is used as for the picture above.
            Inspector inspector(AIUsagePopupView::body(model), {AIUsagePopupView::width, 2000});
            EXPECT_TRUE(inspector.find(TestId{"card.claude"})) << name;
            EXPECT_TRUE(inspector.find(TestId{"card.codex"})) << name;
            EXPECT_TRUE(inspector.find(TestId{"card.antigravity"})) << name;
            // Compact mode shows the two account limits only; model windows, credits and local usage wait for detail.
            EXPECT_EQ(inspector.find(TestId{"claude.Opus.wk"}).has_value(), detailed) << name;
            // Comparing has_value with detailed checks both directions in one line: the heading
            // must be there in detail and must be absent in compact mode.
            EXPECT_EQ(inspector.find("LOCAL USAGE ON THIS COMPUTER").has_value(), detailed) << name;
            EXPECT_EQ(inspector.find("USAGE CREDITS").has_value(), detailed) << name;
            // What the current five-hour window and week counted, beside their limits.
            EXPECT_EQ(inspector.find("1.2M tokens · " + ClaudeUsageText::cost(3.4)).has_value(), detailed) << name;
            EXPECT_EQ(inspector.find("9.9M tokens · " + ClaudeUsageText::cost(27.1)).has_value(), detailed) << name;
        }
    }
}

TEST(AIUsagePopupRender, EveryNoticeAndTheEmptyState) {
    struct Row {
        const char* name;
        std::map<AIProviderID, AIProviderState> states;
        AIUsageSetupState setup;
        const char* title;
    };
    // Each row has a single cause for its notice. The login notice comes from a provider's state,
    // the other three from the setup state. The helper row also shows that the title is fixed
    // wording and not the raw reason passed in.
    const Row rows[] = {
        {"login",
         {{AIProviderID::claude, AIProviderState::needsPermission()}},
         AIUsageSetupState::ok(),
         "Allow Harbex to read your Claude login"},
        {"helper", {}, AIUsageSetupState::helperProblem("Not running (not loaded)"), "AI Usage helper is not running"},
        {"attention",
         {},
         AIUsageSetupState::needsAttention({"The status line isn't installed."}),
         "AI Usage needs attention"},
        {"setup", {}, AIUsageSetupState::notSetUp(), "AI Usage isn’t set up yet"},
    };
    for (const Row& row : rows) {
        AIUsagePopupModel model = popupModel(false, AIVisualization::bars);
        // Without values and without installed apps no provider has a card to show, so the empty
        // card must appear together with the notice.
        model.values = AIUsageValues{};
        model.apps = {};
        model.states = row.states;
        model.setupState = row.setup;
        // Only the row that is not set up yet is drawn as never loaded; the others show their
        // notice after a load.
        model.hasLoaded = row.setup.kind != AIUsageSetupState::Case::notSetUp;
        writeFitted(AIUsagePopupView::body(model), AIUsagePopupView::width, std::string("ai-popup-notice-") + row.name,
                    popupBacking);
        Inspector inspector(AIUsagePopupView::body(model), {AIUsagePopupView::width, 1000});
        EXPECT_TRUE(inspector.find(row.title)) << row.name;
        EXPECT_TRUE(inspector.find(TestId{"card.empty"})) << row.name;
    }
}

TEST(AIUsagePopupRender, WaitingClaudeUnsupportedChatGPTAndAFreeCodexPlan) {
    AIUsagePopupModel model = popupModel(true, AIVisualization::bars);
    // Claude is present but has no limits, which gives the waiting text. Its local usage is
    // removed below so that the running history read is shown in its place.
    model.values.claude = ClaudeUsage{};
    model.values.claude->isReadingHistory = true;
    model.values.localUsage.erase(AIProviderID::claude);
    model.values.modelWindows.erase(AIProviderID::claude);
    model.values.snapshots.clear();
    model.values.plans[AIProviderID::codex] = "Free";
    // The note about the monthly limit needs both the Free plan and a missing second limit, so the
    // weekly limit from busyValues has to go.
    model.values.codexLimits->secondary.reset();
    // The activity stays while the quota goes. Antigravity therefore keeps its card, which now
    // asks for the app to be opened.
    model.values.antigravityQuota.reset();
    model.claudeDesktopNotInstalled = true;
    writeFitted(AIUsagePopupView::body(model), AIUsagePopupView::width, "ai-popup-waiting-free", popupBacking);
    Inspector inspector(AIUsagePopupView::body(model), {AIUsagePopupView::width, 2000});
    EXPECT_TRUE(inspector.find("Waiting for Claude Code usage"));
    EXPECT_TRUE(inspector.find("Reading history…"));
    EXPECT_TRUE(inspector.find("Open Antigravity to read its limits."));
    EXPECT_TRUE(inspector.find("No weekly limit on the Free plan: the monthly limit is the only one, and it resets on "
                               "its own schedule."));

    AIUsagePopupModel chat = popupModel(false, AIVisualization::bars);
    chat.values = AIUsageValues{};
    // There are no usage values at all, so the card that explains the missing metric can only come
    // from these app flags.
    chat.apps = {false, true};
    writeFitted(AIUsagePopupView::body(chat), AIUsagePopupView::width, "ai-popup-chatgpt", popupBacking);
    Inspector chatInspector(AIUsagePopupView::body(chat), {AIUsagePopupView::width, 1000});
    EXPECT_TRUE(chatInspector.find("This app doesn’t expose this usage metric locally."));
}

TEST(AIUsagePopupRender, MeasuredCardsTallerThanTheRoomScroll) {
    AIUsagePopupModel model = popupModel(true, AIVisualization::bars);
    // The popup needs its cards and footer measured beforehand. Both are laid out alone at the
    // inner width, 28 points less than the popup, and their heights go into the model before the
    // body is built.
    const Size cards =
        sizeThatFits(AIUsagePopupView::cards(model), Proposal{AIUsagePopupView::width - 28, std::nullopt});
    const Size footer =
        sizeThatFits(AIUsagePopupView::footer(model), Proposal{AIUsagePopupView::width - 28, std::nullopt});
    model.cardsHeight = cards.height;
    model.footerHeight = footer.height;
    model.maxHeight = 520;
    // If the cards fitted into 520 points, nothing would have to scroll and the check of the
    // footer would prove nothing.
    ASSERT_GT(cards.height, 520);
    const View popup = AIUsagePopupView::body(model);
    ASSERT_TRUE(writePng(popup.frame(AIUsagePopupView::width, 520 + 28, Alignment::top).background(popupBacking),
                         {AIUsagePopupView::width, 548}, 2, pngPath("ai-popup-scrolling")));
    Inspector inspector(popup, {AIUsagePopupView::width, 548});
    const Rect footerFrame = inspector.frame(inspector.get(TestId{"footer"}));
    // The popup is 520 + 28 = 548 points tall. Half of the 28 is 14, so the footer should end at
    // 534, and 13 allows one point of slack. Cards that pushed the footer down instead of
    // scrolling would fail here.
    EXPECT_LE(footerFrame.origin.y + footerFrame.size.height, 548 - 13);
}

TEST(AIUsageWidgetRender, EverySizeInGaugesBarsAndOverview) {
    const auto pages = AIUsageWidgetPages::pages(busyValues(), {}, now);
    ASSERT_EQ(pages.size(), 3u);
    const double icon = 64;
    struct Row {
        const char* name;
        WidgetSize size;
        double length;
        AIVisualization style;
        bool overview;
        bool dots;
    };
    // The length is a multiple of the 64-point icon: 3.8 gives a card 243.2 points wide and 64
    // high. The rows cover each size, and for the large one both styles and the overview.
    const Row rows[] = {
        {"small", WidgetSize::small, 1.0, AIVisualization::gauges, false, false},
        {"medium", WidgetSize::medium, 2.2, AIVisualization::gauges, false, false},
        {"large-gauges", WidgetSize::large, 3.8, AIVisualization::gauges, false, true},
        {"large-bars", WidgetSize::large, 3.8, AIVisualization::bars, false, false},
        {"large-overview", WidgetSize::large, 3.8, AIVisualization::bars, true, false},
    };
    for (const Row& row : rows) {
        AIUsageWidgetModel model;
        model.pages = pages;
        model.size = row.size;
        model.cardSize = {icon * row.length, icon};
        model.style = row.style;
        model.overview = row.overview;
        model.showsDots = row.dots;
        // The coloured backing is for the picture only. Its 6 points of padding on each side
        // explain the 12 added to the size below, while the Inspector gets the bare body at the
        // exact card size.
        const View card = AIUsageWidgetView::body(model)
                              .background(RoundedRectangle(14, CornerStyle::continuous).fill(Color(1, 1, 1, 0.82)))
                              .padding(6)
                              .background(Color(0.35, 0.45, 0.6));
        ASSERT_TRUE(
            writePng(card, {model.cardSize.width + 12, icon + 12}, 3, pngPath(std::string("ai-widget-") + row.name)));
        Inspector inspector(AIUsageWidgetView::body(model), model.cardSize);
        // Claude's page comes first and its five-hour gauge leads it, so this id must be found in
        // even the smallest card and in the overview.
        EXPECT_TRUE(inspector.find(TestId{"claude.5h"})) << row.name;
    }
}

// A page still waiting for its first limits keeps its title, today's count of
// the history and its waiting text whole inside the card, in every shape.
TEST(AIUsageWidgetRender, AWaitingPageStaysInsideTheCard) {
    AIUsageWidgetPages::Page waiting;
    waiting.title = "Claude";
    waiting.symbol = "asterisk";
    waiting.waiting = "Waiting for Claude usage";
    struct Shape {
        WidgetSize size;
        double length;
        AIVisualization style;
    };
    for (const bool history : {false, true}) {
        waiting.history = history ? std::optional<std::string>("46.6M tokens today") : std::nullopt;
        // The 2.5 shape puts the large layout into 160 points instead of 243.2, the tightest room
        // for its texts in this list.
        for (const Shape& shape : {Shape{WidgetSize::large, 3.8, AIVisualization::gauges},
                                   Shape{WidgetSize::large, 3.8, AIVisualization::bars},
                                   Shape{WidgetSize::large, 2.5, AIVisualization::gauges},
                                   Shape{WidgetSize::medium, 2.2, AIVisualization::gauges}}) {
            const auto style = shape.style;
            AIUsageWidgetModel model;
            model.pages = {waiting};
            model.size = shape.size;
            model.cardSize = {64 * shape.length, 64};
            model.style = style;
            // Length, style and history together make the name unique: 3.8 becomes 38 and 2.5
            // becomes 25, so no picture overwrites another.
            const std::string name = "ai-widget-waiting-" + std::to_string(int(shape.length * 10)) + "-" +
                                     std::to_string(int(style)) + (history ? "-history" : "");
            const View card = AIUsageWidgetView::body(model); // the laid-out tree points into it
            const LayoutNode laid = layout(card, model.cardSize);
            std::set<std::string> shown;
            visit(laid, [&](const LayoutNode& n) {
                // Containers and shapes are passed over; only text nodes are measured.
                if (!n.node || n.node->kind != Kind::text)
                    return true;
                const std::string& text = n.node->text.string;
                shown.insert(text);
                // Half a point is allowed on either side for rounding in the layout.
                EXPECT_GE(n.frame.minX(), -0.5) << name << ": " << text;
                EXPECT_LE(n.frame.maxX(), model.cardSize.width + 0.5) << name << ": " << text;
                // The whole text, wrapped at its width, needs no more height than it was given.
                const Size whole =
                    sizeThatFits(Text(text).font(n.environment.font), Proposal{n.frame.width(), std::nullopt});
                // The text is measured again with the font it was laid out in and the width it
                // received. If it then wants more height than its frame has, lines were lost.
                EXPECT_LE(whole.height, n.frame.height() + 0.5) << name << ": " << text << " is cut short";
                return true;
            });
            EXPECT_TRUE(shown.count("Claude")) << name;
            // With a history only today's count is required here, and without one the waiting text
            // is.
            EXPECT_TRUE(shown.count(history ? "46.6M tokens today" : "Waiting for Claude usage")) << name;
            ASSERT_TRUE(writePng(card, model.cardSize, 3, pngPath(name)));
        }
    }
}

// On a vertical dock a widget's card is taller than wide: every text shows
// whole inside it, none cut short with an ellipsis.
TEST(AIUsageWidgetRender, ATallCardOnAVerticalDockFitsItsTexts) {
    AIUsageWidgetPages::Page waiting;
    waiting.title = "Claude";
    waiting.symbol = "sparkles";
    waiting.waiting = "Waiting for Claude usage";
    for (const WidgetSize size : {WidgetSize::medium, WidgetSize::large}) {
        for (const bool empty : {false, true}) {
            AIUsageWidgetModel model;
            // With no pages the card must show something of its own, and that text has to fit as
            // well.
            if (!empty)
                model.pages = {waiting};
            // Both cards are 51.5 points wide. The medium one is 140.8 points high and the large
            // one 243.2, so long words are the hard case here, not the number of lines.
            model.size = size;
            // A 64-point dock's card: 824/1024 of the tile across, its slot's length along.
            model.cardSize = {64 * 824.0 / 1024, 64 * (size == WidgetSize::large ? 3.8 : 2.2)};
            const View card = AIUsageWidgetView::body(model); // the laid-out tree points into it
            const LayoutNode laid = layout(card, model.cardSize);
            int texts = 0;
            visit(laid, [&](const LayoutNode& n) {
                if (!n.node || n.node->kind != Kind::text)
                    return true;
                ++texts;
                const std::string& text = n.node->text.string;
                EXPECT_GE(n.frame.minX(), -0.5) << text;
                EXPECT_LE(n.frame.maxX(), model.cardSize.width + 0.5) << text;
                EXPECT_LE(n.frame.maxY(), model.cardSize.height + 0.5) << text;
                // The whole text, wrapped at its width, needs no more height than it was given.
                const Size whole =
                    sizeThatFits(Text(text).font(n.environment.font), Proposal{n.frame.width(), std::nullopt});
                EXPECT_LE(whole.height, n.frame.height() + 0.5) << text << " is cut short";
                return true;
            });
            // The checks above run only for texts that were found. Without this count a card that
            // drew no text would pass them all.
            EXPECT_GE(texts, 1) << "size " << int(size);
            ASSERT_TRUE(writePng(AIUsageWidgetView::body(model), model.cardSize, 3,
                                 pngPath("ai-widget-tall-" + std::to_string(int(size)) + (empty ? "-empty" : ""))));
        }
    }
}

TEST(AIUsageShareRender, TheCardUnderTheDefaultsAndWhenNothingIsChosen) {
    // Defaults held in memory keep the settings of whoever runs the test out of the result. The
    // one object is shared by the whole test, so the style set last in the loop still holds after
    // it.
    auto defaults = UserDefaults::inMemory("share-render");
    for (auto style : {"bars", "gauges"}) {
        defaults->set("aiUsagePopupStyle", PlistValue(std::string(style)));
        const auto content = AIUsageShareImage::makeContent(now, busyValues(), *defaults);
        // No option has been stored, so this is the selection a user gets before choosing
        // anything.
        const AIUsageShareSelection selection(AIUsageShareImage::enabledOptions(*defaults));
        writeFitted(AIUsageShareCard::body(content, selection), ShareCardStyle::width, std::string("ai-share-") + style,
                    ShareCardStyle::background());
        Inspector inspector(AIUsageShareCard::body(content, selection), {ShareCardStyle::width, 3000});
        EXPECT_TRUE(inspector.find("Percentages show what’s used"));
        EXPECT_TRUE(inspector.find("Opus Weekly Limit"));
    }
    const auto content = AIUsageShareImage::makeContent(now, busyValues(), *defaults);
    // The option generated alone does not count as content, so the card has to ask for a choice
    // instead of coming out nearly empty.
    const AIUsageShareSelection none(std::set<std::string>{"generated"});
    writeFitted(AIUsageShareCard::body(content, none), ShareCardStyle::width, "ai-share-nothing",
                ShareCardStyle::background());
    Inspector inspector(AIUsageShareCard::body(content, none), {ShareCardStyle::width, 800});
    EXPECT_TRUE(inspector.find("Choose what to include."));
}

} // namespace

#include "Foundation/MainQueue.h"
#include "Support/TemporaryFolder.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Widgets/AIUsage/Views/AIUsageViewModels.h"

namespace {

TEST(AIUsageViewModels, TheSettingsReachTheViewsWithTheirDeclaredDefaults) {
    ManualClock clock;
    harbex::testing::TemporaryHome home;
    const AIUsagePaths paths(home.path);
    AIUsageLog log(paths.log(), "app");
    // The store's services point to the log and the hub. Both are declared before the store and so
    // are destroyed after it; moving them below it would leave the store with dangling pointers at
    // the end.
    AIProviderHub hub(AIProviderHub::Services{home.path, {}, {}, {}});
    AIUsageStore::Services services{paths};
    services.log = &log;
    services.defaults = UserDefaults::inMemory("view-models");
    services.hub = &hub;
    // A fixed answer replaces the real check, so the result does not depend on a helper installed
    // on the machine.
    services.checkHelper = [](Date) { return AIUsageHelperControl::Health::notInstalled(); };
    AIUsageStore store(std::move(services));

    // Nothing is stored yet, so these are the defaults: compact, Codex shown, bars.
    auto popup = AIUsageViewModels::popup(store, clock.now());
    EXPECT_FALSE(popup.settings.detailed);
    EXPECT_TRUE(popup.settings.showCodex);
    EXPECT_EQ(popup.style, AIVisualization::bars);
    // services was moved into the store, so the defaults are reached through it from here on. A
    // model is a snapshot of the settings: it has to be built again before a new value shows.
    store.defaults().set("aiPopupDetailed", PlistValue(true));
    store.defaults().set("aiUsagePopupStyle", PlistValue(std::string("gauges")));
    popup = AIUsageViewModels::popup(store, clock.now());
    EXPECT_TRUE(popup.settings.detailed);
    EXPECT_EQ(popup.style, AIVisualization::gauges);

    auto widget = AIUsageViewModels::widget(store, WidgetSize::large, {243, 64}, 0, false, clock.now());
    // Only the popup's style has been set so far, and the widget follows it. Once
    // aiUsageWidgetStyle has a value of its own below, that one wins and the widget shows bars
    // while the popup's setting stays at gauges.
    EXPECT_EQ(widget.style, AIVisualization::gauges);
    EXPECT_FALSE(widget.overview);
    store.defaults().set("aiUsageWidgetView", PlistValue(std::string("overview")));
    store.defaults().set("aiUsageWidgetStyle", PlistValue(std::string("bars")));
    widget = AIUsageViewModels::widget(store, WidgetSize::large, {243, 64}, 0, false, clock.now());
    EXPECT_TRUE(widget.overview);
    EXPECT_EQ(widget.style, AIVisualization::bars);
}

} // namespace

#include "Widgets/AIUsage/Views/LocalUsageSection.h"

namespace {

// Each period is a different edge case. Today has a cost but no tokens or models, yesterday has
// tokens but no cost and two unpriced models, and the last 30 days have a known cost of zero.
LocalUsageSection section(bool estimatesCost) {
    LocalUsageSection shown;
    shown.key = "claude";
    shown.usage.today = period(0, 0.5);
    shown.usage.today.models.clear();
    shown.usage.yesterday = period(1'234'567, std::nullopt, 2);
    shown.usage.last30Days = period(999, 0);
    shown.estimatesCost = estimatesCost;
    return shown;
}

TEST(LocalUsageSectionView, RowsCostsAndTheUnpricedNote) {
    std::vector<std::string> toggled;
    LocalUsageSection claude = section(true);
    claude.toggleRow = [&](const std::string& key) { toggled.push_back(key); };
    claude.costsExpanded = true;
    Inspector inspector(claude.body(), {340, 900});
    // Today's row is judged by its tokens: the cost of 0.5 does not turn it into usage.
    EXPECT_TRUE(inspector.find("No usage"));
    EXPECT_TRUE(inspector.find("1.2M tokens"));
    EXPECT_TRUE(inspector.find("999 tokens"));
    EXPECT_TRUE(inspector.find("—")); // yesterday has no cost
    // The second sentence is there because yesterday counts two models without a price.
    EXPECT_TRUE(inspector.find("API-equivalent estimates, not what your plan charges. * Some models have no price, so "
                               "their cost isn’t included."));
    inspector.tap(inspector.get(TestId{"claude.today"}));
    inspector.tap(inspector.get(TestId{"claude.yesterday"}));
    // Both rows were tapped but only one key arrived. The view itself ignores the tap on today, so
    // the owner of toggleRow does not have to filter it.
    EXPECT_EQ(toggled, std::vector<std::string>{"claude.yesterday"}); // a row without tokens never opens

    LocalUsageSection codex = section(false);
    codex.key = "codex";
    // Costs are marked as open on purpose: with estimatesCost false the section must stay away
    // even then, although today has a cost.
    codex.costsExpanded = true;
    codex.expanded = {"codex.yesterday"};
    Inspector codexInspector(codex.body(), {340, 900});
    EXPECT_FALSE(codexInspector.find("Estimated Costs"));
    // The open row is yesterday, where 864'196 of 1'234'567 tokens round to 70%.
    EXPECT_TRUE(codexInspector.find("70% of tokens"));
    EXPECT_FALSE(codexInspector.find("90% of estimated cost"));

    LocalUsageSection unpriced = section(true);
    // Yesterday never had a cost, so after these two resets no period has one, and the heading
    // goes although estimates are allowed.
    unpriced.usage.today.cost.reset();
    unpriced.usage.last30Days.cost.reset();
    Inspector unpricedInspector(unpriced.body(), {340, 900});
    EXPECT_FALSE(unpricedInspector.find("Estimated Costs"));
    writeFitted(claude.body(), 340, "ai-local-usage", popupBacking);
}

TEST(LocalUsageSectionView, ABreakdownSlidesInOnASpring) {
    // Holds the keys of the open rows outside the view. It is declared before the scene, whose
    // builder refers to it, and so outlives it.
    Published<std::set<std::string>> open;
    LocalUsageSection shown = section(true);
    shown.toggleRow = [&](const std::string& key) {
        auto keys = open.get();
        // erase returns 0 when the key was not there, which means the row was closed and must now
        // open. The changed copy is assigned back as a whole, so the Published value sees one
        // change.
        if (!keys.erase(key))
            keys.insert(key);
        open = keys;
    };
    Scene scene(
        [&] {
            // Each build starts from a fresh copy of the section and takes the open rows from the
            // published set, so a rebuild after a tap draws the new state.
            LocalUsageSection drawn = shown;
            drawn.expanded = open();
            return drawn.body();
        },
        {340, 600});
    Inspector inspector(scene);
    EXPECT_FALSE(inspector.find("70% of tokens"));
    inspector.tap(inspector.get(TestId{"claude.yesterday"}));
    // The tap only changes the set. The new row is looked for after the scene has been updated.
    scene.update();
    ASSERT_TRUE(inspector.find("70% of tokens"));
    // The change is animated, and settles within the spring's time.
    EXPECT_TRUE(scene.isAnimating());
    scene.advance(0.05);
    EXPECT_TRUE(scene.isAnimating());
    // Together with the step before, 1.05 s have passed, by which time the spring must be at rest.
    // If it never settled, the scene would go on asking for frames.
    scene.advance(1.0);
    EXPECT_FALSE(scene.isAnimating());
    // Closing animates as well.
    inspector.tap(inspector.get(TestId{"claude.yesterday"}));
    // The second tap finds the key in the set and removes it, so this update draws the row closed
    // again.
    scene.update();
    EXPECT_TRUE(scene.isAnimating());
}

} // namespace
