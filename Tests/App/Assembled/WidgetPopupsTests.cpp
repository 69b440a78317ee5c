#include "AssembledApp.h"
#include "Dock/Core/DockNotices.h"
#include "Dock/Layout/DockSlot.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Platform/RemindersDatabase.h"
#include "UI/Services.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"
#include "Widgets/Clock/ClockEventsStore.h"
#include "Widgets/Clock/RemindersStore.h"
#include "Widgets/Clock/TimerStore.h"
#include "Widgets/Clock/Views/TimerWidget.h"
#include "Widgets/Framework/WidgetPopupView.h"
#include "Widgets/Markets/MarketStore.h"
#include "Widgets/System/SpeedTest.h"

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <stdexcept>

namespace harbex::testing {

namespace {

WidgetConfiguration widget(DockWidgetKind kind, std::optional<WidgetStyle> style = std::nullopt) {
    WidgetConfiguration configuration;
    configuration.id = UUID::random();
    configuration.kind = kind;
    configuration.size = WidgetSize::small;
    configuration.style = style;
    configuration.layoutVersion = WidgetConfiguration::currentLayoutVersion;
    return configuration;
}

// The widgets these tests open, put on the dock through the settings file as a
// user's own list would be.
const std::vector<WidgetConfiguration>& dockWidgets() {
    static const std::vector<WidgetConfiguration> list = {
        widget(DockWidgetKind::clock, WidgetStyle::timer),
        widget(DockWidgetKind::clock, WidgetStyle::digital),
        widget(DockWidgetKind::network),
        widget(DockWidgetKind::system),
        widget(DockWidgetKind::reminders),
        widget(DockWidgetKind::notes),
        widget(DockWidgetKind::currency),
        widget(DockWidgetKind::aiUsage),
        widget(DockWidgetKind::weather),
    };
    return list;
}

const WidgetConfiguration& configured(DockWidgetKind kind, std::optional<WidgetStyle> style = std::nullopt) {
    for (const auto& configuration : dockWidgets())
        if (configuration.kind == kind && (!style || configuration.style == style))
            return configuration;
    throw std::logic_error("no such widget on the test dock");
}

} // namespace

// The application with those widgets on its dock; each test opens one popup
// with a click on its tile, changes the popup's store while it shows, and reads
// what the shown popup draws.
class WidgetPopups : public AssembledApp {
public:
    PlistValue::Dictionary initialSettings() override {
        const std::string json = WidgetConfiguration::encodeList(dockWidgets());
        return {{"onboardingCompleted", true},
                {WidgetSettings::dockWidgets.name, PlistValue(PlistValue::Data(json.begin(), json.end()))}};
    }

    // Clicks the widget's tile; fails unless its popup shows afterwards.
    // A timer's ring takes the clicks in its tile's middle: its popup opens from the card beside it.
    void open(const WidgetConfiguration& configuration) {
        const bool ringInMiddle =
            configuration.style == WidgetStyle::timer || configuration.style == WidgetStyle::pomodoro;
        click(ringInMiddle ? besideTheRing(configuration.id.uuidString()) : slotPoint(configuration.id.uuidString()));
        settle(0.5);
        ASSERT_NE(popupWindow(), nullptr) << "the tile's click opens its popup";
        // The popup grows in on the frame clock: clicks land where it stands once grown.
        popupSettles();
    }

    QPoint besideTheRing(const std::string& slotID) {
        const Rect tile = dock().flipped(dock().popupAnchor(slotID).value_or(Rect()));
        // Left of the ring's middle, between the ring and the card's edge.
        return QPoint(int(tile.midX() - 0.3 * tile.width()), int(tile.midY()));
    }

    std::optional<ui::Element> inPopup(const std::string& text) {
        auto* window = popupWindow();
        if (!window)
            return std::nullopt;
        ui::Inspector inspector(window->scene());
        return inspector.find(text);
    }
    std::optional<ui::Element> inPopup(const ui::TestId& id) {
        auto* window = popupWindow();
        if (!window)
            return std::nullopt;
        ui::Inspector inspector(window->scene());
        return inspector.find(id);
    }
    bool popupShows(const std::string& text) { return inPopup(text).has_value(); }

    // The frame of a node of the popup, in the popup window's coordinates.
    Rect popupFrame(const ui::Element& element) {
        ui::Inspector inspector(popupWindow()->scene());
        return inspector.frame(element);
    }
    bool popupEnabled(const ui::Element& element) {
        ui::Inspector inspector(popupWindow()->scene());
        return inspector.isEnabled(element);
    }

    // Clicks a node of the popup with the mouse.
    void clickInPopup(const std::string& text) {
        const auto element = inPopup(text);
        ASSERT_TRUE(element) << "the popup shows no \"" << text << "\"";
        const Rect frame = popupFrame(*element);
        click(popupWindow()->mapToGlobal(QPoint(int(frame.midX()), int(frame.midY()))));
    }
    void clickInPopup(const ui::TestId& id) {
        const auto element = inPopup(id);
        ASSERT_TRUE(element) << "the popup shows no " << id.value;
        const Rect frame = popupFrame(*element);
        click(popupWindow()->mapToGlobal(QPoint(int(frame.midX()), int(frame.midY()))));
    }

    // A native editor of the popup (a text field or the note's editor).
    template <class Editor>
    Editor* popupEditor() {
        auto* window = popupWindow();
        if (!window)
            return nullptr;
        const auto editors = window->findChildren<Editor*>();
        return editors.empty() ? nullptr : editors.front();
    }
};

// ---- A crash --------------------------------------------------------------------

// Without a speed-test tool, "Speed Test" says so in the popup, and its buttons
// keep working: none of them may end the application.
TEST_F(WidgetPopups, TheNetworkPopupsSpeedTestButtonsLeaveTheAppRunning) {
    open(configured(DockWidgetKind::network));
    clickInPopup("Speed Test");
    ASSERT_NE(popupWindow(), nullptr);
    EXPECT_TRUE(
        popupShows("This computer doesn\u2019t have a speed test program. Install speedtest-cli or librespeed-cli."))
        << "the tool's absence is told where the result would be";
    clickInPopup("Hide");
    EXPECT_TRUE(popupShows("Speed Test")) << "the card hides and the live card offers the test again";
    clickInPopup("Speed Test");
    clickInPopup("Retest");
    EXPECT_TRUE(popupShows("Retest"));
    EXPECT_EQ(SpeedTest::shared().phase().kind, SpeedTest::PhaseKind::failed);
}

// ---- Popups that follow their stores ------------------------------------------------

// A timer started from its popup counts down in the popup, and a pause and a
// reset pressed there show at once. Its card on the dock shows the same second
// as the popup all along, and a reset at once too: its small card shows only
// the ring, whose arc of the time left ends at the popup's second.
TEST_F(WidgetPopups, TheTimerPopupFollowsItsTimer) {
    open(configured(DockWidgetKind::clock, WidgetStyle::timer));
    ASSERT_TRUE(popupShows("5:00"));
    auto cardShows = [&](const std::string& text) {
        ui::Inspector inspector(dock().panel().scene());
        const auto arc = inspector.find(ui::TestId{"timer.ring.left"});
        if (!arc)
            return false;
        const ui::LayoutNode* shape = &inspector.node(*arc);
        while (shape->node->shape->shape != ui::ShapeKind::arc && !shape->children.empty())
            shape = &shape->children.front();
        const double left = shape->node->shape->endDegrees / 360 * TimerStore::timer().duration();
        return TimerStore::format(left) == text;
    };
    // Started twice, half a second apart: whatever the phase of the dock's own
    // second, one of the two runs starts far from it.
    for (const double shift : {0.0, 0.5}) {
        settle(shift);
        clickInPopup("1 min");
        EXPECT_TRUE(popupShows("Pause")) << "the main button follows the running timer";
        settle(1.1);
        for (int step = 0; step < 12; ++step) {
            const double remaining = TimerStore::timer().remaining(MainQueue::shared().now());
            // Just after a whole second the popup too waits a hair before it draws.
            if (remaining - std::floor(remaining) < 0.97) {
                const std::string left = TimerStore::format(remaining);
                EXPECT_TRUE(popupShows(left)) << "the dial counts down while the popup shows: " << left;
                EXPECT_TRUE(cardShows(left)) << "the card shows the popup's " << left << " (run " << shift << ")";
            }
            settle(0.1);
        }
        TimerStore::timer().reset();
        settle(0.1);
        EXPECT_TRUE(cardShows("1:00")) << "the card follows a reset at once";
    }
    clickInPopup("1 min");
    settle(1.2);
    clickInPopup("Pause");
    EXPECT_TRUE(popupShows("Resume"));
    TimerStore::timer().reset();
    settle(0.6);
    EXPECT_TRUE(popupShows("Start")) << "a change made elsewhere shows too";
    EXPECT_TRUE(popupShows("1:00"));
}

// The reminders popup changes as soon as access is allowed, and a reminder
// typed into it and submitted is kept and listed.
TEST_F(WidgetPopups, TheRemindersPopupFollowsAccessAndKeepsANewReminder) {
    open(configured(DockWidgetKind::reminders));
    clickInPopup("Allow Access to Reminders\u2026");
    settle(0.5);
    ASSERT_TRUE(popupShows("Nothing due today. All done!")) << "the open popup shows the granted list";

    auto* field = popupEditor<QLineEdit>();
    ASSERT_NE(field, nullptr);
    ASSERT_EQ(field->placeholderText(), QStringLiteral("New reminder for today"));
    field->setFocus();
    QTest::keyClicks(field, "Buy milk");
    QTest::keyClick(field, Qt::Key_Return);
    settle(0.5);
    EXPECT_TRUE(popupShows("Buy milk")) << "the new reminder is listed";
    EXPECT_FALSE(RemindersStore::shared().problem().has_value()) << RemindersStore::shared().problem().value_or("");
    const auto& items = RemindersStore::shared().items();
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const auto& item) { return item.title == "Buy milk"; }));
}

// A failing save is told in the open popup, not swallowed.
TEST_F(WidgetPopups, TheRemindersPopupSaysWhyASaveFailed) {
    RemindersDatabase::shared().setAuthorizationStatus(RemindersDatabase::fullAccess);
    open(configured(DockWidgetKind::reminders));
    RemindersDatabase::shared().failNextSave("The disk is full.");
    auto* field = popupEditor<QLineEdit>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, "Call back");
    QTest::keyClick(field, Qt::Key_Return);
    settle(0.5);
    EXPECT_TRUE(popupShows("The reminder couldn't be added: The disk is full."));
}

// The note's count and its copy button follow the typing.
TEST_F(WidgetPopups, TheQuickNoteCountsAsTheUserTypes) {
    open(configured(DockWidgetKind::notes));
    ASSERT_TRUE(popupShows("0 characters"));
    const auto copy = inPopup(ui::TestId{"notes.copy"});
    ASSERT_TRUE(copy);
    EXPECT_FALSE(popupEnabled(*copy));

    auto* editor = popupEditor<QPlainTextEdit>();
    ASSERT_NE(editor, nullptr);
    editor->setFocus();
    QTest::keyClicks(editor, "Hello");
    settle(0.2);
    EXPECT_TRUE(popupShows("5 characters"));
    EXPECT_TRUE(popupEnabled(*inPopup(ui::TestId{"notes.copy"})));
    clickInPopup(ui::TestId{"notes.copy"});
    EXPECT_EQ(ui::Services::shared().pasteboard().text(), std::optional<std::string>("Hello"));
}

// "Details" and "Less" change the open popup.
TEST_F(WidgetPopups, TheAIUsagePopupsModeButtonChangesTheOpenPopup) {
    // The set-up notice comes in above the button once the helper's health is
    // known, which moves the button: the click aims at where it stands after.
    ASSERT_TRUE(settleUntil([] { return AIUsageStore::shared().helperHealth.get().has_value(); }));
    open(configured(DockWidgetKind::aiUsage));
    ASSERT_TRUE(popupShows("Details"));
    clickInPopup("Details");
    EXPECT_TRUE(AIUsageStore::shared().defaults().boolValue("aiPopupDetailed"));
    EXPECT_TRUE(popupShows("Less")) << "the open popup turns detailed";
    clickInPopup("Less");
    EXPECT_TRUE(popupShows("Details"));
}

// A period row of the local usage opens its per-model breakdown on a click,
// and closes it on the next.
TEST_F(WidgetPopups, TheAIUsagePopupsPeriodRowOpensItsBreakdown) {
    ASSERT_TRUE(settleUntil([] { return AIUsageStore::shared().helperHealth.get().has_value(); }));
    // Claude Code's folder makes the Claude card eligible.
    folder.folder("home/.claude/projects");
    AIUsageStore& store = AIUsageStore::shared();
    store.refresh(true);
    ASSERT_TRUE(
        settleUntil([&] { return store.apps.get() && store.apps.get()->claudeCode && store.claude.get(); }, 60));
    store.defaults().set("aiPopupDetailed", true);
    LocalUsage usage;
    usage.today.tokens = 3000;
    usage.today.models = {{"Opus 4", 2000, std::nullopt}, {"Sonnet 4", 1000, std::nullopt}};
    usage.last30Days = usage.today;
    store.localUsage.set({{AIProviderID::claude, usage}});
    open(configured(DockWidgetKind::aiUsage));
    ASSERT_TRUE(inPopup(ui::TestId{"claude.today"})) << "the detailed Claude card lists today";
    EXPECT_FALSE(popupShows("67% of tokens"));
    clickInPopup(ui::TestId{"claude.today"});
    settle(0.5);
    EXPECT_TRUE(popupShows("67% of tokens")) << "the row opens its breakdown";
    EXPECT_TRUE(popupShows("33% of tokens"));
    clickInPopup(ui::TestId{"claude.today"});
    settle(0.5);
    EXPECT_FALSE(popupShows("67% of tokens")) << "a second click closes it";
}

// The notice's "Enable" grants the consent to read that login and asks the
// provider; its "Repair" runs the repair in the popup, showing a spinner.
TEST_F(WidgetPopups, TheAIUsageNoticesButtonsActInThePopup) {
    AIUsageStore& store = AIUsageStore::shared();
    ASSERT_TRUE(settleUntil([&] { return store.helperHealth.get().has_value(); }));
    store.hub().states.set({{AIProviderID::claude, AIProviderState::needsPermission()}});
    open(configured(DockWidgetKind::aiUsage));
    ASSERT_TRUE(popupShows("Allow Harbex to read your Claude login"));
    clickInPopup("Enable");
    EXPECT_TRUE(store.defaults().boolValue("aiUsageKeychainAccess.claude"));
    EXPECT_FALSE(windowNamed("aiUsageSetup")) << "Enable acts in place";

    store.hub().states.set({});
    store.helperHealth.set(AIUsageHelperControl::Health::notRunning("The helper exited."));
    settle(0.2);
    ASSERT_TRUE(popupShows("AI Usage helper is not running"));
    clickInPopup("Repair");
    // The repair ends by reading the helper's health again, which replaces the made-up one.
    EXPECT_TRUE(settleUntil(
        [&] {
            const auto& health = store.helperHealth.get();
            return !store.isWorking.get() && health && health->reason() != "The helper exited.";
        },
        60))
        << "the repair runs";
    EXPECT_FALSE(windowNamed("aiUsageSetup")) << "Repair acts in place";
}

// The AI-usage options redraw with the setting they change: a second click on
// a switch turns it back off at once.
TEST_F(WidgetPopups, TheAIUsageOptionsFollowTheirSettingsAtOnce) {
    // The set-up's attention row comes in once the helper's health is known, which moves the rows.
    ASSERT_TRUE(settleUntil([] { return AIUsageStore::shared().helperHealth.get().has_value(); }));
    open(configured(DockWidgetKind::aiUsage));
    clickInPopup(ui::TestId{"popup.settingsButton"});
    settle(0.5);
    popupSettles();
    // The wheel brings the rows into the popup's sight, as a user scrolls to them.
    for (int notch = 0; notch < 20; ++notch) {
        const auto row = inPopup(ui::TestId{"option.aiUsagePopupStyle.1"});
        ASSERT_TRUE(row);
        if (popupFrame(*row).maxY() + 120 < popupWindow()->height())
            break;
        const QPoint middle(popupWindow()->width() / 2, popupWindow()->height() / 2);
        QWheelEvent wheel(middle, popupWindow()->mapToGlobal(middle), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(popupWindow(), &wheel);
        settle(0.2);
    }
    UserDefaults& defaults = AIUsageStore::shared().defaults();
    clickInPopup(ui::TestId{"option.aiUsageShowsRemaining"});
    EXPECT_TRUE(defaults.boolValue("aiUsageShowsRemaining"));
    clickInPopup(ui::TestId{"option.aiUsageShowsRemaining"});
    EXPECT_FALSE(defaults.boolValue("aiUsageShowsRemaining")) << "the switch still showed the old value";
    clickInPopup(ui::TestId{"option.aiUsagePopupStyle.1"});
    clickInPopup(ui::TestId{"option.aiUsagePopupStyle.0"});
    EXPECT_EQ(defaults.string("aiUsagePopupStyle"), std::optional<std::string>("bars"));
}

// A watchlist row shows its remove button under the pointer, and it removes
// the symbol.
TEST_F(WidgetPopups, TheMarketsPopupRemovesTheSymbolUnderThePointer) {
    open(configured(DockWidgetKind::currency));
    const auto symbols = markets::MarketStore::shared().symbols.get();
    ASSERT_FALSE(symbols.empty());
    const std::string first = symbols.front();
    const auto remove = inPopup(ui::TestId{"markets.remove." + first});
    ASSERT_TRUE(remove);
    const Rect frame = popupFrame(*remove);
    const QPoint at = popupWindow()->mapToGlobal(QPoint(int(frame.midX()), int(frame.midY())));
    movePointer(at);
    {
        ui::Inspector inspector(popupWindow()->scene());
        EXPECT_GT(inspector.opacity(*inspector.find(ui::TestId{"markets.remove." + first})), 0.99)
            << "the button shows while the pointer is over its row";
    }
    click(at);
    const auto after = markets::MarketStore::shared().symbols.get();
    EXPECT_EQ(std::count(after.begin(), after.end(), first), 0);
    EXPECT_FALSE(inPopup(ui::TestId{"markets.remove." + first}));
}

// ---- Looks --------------------------------------------------------------------------

// The countdown chips stand side by side on one line each, and every name
// field shows its whole prompt.
TEST_F(WidgetPopups, TheClockEventsFormFitsItsColumn) {
    open(configured(DockWidgetKind::clock, WidgetStyle::digital));
    clickInPopup("Countdowns");
    std::vector<Rect> chips;
    for (int minutes : {1, 5, 10, 25, 60}) {
        const auto chip = inPopup(ui::TestId{"clockEvents.preset." + std::to_string(minutes)});
        ASSERT_TRUE(chip) << minutes;
        chips.push_back(popupFrame(*chip));
    }
    const Rect panel = popupFrame(*inPopup(ui::TestId{"popup.view"}));
    for (std::size_t i = 0; i < chips.size(); ++i) {
        EXPECT_NEAR(chips[i].height(), chips[0].height(), 0.5) << "chip " << i << " keeps its title on one line";
        EXPECT_LE(chips[i].maxX(), panel.maxX()) << "chip " << i;
        if (i > 0) {
            EXPECT_GE(chips[i].minX(), chips[i - 1].maxX()) << "chip " << i << " overlaps the one before";
        }
    }
    const auto hour = inPopup("1 h");
    ASSERT_TRUE(hour);
    const auto minute = inPopup("1m");
    ASSERT_TRUE(minute);
    EXPECT_NEAR(popupFrame(*hour).height(), popupFrame(*minute).height(), 0.5) << "\"1 h\" stays on one line";

    for (const char* kind : {"Alarms", "Countdowns", "Reminders"}) {
        clickInPopup(kind);
        auto* field = popupEditor<QLineEdit>();
        ASSERT_NE(field, nullptr) << kind;
        const int needed = field->fontMetrics().horizontalAdvance(field->placeholderText());
        EXPECT_LE(needed, field->contentsRect().width() - 4)
            << kind << ": \"" << field->placeholderText().toStdString() << "\" is cut";
    }
}

// The AI-usage popup's cards and footer take the popup's width, and the
// notice's button keeps its title on one line inside the notice.
TEST_F(WidgetPopups, TheAIUsagePopupFillsItsWidthAndItsNoticeButtonFits) {
    open(configured(DockWidgetKind::aiUsage));
    ASSERT_TRUE(settleUntil([] { return AIUsageStore::shared().helperHealth.get().has_value(); }))
        << "the store learns whether its helper is installed";
    settle(0.5);
    const auto footer = inPopup(ui::TestId{"footer"});
    ASSERT_TRUE(footer);
    EXPECT_GE(popupFrame(*footer).width(), 0.9 * WidgetPopupView::contentWidth);
    const auto notice = inPopup(ui::TestId{"notice"});
    ASSERT_TRUE(notice) << "a fresh home has no AI-usage set-up: the notice offers it";
    const auto button = inPopup("Set Up");
    ASSERT_TRUE(button);
    const Rect title = popupFrame(*button);
    const Rect box = popupFrame(*notice);
    EXPECT_LE(title.maxX(), box.maxX());
    EXPECT_LT(title.height(), 1.6 * popupFrame(*inPopup("AI Usage isn\u2019t set up yet")).height())
        << "\"Set Up\" on one line";
    EXPECT_GE(popupFrame(inPopup(ui::TestId{"card.empty"}).value_or(*footer)).width(),
              0.9 * WidgetPopupView::contentWidth);
}

// On a light dock the widget's settings preview still shows its text: the
// card is drawn as the dock draws it, text and card in one appearance.
class WidgetPreviewsOnALightDock : public WidgetPopups {
public:
    PlistValue::Dictionary initialSettings() override {
        auto settings = WidgetPopups::initialSettings();
        settings["dockMaterial"] = std::string("solid");
        settings["solidColor"] = std::string("custom");
        settings["solidCustomColor"] = std::string("#F4F4F4");
        return settings;
    }

    // The spread of luminance inside the preview card (its middle, clear of the
    // edges): text that shows on its card makes a wide spread.
    double previewContrast(const WidgetConfiguration& configuration, const std::string& picture) {
        open(configuration);
        clickInPopup(ui::TestId{"popup.settingsButton"});
        settle(0.5);
        popupSettles();
        const auto card = inPopup(ui::TestId{"widget.card." + configuration.id.uuidString()});
        EXPECT_TRUE(card) << "the settings show the preview";
        if (!card)
            return 0;
        const Rect frame = popupFrame(*card);
        const QImage shot = popupWindow()->grab().toImage();
        std::filesystem::create_directories(HARBEX_TEST_ARTIFACT_DIR);
        shot.save(QString::fromStdString(std::string(HARBEX_TEST_ARTIFACT_DIR) + "/" + picture));
        const double scale = shot.devicePixelRatio();
        std::vector<double> values;
        for (int y = int((frame.minY() + 0.15 * frame.height()) * scale);
             y < int((frame.maxY() - 0.15 * frame.height()) * scale); ++y)
            for (int x = int((frame.minX() + 0.1 * frame.width()) * scale);
                 x < int((frame.maxX() - 0.1 * frame.width()) * scale); ++x) {
                const QColor c = shot.pixelColor(x, y);
                values.push_back(0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF());
            }
        if (values.empty())
            return 0;
        std::sort(values.begin(), values.end());
        return values[values.size() * 98 / 100] - values[values.size() * 2 / 100];
    }
};

TEST_F(WidgetPreviewsOnALightDock, TheClockAndWeatherPreviewsShowTheirText) {
    EXPECT_GT(previewContrast(configured(DockWidgetKind::clock, WidgetStyle::digital), "ClockPreviewOnALightDock.png"),
              0.4);
    dock().closePopups();
    settle(1);
    EXPECT_GT(previewContrast(configured(DockWidgetKind::weather), "WeatherPreviewOnALightDock.png"), 0.4);
}

// ---- Popups that show the time -----------------------------------------------------

struct ScheduleCase {
    const char* name;
    DockWidgetKind kind;
    std::optional<WidgetStyle> style;
    std::function<void(WidgetPopups&)> before; // sets the store up before the popup opens
    std::vector<const char*> clicks;           // then clicked in the popup
    // What the popup shows in turn as time passes, one of them at a time (the
    // popup's own clock may run a little ahead of the main queue's while it grows in).
    std::vector<const char*> texts;
    double later; // seconds of the main queue's clock after which it shows a later one
};

[[maybe_unused]] void PrintTo(const ScheduleCase& row, std::ostream* out) { *out << row.name; }

class ScheduledPopups : public WidgetPopups, public ::testing::WithParamInterface<ScheduleCase> {
public:
    // Which of the case's texts the popup shows; none when it shows none of them.
    std::optional<std::size_t> shownText() {
        const auto& texts = GetParam().texts;
        for (std::size_t i = 0; i < texts.size(); ++i)
            if (popupShows(texts[i]))
                return i;
        return std::nullopt;
    }
};

// An open popup that shows the time is built again on its schedule and asks for
// no frame in between: left open, it costs about what the idle dock costs.
TEST_P(ScheduledPopups, MoveOnTheirScheduleAndAskForNoFramesBetween) {
    const ScheduleCase& row = GetParam();
    if (row.before)
        row.before(*this);
    open(configured(row.kind, row.style));
    for (const char* text : row.clicks)
        clickInPopup(text);
    const auto first = shownText();
    ASSERT_TRUE(first) << "the popup shows one of the case's texts";
    EXPECT_TRUE(popupSettles()) << "the open popup still wants frames once it stands";
    settle(row.later);
    const auto then = shownText();
    ASSERT_TRUE(then);
    if (row.texts.size() > 1) {
        EXPECT_GT(*then, *first) << "the popup moves on with the clock";
    }
    EXPECT_TRUE(popupSettles());
}

const std::vector<ScheduleCase> scheduleCases = {
    {"RunningTimer",
     DockWidgetKind::clock,
     WidgetStyle::timer,
     [](WidgetPopups&) { TimerStore::timer().start(60); },
     {},
     {"1:00", "0:59", "0:58", "0:57", "0:56"},
     1.0},
    {"ClockWithACountdown",
     DockWidgetKind::clock,
     WidgetStyle::digital,
     [](WidgetPopups&) { ClockEventsStore::shared().addCountdown(10, "Tea"); },
     {"Countdowns"},
     {"10:00", "9:59", "9:58", "9:57", "9:56"},
     1.0},
    {"System", DockWidgetKind::system, std::nullopt, {}, {}, {"Activity"}, 2.5},
};

INSTANTIATE_TEST_SUITE_P(Popups, ScheduledPopups, ::testing::ValuesIn(scheduleCases),
                         [](const ::testing::TestParamInfo<ScheduleCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace harbex::testing

namespace harbex::testing {

// A dock with a search box: its popup starts afresh at every opening.
class FreshPopups : public WidgetPopups {
public:
    WidgetConfiguration search = widget(DockWidgetKind::search);
    PlistValue::Dictionary initialSettings() override {
        const std::string json = WidgetConfiguration::encodeList({search});
        return {{"onboardingCompleted", true},
                {WidgetSettings::dockWidgets.name, PlistValue(PlistValue::Data(json.begin(), json.end()))}};
    }
};

// What a popup keeps for itself while it shows (the search's query) is gone
// when it opens again: each opening is a new appearance.
TEST_F(FreshPopups, TheSearchPopupOpensWithAnEmptyQuery) {
    open(search);
    auto* field = popupEditor<QLineEdit>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, "report");
    settle(0.3);
    ASSERT_EQ(field->text(), QStringLiteral("report"));
    click(slotPoint(search.id.uuidString())); // the tile closes its popup
    settle(1.5);
    ASSERT_EQ(popupWindow(), nullptr);
    open(search);
    field = popupEditor<QLineEdit>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QString()) << "the popup came back with the last query";
}

// ---- The timer's tiles -----------------------------------------------------------

// A medium timer tile and a large Pomodoro tile on the dock, clicked as a user would.
class TimerTiles : public WidgetPopups {
public:
    WidgetConfiguration timer = sized(widget(DockWidgetKind::clock, WidgetStyle::timer), WidgetSize::medium);
    WidgetConfiguration pomodoro = sized(widget(DockWidgetKind::clock, WidgetStyle::pomodoro), WidgetSize::large);
    static WidgetConfiguration sized(WidgetConfiguration configuration, WidgetSize size) {
        configuration.size = size;
        return configuration;
    }
    // The test screen has room for one wide widget beside the apps at its full size, with small icons.
    virtual std::vector<WidgetConfiguration> tiles() { return {timer}; }
    PlistValue::Dictionary initialSettings() override {
        const std::string json = WidgetConfiguration::encodeList(tiles());
        return {{"onboardingCompleted", true},
                {"iconSize", std::int64_t(36)},
                {WidgetSettings::dockWidgets.name, PlistValue(PlistValue::Data(json.begin(), json.end()))}};
    }
    void TearDown() override {
        TimerStore::timer().reset();
        TimerStore::pomodoro().reset();
        WidgetPopups::TearDown();
    }
    bool dockShows(const std::string& text) {
        settle(0.1);
        ui::Inspector inspector(dock().panel().scene());
        return inspector.find(text).has_value();
    }
};

// The ring starts, pauses and resumes the timer without opening its popup;
// the chips start a preset, add a minute and reset, on the tile itself.
TEST_F(TimerTiles, TheTilesRingAndChipsWorkTheTimer) {
    TimerStore& store = TimerStore::timer();
    ASSERT_TRUE(dockShows("5:00"));
    clickOn(ui::TestId{"timer.ring"});
    EXPECT_TRUE(std::holds_alternative<TimerStore::Running>(store.state())) << "a click on the ring starts it";
    EXPECT_EQ(popupWindow(), nullptr) << "the ring's click opens no popup";
    settle(2);
    clickOn(ui::TestId{"timer.ring"});
    EXPECT_TRUE(std::holds_alternative<TimerStore::Paused>(store.state())) << "and pauses it";
    clickOn("+1m");
    EXPECT_TRUE(std::holds_alternative<TimerStore::Running>(store.state())) << "a paused timer runs again";
    EXPECT_GT(store.remaining(MainQueue::shared().now()), 300);
    clickOn(ui::TestId{"timer.reset"});
    EXPECT_TRUE(std::holds_alternative<TimerStore::Idle>(store.state()));
    clickOn("25m");
    EXPECT_NEAR(store.remaining(MainQueue::shared().now()), 1500, 1);
    EXPECT_EQ(popupWindow(), nullptr);
    settle(1.2);
    EXPECT_TRUE(dockShows(TimerStore::format(store.remaining(MainQueue::shared().now()))));
}

class PomodoroTile : public TimerTiles {
public:
    std::vector<WidgetConfiguration> tiles() override { return {pomodoro}; }
};

// The large Pomodoro tile tells the next phase and the sessions done, and skips.
TEST_F(PomodoroTile, TheLargePomodoroTileSkipsToTheBreak) {
    ASSERT_TRUE(dockShows("Break \u00B7 5m"));
    EXPECT_TRUE(dockShows("0 done today"));
    clickOn("Skip");
    EXPECT_EQ(TimerStore::pomodoro().phase(), TimerStore::Phase::shortBreak);
    EXPECT_TRUE(dockShows("Short Break"));
    EXPECT_TRUE(dockShows("Focus \u00B7 25m"));
    EXPECT_EQ(popupWindow(), nullptr);
}

// A finished timer's tile says so and blinks, drawn again each second on its own.
TEST_F(TimerTiles, AFinishedTimersTileSaysDoneAndBlinks) {
    TimerStore::timer().start(3);
    settle(4);
    ASSERT_TRUE(std::holds_alternative<TimerStore::Finished>(TimerStore::timer().state()));
    EXPECT_TRUE(dockShows("Done"));
    EXPECT_FALSE(dockShows("0:00"));
    std::set<double> opacities;
    for (int step = 0; step < 6; ++step) {
        ui::Inspector inspector(dock().panel().scene());
        if (const auto tile = inspector.find(ui::TestId{"timer.tile"}))
            opacities.insert(std::round(100 * inspector.opacity(*tile)) / 100);
        settle(0.5);
    }
    EXPECT_EQ(opacities, (std::set<double>{0.55, 1.0}));
}

} // namespace harbex::testing

namespace harbex::testing {

// With the layout locked, "Remove Widget" in a popup's settings keeps the
// widget and says why, with the notice the dock shows for every refused change.
TEST_F(WidgetPopups, ARemovalRefusedWhileLockedShowsTheNotice) {
    settings()->set("layoutLocked", true);
    settle(0.2);
    int notices = 0;
    const Subscription counting = DockNotices::posted().connect([&](const DockNotice&) { ++notices; });
    const auto& clock = configured(DockWidgetKind::clock, WidgetStyle::digital);
    open(clock);
    clickInPopup(ui::TestId{"popup.settingsButton"});
    settle(0.5);
    popupSettles();
    // The button sits at the end of the settings: scrolled to with the wheel.
    for (int turn = 0; turn < 12; ++turn) {
        const auto button = inPopup(ui::TestId{"settings.removeButton"});
        ASSERT_TRUE(button);
        if (popupFrame(*button).maxY() + 60 < popupWindow()->height())
            break;
        const QPoint middle(popupWindow()->width() / 2, popupWindow()->height() / 2);
        QWheelEvent wheel(middle, popupWindow()->mapToGlobal(middle), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(popupWindow(), &wheel);
        settle(0.2);
    }
    clickInPopup(ui::TestId{"settings.removeButton"});
    settle(0.5);
    EXPECT_EQ(notices, 1) << "the refusal is told";
    EXPECT_TRUE(pointOf(DockNotices::lockedText)) << "the notice shows";
    const auto& widgets = dock().model().widgets.get();
    EXPECT_TRUE(std::any_of(widgets.begin(), widgets.end(), [&](const WidgetConfiguration& w) {
        return w.id == clock.id;
    })) << "the widget stays";
}

} // namespace harbex::testing
