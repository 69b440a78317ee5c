/*
 * Builds the network, temperature and system popups as view trees. The live functions note the
 * signals they depend on, copy the monitors' values into plain data, attach the callbacks and
 * return a body; when a signal fires, the scene runs that path again. What has to survive such a
 * rebuild, such as a number's roll, the visibility of the speed-test card or the page being shown,
 * sits in State cells found by string keys. Callbacks run after the popup value that made them is
 * gone, so they hold copies of the handles and functions they need, and references only to the
 * long-lived monitors.
 */
#include "Widgets/System/Views/SystemPopups.h"

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Calendar.h"
#include "Foundation/MainQueue.h"
#include "Foundation/ObservationTracking.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PlatformWorld.h"
#include "UI/State.h"
#include "Widgets/Framework/WidgetFormat.h"
#include "Widgets/Framework/WidgetParts.h"
#include "Widgets/System/ConnectionMonitor.h"
#include "Widgets/System/SpeedTestMath.h"
#include "Widgets/System/SystemMonitor.h"
#include "Widgets/System/TemperatureMonitor.h"
#include "Widgets/System/Views/SystemViews.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>

namespace harbex {

using namespace ui;
using Metric = SpeedTest::Metric;
using PhaseKind = SpeedTest::PhaseKind;

namespace {

Paint primary(double opacity = 1) { return Paint(Style::primary).opacity(opacity); }

// A rounded card of the popups: 14 pt corners on a faint fill.
View card(View content, double opacity = 0.05) {
    return content.background(RoundedRectangle(14, CornerStyle::continuous).fill(primary(opacity)));
}

// The given colour reaches the symbol only; the title takes whatever style the caller sets on the
// result.
View iconLabel(const std::string& symbol, Paint iconColor, View title, double spacing = 4) {
    return HStack(Alignment::center, spacing, {Symbol(symbol).foregroundStyle(std::move(iconColor)), std::move(title)});
}

// A small text button on a faint capsule, the popups' control size.
View smallButton(const std::string& title, std::function<void()> action,
                 std::optional<std::string> symbol = std::nullopt) {
    View label = Text(title);
    if (symbol)
        label = HStack(Alignment::center, 4, {Symbol(*symbol), std::move(label)});
    // A missing action becomes one that does nothing, since calling an empty std::function on a
    // click would throw.
    return Button(
        label.font(Font::system(11, Weight::medium))
            .lineLimit(1)
            .fixedSize()
            .paddingHorizontal(9)
            .paddingVertical(3)
            .background(Capsule().fill(primary(0.12))),
        action ? std::move(action) : [] {}, ButtonStyle::plain);
}

// The scene rebuilds when the signal fires, as it does for a published value it read.
template <class S>
void observe(const S& signal) {
    // The signal's address serves as its identity and the subscription refers to the signal
    // itself, so the signal has to outlive the scene that observes it.
    ObservationTracking::noteRead(&signal, [&signal](std::function<void()> changed) {
        return signal.connect([changed = std::move(changed)] { changed(); });
    });
}

// Values that are not finite are skipped, and as the search starts at 0, empty or negative lists
// give 0.
double largest(const std::vector<double>& a, const std::vector<double>& b) {
    double top = 0;
    for (const auto* list : {&a, &b})
        for (double v : *list)
            if (std::isfinite(v))
                top = std::max(top, v);
    return top;
}

std::vector<double> list(const std::deque<double>& values) { return {values.begin(), values.end()}; }

// Takes the first number of the file. A missing or unreadable file gives 0, which the popup prints
// as "0h 0m".
double uptimeSeconds() {
    std::ifstream file("/proc/uptime");
    double seconds = 0;
    file >> seconds;
    return file ? seconds : 0;
}

std::string osVersion() {
    std::ifstream file("/etc/os-release");
    std::string line;
    while (std::getline(file, line))
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            // 12 is the length of "PRETTY_NAME=".
            std::string value = line.substr(12);
            // Quotes are taken off only as a pair; the size test keeps a lone quote from counting
            // as both the first and the last character.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            return value;
        }
    return "Linux";
}

} // namespace

// ---- Speed metric cell ---------------------------------------------------------

double SpeedMetricCell::revealProgress(double time) {
    // Written as a negation so that NaN ends up here too and gives 0.
    if (!(time > 0))
        return 0;
    if (time >= 1)
        return 1;
    // The cubic Bézier from (0, 0) over (0.16, 1) and (0.3, 1) to (1, 1): find
    // the parameter whose x is `time` by bisection, then its y.
    auto bezier = [](double a, double b, double s) {
        // The end points are 0 and 1, so the first term of the cubic vanishes and the last is s³.
        // a and b are one coordinate of the two control points.
        const double r = 1 - s;
        return 3 * r * r * s * a + 3 * r * s * s * b + s * s * s;
    };
    double low = 0, high = 1;
    // x rises steadily with the parameter, so each halving keeps the one solution between low and
    // high. Forty of them leave an interval of about 1e-12.
    for (int i = 0; i < 40; ++i) {
        const double mid = (low + high) / 2;
        (bezier(0.16, 0.3, mid) < time ? low : high) = mid;
    }
    // Both control points have y = 1, which makes this 1 - (1 - s)³. For s = 0.5 the x is 0.2975
    // and the y 0.875: after three tenths of the time nearly nine tenths of the way is done.
    return bezier(1, 1, (low + high) / 2);
}

// Brings the reveal in line with new content. Only a measured value with an id not seen before
// starts a roll; the other kinds stop one. They leave the remembered id alone, so the same
// measurement coming back after them does not roll again.
void SpeedMetricCell::Reveal::follow(const Content& content, bool animated, double now, bool reducesMotion) {
    using Kind = Content::Kind;
    switch (content.kind) {
    case Kind::empty:
    case Kind::waiting:
    case Kind::failed:
        // With the figure back at 0, the next animated result counts up from 0.
        shown = from = 0;
        startedAt.reset();
        return;
    case Kind::stale:
    case Kind::live:
        // The figure on screen becomes the starting point of the final result: a live 480 followed
        // by a measured 500 rolls from 480.
        shown = from = content.value;
        startedAt.reset();
        return;
    case Kind::measured: break;
    }
    // The same measurement again only updates the target. A roll that has begun keeps its starting
    // figure and time, otherwise the starting figure moves along.
    if (revealed && *revealed == content.id) {
        shown = content.value;
        if (!startedAt)
            from = content.value;
        return;
    }
    // Noted before the test for animation, so a result first shown without a roll does not get one
    // later.
    revealed = content.id;
    // Without a start time, look() returns the final figure before it works out any blur, offset
    // or opacity.
    if (!animated) {
        shown = from = content.value;
        settled = true;
        startedAt.reset();
        return;
    }
    // The figure drawn so far is where the number starts rolling from;
    // with Reduce Motion it starts at the new figure and only fades in.
    from = reducesMotion ? content.value : look(now).number;
    // look() above still needs the old target, starting figure and start time, so these fields are
    // overwritten only after it has run.
    shown = content.value;
    settled = false;
    reduceMotion = reducesMotion;
    startedAt = now;
}

// Works out the figure and its effects for one moment and changes nothing, so it can be asked for
// every frame and once more during the build.
SpeedMetricCell::Reveal::Look SpeedMetricCell::Reveal::look(double now) const {
    Look look;
    if (!startedAt || settled) {
        look.number = shown;
        if (!startedAt)
            return look;
    }
    const double length = reduceMotion ? reducedDuration : duration;
    // A clock before the start counts as 0 and one past the end as 1, so the figure never leaves
    // the range between its two ends.
    const double time = std::clamp((now - *startedAt) / length, 0.0, 1.0);
    // Reduce Motion eases out: 1 − (1 − t)².
    const double p = reduceMotion ? 1 - (1 - time) * (1 - time) : revealProgress(time);
    // Halfway, with p = 0.5, a roll from 480 to 500 shows 490 with a blur of 3, an offset of 3.5
    // and an opacity of 0.625. With Reduce Motion both ends are the same figure and only the
    // opacity moves, from 0.25 to 1.
    look.number = from + (shown - from) * p;
    look.blur = reduceMotion ? 0 : 6 * (1 - p);
    look.offset = reduceMotion ? 0 : 7 * (1 - p);
    look.opacity = 0.25 + 0.75 * p;
    // body() passes the opposite of this to its TimelineView.
    look.running = time < 1;
    return look;
}

std::string SpeedMetricCell::title(Metric metric) { return SpeedTest::name(metric); }

std::string SpeedMetricCell::symbol(Metric metric) {
    switch (metric) {
    case Metric::ping: return "stopwatch";
    case Metric::jitter: return "waveform.path";
    case Metric::download: return "arrow.down.circle.fill";
    case Metric::upload: return "arrow.up.circle.fill";
    }
    return "stopwatch";
}

Paint SpeedMetricCell::tint(Metric metric) {
    switch (metric) {
    case Metric::ping: return Color::green;
    case Metric::jitter: return Color::mint;
    case Metric::download: return Color::cyan;
    case Metric::upload: return Color::orange;
    }
    return Color::green;
}

// Has to choose in the same way as caption(), or the figure and the unit beside it would disagree.
std::string SpeedMetricCell::format(double value) const {
    return SpeedTest::isThroughput(metric) ? SpeedUnit::number(unit, value) : SpeedTestMath::milliseconds(value);
}

std::string SpeedMetricCell::caption() const { return SpeedTest::isThroughput(metric) ? SpeedUnit::label(unit) : "ms"; }

// Updates the kept reveal first and then wraps the drawing in a timeline, which draws through the
// other overload with the time of each frame.
View SpeedMetricCell::body() const {
    // The name in the key gives each of the four measures a reveal of its own.
    const std::string identity = "metric." + SpeedTest::name(metric);
    auto kept = State<std::shared_ptr<Reveal>>::at(identity, nullptr);
    auto lastContent = State<std::shared_ptr<std::optional<Content>>>::at(identity + ".content", nullptr);
    const double now = currentFrame().date;
    const bool reduce = currentFrame().reduceMotion;
    // The reveal and the content it follows live in cells the scene keeps;
    // they are brought in line here, during the build, without a rebuild.
    std::shared_ptr<Reveal> reveal = kept.value();
    std::shared_ptr<std::optional<Content>> seen = lastContent.value();
    // On the first build both cells are filled together, so seen is set whenever reveal is.
    if (!reveal) {
        reveal = std::make_shared<Reveal>();
        seen = std::make_shared<std::optional<Content>>();
        kept.set(reveal);
        lastContent.set(seen);
    }
    // The first content is taken over without a roll, so a result that was already there when the
    // popup opened simply stands. Later a roll needs changed content and reveals; a rebuild with
    // equal content touches nothing and lets a running roll go on.
    if (!*seen)
        reveal->follow(content, false, now, reduce);
    else if (!(**seen == content))
        reveal->follow(content, reveals, now, reduce);
    *seen = content;
    const bool running = reveal->look(now).running;
    // The closure copies the cell and shares the reveal, because this cell is a temporary that no
    // longer exists when later frames are drawn.
    return TimelineView(!running, [cell = *this, reveal](double frameNow) { return cell.body(*reveal, frameNow); })
        .animation(Animation::spring(0.3, 1.0), isActive ? "active" : "idle");
}

// Draws the cell for one moment. The reveal matters for measured content only; the other kinds are
// drawn from the content itself.
View SpeedMetricCell::body(const Reveal& reveal, double now) const {
    using Kind = Content::Kind;
    const bool large = SpeedTest::isThroughput(metric);
    // Stale, live and measured figures share this layout, so a figure keeps its size and unit
    // while its kind changes.
    auto number = [&](const std::string& digits) {
        return HStack(Alignment::firstTextBaseline, 3,
                      {
                          Text(digits).font(Font::rounded(large ? 28 : 20, Weight::semibold).monospacedDigits()),
                          Text(caption())
                              .font(Font::system(large ? 14 : 12, Weight::medium))
                              .foregroundStyle(Style::secondary),
                      })
            .lineLimit(1)
            .minimumScaleFactor(0.6);
    };
    View value;
    switch (content.kind) {
    case Kind::empty:
        value = Text("\u2014").font(Font::rounded(large ? 28 : 20, Weight::semibold)).foregroundStyle(Style::tertiary);
        break;
    case Kind::waiting: value = Text("Testing\u2026").font(Font::callout()).foregroundStyle(Style::secondary); break;
    case Kind::failed:
        value = Text("Failed").font(Font::system(large ? 17 : 15, Weight::semibold)).foregroundStyle(Color::orange);
        break;
    // An earlier test's figure is printed faintly until the running test replaces it.
    case Kind::stale: value = number(format(content.value)).opacity(0.35); break;
    case Kind::live: value = number(format(content.value)).foregroundStyle(Style::secondary); break;
    case Kind::measured: {
        // The rolling number passes through the same formatting as a final one, so unit and
        // rounding hold during the roll.
        const auto look = reveal.look(now);
        value = number(format(look.number)).blur(look.blur).offset(0, look.offset).opacity(look.opacity);
        break;
    }
    }
    // The value has a fixed height of 34 or 24, so going from "Testing…" to a figure does not
    // shift the rest of the card.
    return VStack(Alignment::leading, 3,
                  {
                      HStack(Alignment::center, 4,
                             {
                                 Symbol(symbol(metric)).foregroundStyle(tint(metric)),
                                 Text(title(metric)).foregroundStyle(isActive ? tint(metric) : Paint(Style::secondary)),
                             })
                          .font(Font::caption().weighted(Weight::semibold)),
                      value.frame(Frame{.height = large ? 34.0 : 24.0, .alignment = Alignment::bottomLeading}),
                  })
        .maxWidth(Alignment::leading);
}

// ---- Network popup ----------------------------------------------------------------

NetworkPopupData NetworkPopupData::of(const SystemMonitor& monitor, const ConnectionMonitor& connection,
                                      const SpeedTest& test) {
    // Copies what the popup shows, so the views built from it work on one consistent set of
    // values.
    NetworkPopupData d;
    d.downloadRate = monitor.downloadRate();
    d.uploadRate = monitor.uploadRate();
    d.downloadHistory = list(monitor.downloadHistory());
    d.uploadHistory = list(monitor.uploadHistory());
    d.isConnected = connection.isConnected();
    d.isExpensive = connection.isExpensive();
    d.isConstrained = connection.isConstrained();
    d.hardware = connection.hardware();
    d.identifier = connection.identifier();
    d.symbol = connection.symbol();
    d.summary = connection.summary();
    d.phase = test.phase();
    d.current = test.current();
    d.stored = test.stored();
    d.previous = test.previous();
    d.live = test.live();
    // Read with every build, so a changed unit setting shows at the next rebuild.
    d.unit = SpeedUnit::fromSetting(WidgetSettings::networkSpeedUnit.string(*UserDefaults::standard()));
    return d;
}

double NetworkPopup::historyTop(const std::vector<double>& download, const std::vector<double>& upload) {
    // Leaves a fifth of headroom over the higher of the two histories: a peak of 500 gives 600.
    // Idle or empty histories give 1.2, so the sparkline's range is never zero.
    const double top = largest(download, upload);
    return top <= 1 ? 1.2 : top * 1.2;
}

bool NetworkPopup::initialResultShown(bool keepVisible, bool wasShown, const NetworkPopupData& data) {
    // The stored flag alone is not enough: without a current or stored measurement the card stays
    // hidden even if the setting asks to keep it.
    const bool hasMeasurement = data.current.has_value() || data.stored.has_value();
    return keepVisible && wasShown && hasMeasurement;
}

std::string NetworkPopup::measurementDate(Date date) {
    // The fixed locale keeps the month name and the AM or PM in English, like the sentences this
    // text is put into.
    return Calendar::current().format(date, "MMM d, yyyy, h:mm a", "en_US");
}

bool NetworkPopup::offersLastResult() const {
    // A stored measurement counts as it is, while the current one needs at least one value; a
    // current test in which everything failed offers nothing to return to.
    return data.stored.has_value() || (data.current && data.current->hasValue());
}

// Picks the first that applies: the current test's value, its failure, the live figure, the
// previous test's value, a waiting text, and last the dash.
SpeedMetricCell::Content NetworkPopup::content(Metric metric) const {
    auto valueOf = [metric](const SpeedTest::Measurement& m) -> std::optional<double> {
        switch (metric) {
        case Metric::ping: return m.ping;
        case Metric::jitter: return m.jitter;
        case Metric::download: return m.download;
        case Metric::upload: return m.upload;
        }
        return std::nullopt;
    };
    if (data.current) {
        // Asked before the running state, so a measure that is done appears at once while the
        // others are still going. The id lets the cell tell a new result from a repeated one.
        if (auto v = valueOf(*data.current))
            return SpeedMetricCell::Content::measured(*v, data.current->id);
        if (data.current->failed.count(metric))
            return SpeedMetricCell::Content::failed();
    }
    if (data.isRunning()) {
        const bool measuring = data.phase.kind == PhaseKind::testing && data.phase.metric == metric;
        // Only download and upload have a live figure, and only the measure being tested may show
        // it.
        if (measuring && SpeedTest::isThroughput(metric) && data.live)
            return SpeedMetricCell::Content::live(*data.live);
        // On a retest the old figures stay until new ones arrive. Without a previous test the
        // measure under way says "Testing…" and the others show the dash.
        if (data.previous)
            if (auto v = valueOf(*data.previous))
                return SpeedMetricCell::Content::stale(*v);
        return measuring ? SpeedMetricCell::Content::waiting() : SpeedMetricCell::Content::empty();
    }
    return SpeedMetricCell::Content::empty();
}

SpeedMetricCell NetworkPopup::cell(Metric metric) const {
    const auto kind = data.phase.kind;
    // Numbers roll in only while a test runs or has just ended. In other phases, such as
    // cancelled, a changed value is simply put in place.
    const bool reveals = kind == PhaseKind::starting || kind == PhaseKind::testing || kind == PhaseKind::finished ||
                         kind == PhaseKind::failed;
    return {metric, content(metric), data.unit, kind == PhaseKind::testing && data.phase.metric == metric, reveals};
}

// The phase decides first; finished tests and failures without a message fall through to the line
// that describes the current measurement, or the introduction if there is none.
std::string NetworkPopup::statusText() const {
    const auto& current = data.current;
    switch (data.phase.kind) {
    case PhaseKind::starting:
    case PhaseKind::testing:
        if (current && current->client)
            return "Measuring with " + *current->client + " against its test servers.";
        return "Measuring against Apple\u2019s servers with macOS\u2019s network quality test.";
    case PhaseKind::failed:
        if (!data.phase.message.empty())
            return data.phase.message;
        break;
    // After a cancel the figures on show may come from an earlier test, so the text gives that
    // test's date.
    case PhaseKind::cancelled:
        if (!current)
            return "Test cancelled.";
        return "Test cancelled. Showing the test from " + measurementDate(current->date) + ".";
    default: break;
    }
    if (!current)
        return PlatformWorld::isDesktop()
                   ? "Measures real ping, jitter, download and upload with speedtest-cli or librespeed-cli. Uses some "
                     "data (a few hundred MB on a fast connection)."
                   : "Measures real ping, jitter, download and upload with macOS\u2019s network quality test. Uses "
                     "some data (a few hundred MB on a fast connection).";
    // Joins the parts that are known with middle dots: the date, then for example "Ethernet", then
    // what it was measured with.
    std::string text = measurementDate(current->date);
    if (current->connection)
        text += " \u00b7 " + *current->connection;
    if (current->client)
        return text + " \u00b7 measured with " + *current->client;
    return text + " \u00b7 measured against Apple\u2019s servers";
}

namespace {

View tag(const std::string& text) {
    return Text(text)
        .font(Font::caption().weighted(Weight::medium))
        .paddingHorizontal(7)
        .paddingVertical(2)
        .background(Capsule().fill(primary(0.08)));
}

View identityDetail(const std::string& caption, const std::string& value) {
    return VStack(Alignment::leading, 1,
                  {
                      Text(caption).font(Font::caption()).foregroundStyle(Style::secondary),
                      Text(value).font(Font::system(12.5, Weight::medium)).lineLimit(1),
                  });
}

std::string rateText(NetworkSpeedUnit unit, double bytesPerSecond) {
    // The monitor counts bytes and speed units count bits: 1,250,000 bytes per second go in as
    // 10,000,000 bits.
    return SpeedUnit::number(unit, bytesPerSecond * 8) + " " + SpeedUnit::label(unit);
}

View rate(NetworkSpeedUnit unit, double bytesPerSecond, const std::string& caption, const std::string& symbol,
          Color color) {
    return VStack(Alignment::leading, 1,
                  {
                      iconLabel(symbol, color, Text(rateText(unit, bytesPerSecond)))
                          .font(Font::rounded(15, Weight::semibold).monospacedDigits())
                          .foregroundStyle(color),
                      Text(caption).font(Font::caption()).foregroundStyle(Style::secondary),
                  });
}

// The buttons keep their own copy of the setter: the popup value that
// builds them is gone by the time a click arrives.
using ShownSetter = std::function<void(bool)>;
// The returned function owns its copy of the setter and can be called even when no setter was
// given.
ShownSetter shownSetter(const std::function<void(bool)>& setResultShown) {
    return [setResultShown](bool shown) {
        if (setResultShown)
            setResultShown(shown);
    };
}

std::function<void()> orNothing(const std::function<void()>& action) {
    // Lets the buttons call the result without testing it first.
    return action ? action : [] {};
}

// The live card's first line: the connection, its tags, and the buttons that show the speed test.
View liveHeading(const NetworkPopup& popup, const ShownSetter& setShown) {
    const auto& data = popup.data;
    std::vector<View> heading{
        Symbol(data.symbol).foregroundStyle(data.isConnected ? Paint(Style::accent) : Paint(Style::secondary)),
        Text(data.summary).font(Font::headline()),
        Spacer(),
    };
    if (data.isExpensive)
        heading.push_back(tag("Metered"));
    if (data.isConstrained)
        heading.push_back(tag("Low Data Mode"));
    // While the speed-test card is visible or a test runs, that card has its own controls, so
    // these two are left out.
    if (!popup.resultShown && !data.isRunning()) {
        if (popup.offersLastResult())
            heading.push_back(smallButton("Last Result", [setShown] {
                                  setShown(true);
                              }).help("Show the last speed test result again"));
        heading.push_back(smallButton("Speed Test", [setShown, start = orNothing(popup.start)] {
                              // Shown before started: when the rebuild then sees the new phase,
                              // the flag is already set and liveNetworkPopup has nothing left to
                              // write.
                              setShown(true);
                              start();
                          }).help("Measure ping, jitter, download and upload"));
    }
    return HStack(Alignment::center, 8, std::move(heading));
}

View identityRow(const NetworkPopupData& data) {
    std::vector<View> identity;
    if (data.hardware)
        identity.push_back(identityDetail("Hardware", *data.hardware));
    if (data.identifier)
        identity.push_back(identityDetail("Identifier", *data.identifier));
    // Takes up the remaining width, so one or two details stay at the left.
    identity.push_back(Spacer(0));
    return HStack(Alignment::top, 24, std::move(identity)).padding(Edge::top, 2).testId("identity");
}

// The live card: the heading, both rates, their histories and the interface's identity.
View liveCard(const NetworkPopup& popup, const ShownSetter& setShown) {
    const auto& data = popup.data;
    // Both curves use this one scale, so their heights can be compared with each other.
    const double top = NetworkPopup::historyTop(data.downloadHistory, data.uploadHistory);
    std::vector<View> live{
        liveHeading(popup, setShown),
        HStack(Alignment::center, 18,
               {
                   rate(data.unit, data.downloadRate, "Receiving", "arrow.down.circle.fill", Color::cyan),
                   rate(data.unit, data.uploadRate, "Sending", "arrow.up.circle.fill", Color::orange),
                   Spacer(),
               }),
        ZStack({widgetSparkline(data.downloadHistory, top, Color::cyan, true),
                widgetSparkline(data.uploadHistory, top, Color::orange, false)})
            .frameHeight(46),
    };
    // Skipped without a connection or when neither detail is known, which would leave an empty
    // row.
    if (data.isConnected && (data.hardware || data.identifier))
        live.push_back(identityRow(data));
    return card(VStack(Alignment::leading, 8, std::move(live)).padding(12).maxWidth(Alignment::leading));
}

View backButton(const std::function<void()>& back) {
    // The minimum frame keeps the clickable area at 22 by 22 or more, whatever the label needs.
    return Button(HStack(Alignment::center, 3, {Symbol("chevron.left"), Text("System")})
                      .font(Font::system(13, Weight::medium))
                      .foregroundStyle(Style::secondary)
                      .paddingHorizontal(3)
                      .frame(Frame{.minWidth = 22, .minHeight = 22}),
                  back, ButtonStyle::plain);
}

// "Speed Test" with the phase and Cancel while it runs, or Retest, Hide and Share after.
View speedTestHeading(const NetworkPopup& popup, const ShownSetter& setShown) {
    const auto& data = popup.data;
    std::vector<View> testHeading{Text("Speed Test").font(Font::headline()), Spacer()};
    // Cancel and the other buttons exclude each other, so a second test cannot be started from
    // here while one is running.
    if (data.isRunning()) {
        testHeading.push_back(ProgressView(std::nullopt, ProgressStyle::spinner).frame(14, 14));
        testHeading.push_back(Text(data.phase.title()).font(Font::callout()).foregroundStyle(Style::secondary));
        testHeading.push_back(smallButton("Cancel", orNothing(popup.cancel)));
    } else {
        testHeading.push_back(smallButton("Retest", [setShown, start = orNothing(popup.start)] {
            setShown(true);
            start();
        }));
        // Changes the visibility only; the measurement is untouched and "Last Result" brings it
        // back.
        testHeading.push_back(
            smallButton("Hide", [setShown] { setShown(false); }).help("Hide the result. It stays stored."));
        // Needs a current measurement with a value, because the share callback takes
        // test.current(); a stored one alone does not bring up the button.
        if (data.current && data.current->hasValue())
            testHeading.push_back(smallButton("Share", orNothing(popup.share), "square.and.arrow.up")
                                      .help("Share the result as an image"));
    }
    return HStack(Alignment::center, 8, std::move(testHeading));
}

View speedTestStatus(const NetworkPopup& popup) {
    // The same condition under which statusText() returns the failure message, so the warning look
    // never goes with an ordinary status line.
    if (popup.data.phase.kind == PhaseKind::failed && !popup.data.phase.message.empty())
        return iconLabel("exclamationmark.triangle.fill", Color::orange, Text(popup.statusText()))
            .foregroundStyle(Color::orange);
    return Text(popup.statusText()).foregroundStyle(Style::secondary);
}

// The speed-test card: its heading, the four measures and a line on the test.
View speedTestCard(const NetworkPopup& popup, const ShownSetter& setShown) {
    const auto& data = popup.data;
    View heading = speedTestHeading(popup, setShown);
    View status = speedTestStatus(popup);
    // Includes the metric because the kind stays testing while the test moves from one measure to
    // the next; with the kind alone those steps would not be animated.
    const std::string phaseKey =
        std::to_string(static_cast<int>(data.phase.kind)) + "." + std::to_string(static_cast<int>(data.phase.metric));
    // The fixed id keeps this the same card from one rebuild to the next, so the transition
    // belongs to showing and hiding it and not to new figures.
    return card(VStack(Alignment::leading, 12,
                       {
                           heading.animation(Animation::spring(0.3, 1.0), phaseKey),
                           Grid({GridColumn::flexible(), GridColumn::flexible()}, 18,
                                {
                                    popup.cell(Metric::ping).body(),
                                    popup.cell(Metric::jitter).body(),
                                    popup.cell(Metric::download).body(),
                                    popup.cell(Metric::upload).body(),
                                }),
                           status.font(Font::caption())
                               .lineLimit(std::nullopt)
                               .fixedSize(false, true)
                               .animation(Animation::spring(0.3, 1.0), phaseKey),
                       })
                    .padding(12)
                    .maxWidth(Alignment::leading))
        .id("speedTestCard")
        .transition(Transition::fade().combined(Transition::move(Edge::top)));
}

} // namespace

View NetworkPopup::body() const {
    // Made once and copied into the buttons of both cards, so they do not refer to this popup.
    const ShownSetter setShown = shownSetter(setResultShown);
    View live = liveCard(*this, setShown);
    std::vector<View> page;
    // Empty when the popup was not opened from another page, and then there is no button.
    if (back)
        page.push_back(backButton(back));
    page.push_back(std::move(live));
    if (showsSpeedTestCard())
        page.push_back(speedTestCard(*this, setShown));
    // The key changes with the visibility only, so new samples do not set off this spring.
    return VStack(Alignment::leading, 12, std::move(page))
        .animation(Animation::spring(0.3, 1.0), resultShown ? "shown" : "hidden");
}

View liveNetworkPopup(SystemMonitor& monitor, ConnectionMonitor& connection, SpeedTest& test,
                      std::function<void()> back, NetworkPopupHooks hooks) {
    // Any of the three signals rebuilds the popup: new samples, a changed connection or progress
    // of the test. The callbacks below refer to the test, which has to outlive the popup.
    observe(monitor.sampled);
    observe(connection.changed);
    observe(test.changed);
    NetworkPopupData data = NetworkPopupData::of(monitor, connection, test);
    // The card's visibility and the phase it last saw, kept while the popup shows.
    struct Card {
        bool shown = false;
        SpeedTest::Phase phase;
    };
    auto defaults = UserDefaults::standard();
    // Starts with the phase the test is in now, so opening the popup on a finished test does not
    // count as a change and does not force a hidden card open.
    auto initial = std::make_shared<Card>(
        Card{NetworkPopup::initialResultShown(WidgetSettings::networkKeepSpeedResultVisible.get(*defaults),
                                              WidgetSettings::networkSpeedResultShown.get(*defaults), data),
             data.phase});
    auto kept = State<std::shared_ptr<Card>>::at("networkPopup.card", initial);
    auto state = kept.value();
    auto write = [](bool shown) { WidgetSettings::networkSpeedResultShown.set(*UserDefaults::standard(), shown); };
    // Only a change of phase can open the card. If the result is hidden after a test has finished,
    // later samples find the same phase and leave it hidden. A failed or cancelled phase does not
    // open it either.
    if (data.phase != state->phase) {
        const auto kind = data.phase.kind;
        if ((kind == PhaseKind::starting || kind == PhaseKind::testing || kind == PhaseKind::finished) &&
            !state->shown) {
            // Changed in place inside the shared card, not through the cell: this build already
            // uses the new value and needs no further rebuild.
            state->shown = true;
            write(true);
        }
        state->phase = data.phase;
    }
    // The callbacks stay empty here and are filled in below; the data has been moved in, so it is
    // read through popup from now on.
    NetworkPopup popup{std::move(data), state->shown, std::move(back), {}, {}, {}, {}};
    // Setting the flag stores it and rebuilds the popup through the state's own cell.
    popup.setResultShown = [kept, write](bool shown) {
        // Looks the card up at the moment of the click, since an earlier click may have replaced
        // the one seen during the build.
        auto card = kept.value();
        // Nothing is written and nothing is rebuilt when the flag already has this value.
        if (card->shown == shown)
            return;
        write(shown);
        // A fresh copy goes into the cell because here, unlike in the phase check above, a rebuild
        // is wanted. The copy keeps the phase, so the rebuild does not take it for a change.
        auto next = std::make_shared<Card>(*card);
        next->shown = shown;
        withAnimation(Animation::spring(0.3, 1.0), [&] { kept.set(next); });
    };
    popup.start = [&test] { test.start(); };
    popup.cancel = [&test] { test.cancel(); };
    popup.share = [&test, hooks, unit = popup.data.unit] {
        // Checked again on the click, because the test may have moved on since the button was
        // built. Without a result, or without a share hook, there is at most a beep.
        if (test.current() && test.current()->hasValue() && hooks.share)
            hooks.share(*test.current(), unit);
        else if (hooks.beep)
            hooks.beep();
    };
    return popup.body().onAppear([] {});
}

// ---- Temperature popup --------------------------------------------------------------

Paint TemperaturePopup::color(double celsius) {
    // 59.9 is green, 60 and 79.9 are orange, and 80 is red. body() passes finite values only.
    if (celsius < 60)
        return Color::green;
    return celsius < 80 ? Color::orange : Color::red;
}

// Five degrees of headroom, but never below 60: a peak of 48 gives 60 and one of 72 gives 77.
// Without any entry the top is 65.
double TemperaturePopup::chartTop(const std::vector<double>& history) {
    if (history.empty())
        return 65;
    // Starts far below any temperature; if no entry is finite, the lower limit of 60 takes over.
    double top = -1e9;
    for (double v : history)
        if (std::isfinite(v))
            top = std::max(top, v);
    return std::max(top + 5, 60.0);
}

int TemperaturePopup::minutes(std::size_t entries) {
    // Without this, fewer than 12 entries would come out as 0 minutes.
    if (entries < 24)
        return 1;
    // Entries are five seconds apart, so a full history of 60 gives 5 minutes. The 5 has to follow
    // TemperatureMonitor::interval.
    return static_cast<int>(entries * 5 / 60);
}

std::string TemperaturePopup::note() const {
    return "Read every five seconds from the chip\u2019s own sensors while this widget is shown. Last " +
           std::to_string(minutes(history.size())) + " min.";
}

// Shows one of three states: waiting for the first read, no usable temperature, or the figure with
// its chart.
View TemperaturePopup::body() const {
    View state;
    // An absent value means waiting only until the first read is done; after that it means there
    // are no sensors to read.
    if (!cpu && !hasRead) {
        state = ProgressView(std::nullopt, ProgressStyle::spinner)
                    .frame(18, 18)
                    .frame(Frame{.maxWidth = infinity, .maxHeight = infinity});
    } else if (!cpu || !std::isfinite(*cpu)) {
        state =
            VStack(Alignment::center, 8,
                   {
                       Symbol("thermometer.slash").symbolSize(30).foregroundStyle(Style::tertiary),
                       Text("CPU temperature isn\u2019t available on this computer.").foregroundStyle(Style::secondary),
                       Text("Harbex reads the chip\u2019s die sensors, which this computer doesn\u2019t expose. "
                            "Nothing is estimated.")
                           .font(Font::caption())
                           .foregroundStyle(Style::tertiary)
                           .multilineTextAlignment(TextAlignment::center)
                           .lineLimit(std::nullopt),
                   })
                .frame(Frame{.maxWidth = infinity, .maxHeight = infinity});
    } else {
        // From here on the temperature is present and finite, which both the colour and the chart
        // rely on.
        const double t = *cpu;
        std::vector<View> lines{
            Text("CPU die, average of " + std::to_string(sensorCount) + " sensors").font(Font::callout())};
        if (hottest)
            lines.push_back(Text("Hottest sensor " + TemperatureMonitor::text(*hottest))
                                .font(Font::caption())
                                .foregroundStyle(Style::secondary));
        // Figure and curve take their colour from the current average, so the whole curve changes
        // colour when a limit is crossed.
        state = VStack(Alignment::leading, 12,
                       {
                           HStack(Alignment::firstTextBaseline, 14,
                                  {
                                      Text(TemperatureMonitor::text(t))
                                          .font(Font::rounded(44, Weight::semibold).monospacedDigits())
                                          .foregroundStyle(color(t)),
                                      VStack(Alignment::leading, 2, std::move(lines)),
                                  }),
                           widgetSparkline(history, chartTop(history), color(t), true).frameHeight(120),
                           Text(note()).font(Font::caption()).foregroundStyle(Style::secondary).lineLimit(std::nullopt),
                       });
    }
    return VStack(Alignment::leading, 12, {state, Spacer(0)});
}

// Ties the sensor timer to the popup's visibility. The monitor counts its watchers, so the two
// calls below have to stay a pair: a start without its stop would keep the timer running.
View liveTemperaturePopup(TemperatureMonitor& monitor) {
    observe(monitor.changed);
    std::vector<double> history(monitor.history().begin(), monitor.history().end());
    return TemperaturePopup{monitor.cpu(), monitor.hottest(), monitor.sensorCount(), std::move(history),
                            monitor.hasRead()}
        .body()
        .onAppear([&monitor] { monitor.startWatching(); })
        .onDisappear([&monitor] { monitor.stopWatching(); });
}

// ---- System popup -----------------------------------------------------------------

namespace {

// Each card of the gauge row takes an equal share of the row, whatever the
// width of its numbers: cards that moved with every sample would start the
// ring's animation each time, and the open popup would draw for most of
// every two seconds.
const Frame shareOfTheRow{.minWidth = 0, .idealWidth = 0, .maxWidth = infinity, .maxHeight = infinity};

} // namespace

int GaugeCard::percent(double fraction) {
    // The range is limited before rounding: 0.456 gives 46, 1.3 gives 100, and a value that is not
    // finite gives 0.
    if (!std::isfinite(fraction))
        return 0;
    return static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
}

View GaugeCard::body() const {
    // Limited in the same way as in percent(), so the ring and its number agree.
    const double f = std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0;
    // The gradient spreads over the drawn arc only: its stops end at the arc's end.
    const double span = std::max(f, 0.01);
    std::vector<GradientStop> stops;
    // An empty list becomes plain blue, so back() and front() below always have an element.
    std::vector<Color> ring = colors.empty() ? std::vector<Color>{Color::blue} : colors;
    // Taken before the first colour is appended again, after which back() would return that one.
    const Color glow = ring.back();
    // Closes the gradient on its first colour and makes sure of at least two stops, so the
    // division below is never by zero. Cyan and blue at one half give cyan at 0, blue at 0.25 and
    // cyan at 0.5.
    ring.push_back(ring.front());
    for (std::size_t i = 0; i < ring.size(); ++i)
        stops.push_back({ring[i], span * static_cast<double>(i) / static_cast<double>(ring.size() - 1)});
    // The padding is half the stroke's width, which keeps the outer edge of the line inside the 66
    // by 66 frame.
    std::vector<View> layers{Circle().stroke(primary(0.08), 8).padding(4)};
    // At zero only the faint track remains, without a glowing dot at the top.
    if (f > 0)
        layers.push_back(Arc(0, 360 * f)
                             .stroke(Paint(AngularGradient{stops, {0.5, 0.5}, -90}), 8)
                             .padding(4)
                             .shadow(Shadow{glow.opacity(0.45), 4, 0, 0}));
    layers.push_back(
        VStack(Alignment::center, 0,
               {
                   Text(std::to_string(percent(f))).font(Font::rounded(20, Weight::semibold).monospacedDigits()),
                   Text("%").font(Font::system(9, Weight::semibold)).foregroundStyle(Style::secondary),
               }));
    // The ring's animation is keyed by the whole percentage, so a move from 0.451 to 0.453, both
    // 45, does not start it.
    return VStack(Alignment::center, 6,
                  {
                      ZStack(std::move(layers))
                          .frame(66, 66)
                          .animation(Animation::spring(0.8, 1.0), std::to_string(percent(f))),
                      VStack(Alignment::center, 1,
                             {
                                 Text(title).font(Font::system(12, Weight::semibold)),
                                 Text(detail)
                                     .font(Font::system(10.5))
                                     .foregroundStyle(Style::secondary)
                                     .lineLimit(1)
                                     .minimumScaleFactor(0.8),
                             }),
                  })
        .padding(10)
        .frame(shareOfTheRow)
        .background(RoundedRectangle(14, CornerStyle::continuous).fill(primary(0.05)));
}

// Fills everything except the disk, which the caller adds. The uptime and the system's name are
// read from their files on each call.
SystemPopupData SystemPopupData::of(const SystemMonitor& monitor) {
    SystemPopupData d;
    d.cpu = monitor.cpu();
    d.coreCount = monitor.coreCount();
    d.memoryUsed = monitor.memoryUsed();
    d.memoryTotal = monitor.memoryTotal();
    d.downloadRate = monitor.downloadRate();
    d.uploadRate = monitor.uploadRate();
    d.cpuHistory = list(monitor.cpuHistory());
    d.memoryHistory = list(monitor.memoryHistory());
    d.downloadHistory = list(monitor.downloadHistory());
    d.uploadHistory = list(monitor.uploadHistory());
    d.unit = SpeedUnit::fromSetting(WidgetSettings::networkSpeedUnit.string(*UserDefaults::standard()));
    d.uptime = uptimeSeconds();
    d.thermalState = monitor.thermalState();
    d.version = osVersion();
    return d;
}

std::string SystemPopup::chartSpan(std::size_t samples) {
    // A sample stands for two seconds; the whole minutes are rounded down and one is added, so 29
    // samples give "Last 1 min" and 30 give "Last 2 min".
    return "Last " + std::to_string(2 * std::max<std::size_t>(samples, 1) / 60 + 1) + " min";
}

std::string SystemPopup::uptime(double seconds) {
    // Negative, zero and non-finite times all count as 0 minutes, which also keeps the cast to an
    // integer valid.
    const long long m = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(seconds / 60) : 0;
    // 1440 minutes are a day. 5400 seconds give "1h 30m"; 93784 seconds are 1563 minutes and give
    // "1d 2h", without the minutes.
    if (m < 1440)
        return std::to_string(m / 60) + "h " + std::to_string(m % 60) + "m";
    return std::to_string(m / 1440) + "d " + std::to_string(m / 60 % 24) + "h";
}

// Serious and critical look the same and differ only in the word.
SystemPopup::Thermal SystemPopup::thermal(ThermalState state) {
    switch (state) {
    case ThermalState::nominal: return {"Normal", "thermometer.low", Color::green};
    case ThermalState::fair: return {"Warm", "thermometer.high", Color::yellow};
    case ThermalState::serious: return {"Hot", "thermometer.high", Color::red};
    case ThermalState::critical: return {"Critical", "thermometer.high", Color::red};
    case ThermalState::unknown: break;
    }
    // A machine without sensors has no thermal state to tell: that is no alarm.
    return {"Unknown", "thermometer.high", Style::secondary};
}

std::string SystemPopup::versionText(std::string version) {
    const std::string from = "Version ", to = "macOS ";
    // The search goes on behind the inserted text, so the loop ends whatever the replacement
    // contains. A name without "Version " comes back unchanged.
    for (std::size_t at = version.find(from); at != std::string::npos; at = version.find(from, at + to.size()))
        version.replace(at, from.size(), to);
    return version;
}

std::vector<GaugeCard> SystemPopup::gauges() const {
    // A total of zero would make the division meaningless, so the gauge then stands at zero. Both
    // sides are cast to keep the fraction.
    const double memory =
        data.memoryTotal == 0 ? 0 : static_cast<double>(data.memoryUsed) / static_cast<double>(data.memoryTotal);
    // This order is the order of the cards in the row.
    return {
        {"CPU", data.cpu, {Color::cyan, Color::blue}, std::to_string(data.coreCount) + " cores"},
        {"Memory",
         memory,
         {Color::pink, Color::purple},
         memoryBytes(data.memoryUsed) + " of " + memoryBytes(data.memoryTotal)},
        // The disk in the disk widget's decimal units: one figure for the same space everywhere.
        {"Disk",
         data.disk.usedFraction(),
         {Color::yellow, Color::orange},
         WidgetFormat::diskBytes(data.disk.free) + " free"},
    };
}

namespace {

// The network card: rates and both histories at a common scale; a click opens the network page.
View networkCard(const SystemPopup& popup) {
    const auto& data = popup.data;
    // Scaled by the same function as the network page, so the curves keep their shape when the
    // page opens.
    const double top = NetworkPopup::historyTop(data.downloadHistory, data.uploadHistory);
    // Has the same width rules as the gauges, but spells out its own frame because its content
    // sits at the top left.
    View network =
        VStack(
            Alignment::leading, 6,
            {
                HStack(Alignment::center, 3,
                       {Text("Network"), Spacer(0), Symbol("chevron.right").symbolSize(9, Weight::semibold)})
                    .font(Font::caption().weighted(Weight::semibold))
                    .foregroundStyle(Style::secondary),
                VStack(
                    Alignment::leading, 2,
                    {
                        iconLabel("arrow.down.circle.fill", Color::cyan, Text(rateText(data.unit, data.downloadRate))),
                        iconLabel("arrow.up.circle.fill", Color::orange, Text(rateText(data.unit, data.uploadRate))),
                    })
                    .font(Font::rounded(13, Weight::semibold).monospacedDigits())
                    .lineLimit(1)
                    .minimumScaleFactor(0.8),
                ZStack({widgetSparkline(data.downloadHistory, top, Color::cyan, true),
                        widgetSparkline(data.uploadHistory, top, Color::orange, false)})
                    .frame(Frame{.maxWidth = infinity, .maxHeight = infinity}),
            })
            .padding(10)
            .frame(Frame{.minWidth = 0,
                         .idealWidth = shareOfTheRow.idealWidth,
                         .maxWidth = infinity,
                         .maxHeight = infinity,
                         .alignment = Alignment::topLeading})
            .background(RoundedRectangle(14, CornerStyle::continuous).fill(primary(popup.hoveringNetwork ? 0.1 : 0.05)))
            .animation(Animation::easeOut(0.15), popup.hoveringNetwork ? "hover" : "rest");
    // Missing handlers are replaced by ones that do nothing, so the card can be drawn without any
    // and still be clicked.
    return Button(
               network, popup.showNetwork ? popup.showNetwork : [] {}, ButtonStyle::plain)
        .onHover(popup.hoverNetwork ? popup.hoverNetwork : [](bool) {})
        .help("Network details and speed test")
        .testId("networkCard");
}

View legend(const std::string& text, Color color) {
    return HStack(
        Alignment::center, 5,
        {Circle().fill(color).frame(7, 7), Text(text).font(Font::caption()).foregroundStyle(Style::secondary)});
}

// A history as percentages: a faded area under its line.
std::vector<ChartMark> percentSeries(const std::vector<double>& values, Color color, double topOpacity) {
    std::vector<ChartPoint> points;
    // The position in the list is the x value. An entry that is not finite is drawn as 0 instead
    // of being dropped, so the later ones keep their places; 0.25 becomes 25.
    for (std::size_t i = 0; i < values.size(); ++i)
        points.push_back({static_cast<double>(i), std::isfinite(values[i]) ? values[i] * 100 : 0});
    return std::vector<ChartMark>{
        {MarkKind::area, points, Paint(LinearGradient{{{color.opacity(topOpacity), 0}, {color.opacity(0.02), 1}}}), 0},
        {MarkKind::line, points, color, 2},
    };
}

// The activity chart: memory under the processor, both as percentages.
View activityCard(const SystemPopupData& data) {
    ChartSpec spec;
    // Memory goes in first, so the processor's area and line are drawn over it.
    for (auto& mark : percentSeries(data.memoryHistory, Color::purple, 0.35))
        spec.marks.push_back(std::move(mark));
    for (auto& mark : percentSeries(data.cpuHistory, Color::blue, 0.40))
        spec.marks.push_back(std::move(mark));
    // The fixed range makes the height mean the same in every sample; a scale that followed the
    // data would make small loads look large.
    spec.yMin = 0;
    spec.yMax = 100;
    spec.xMin = 0;
    // The last index of the longer history. The size is converted before 1 is taken off, so an
    // empty history gives -1 and not a huge unsigned number, and the lower limit of 1 keeps the
    // axis from having no width.
    spec.xMax =
        std::max<double>(static_cast<double>(std::max(data.cpuHistory.size(), data.memoryHistory.size())) - 1, 1);
    spec.showsValueAxis = true;
    // Both the time span in the heading and the key of the chart's animation follow the number of
    // processor samples.
    return VStack(Alignment::leading, 6,
                  {
                      HStack(Alignment::center, 14,
                             {
                                 Text("Activity").font(Font::headline()),
                                 legend("CPU", Color::blue),
                                 legend("Memory", Color::purple),
                                 Spacer(),
                                 Text(SystemPopup::chartSpan(data.cpuHistory.size()))
                                     .font(Font::caption())
                                     .foregroundStyle(Style::secondary),
                             }),
                      Chart(spec)
                          .frame(Frame{.maxWidth = infinity, .maxHeight = infinity})
                          .animation(Animation::spring(0.6, 1.0), std::to_string(data.cpuHistory.size())),
                  })
        .padding(12)
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading})
        .background(RoundedRectangle(14, CornerStyle::continuous).fill(primary(0.05)));
}

// The colour applies to symbol and text alike, so a hot state colours its whole chip.
View chip(const std::string& text, const std::string& symbol, Paint color) {
    return iconLabel(symbol, color, Text(text))
        .font(Font::caption().weighted(Weight::medium))
        .foregroundStyle(color)
        .lineLimit(1)
        .paddingHorizontal(9)
        .paddingVertical(4)
        .background(Capsule().fill(primary(0.06)));
}

// The uptime, the thermal state and the system's version.
View chips(const SystemPopupData& data) {
    // The word, symbol and colour come from one lookup, so they always belong to the same state.
    const auto heat = SystemPopup::thermal(data.thermalState);
    return HStack(Alignment::center, 8,
                  {
                      chip("Up " + SystemPopup::uptime(data.uptime), "clock.arrow.circlepath", Style::secondary),
                      chip("Thermal: " + heat.word, heat.symbol, heat.color),
                      chip(SystemPopup::versionText(data.version), "apple.logo", Style::secondary),
                      Spacer(0),
                  });
}

} // namespace

// The row of three gauges and the network card has a fixed height; the activity card has no upper
// limit and takes what the chips leave over.
View SystemPopup::body() const {
    std::vector<View> row;
    for (const auto& gauge : gauges())
        row.push_back(gauge.body());
    row.push_back(networkCard(*this));
    View activity = activityCard(data);
    return VStack(Alignment::leading, 12,
                  {
                      HStack(Alignment::center, 10, std::move(row)).frameHeight(128),
                      activity,
                      chips(data),
                  });
}

View liveSystemPopup(SystemMonitor& monitor, ConnectionMonitor& connection, SpeedTest& test, NetworkPopupHooks hooks) {
    // Both flags live in the scene's cells, so the page and the hover state survive the rebuild
    // that each sample causes.
    auto showingNetwork = State<bool>::at("systemPopup.network", false);
    auto hovering = State<bool>::at("systemPopup.hovering", false);
    const auto spring = Animation::spring(0.3, 1.0);
    // Returning early keeps the overview's work, including the disk read, from running while the
    // network page is open. That page notes its own signals.
    if (*showingNetwork)
        return liveNetworkPopup(
                   monitor, connection, test,
                   [showingNetwork, spring] { withAnimation(spring, [&] { showingNetwork.set(false); }); },
                   std::move(hooks))
            .id("networkPage")
            .transition(Transition::move(Edge::trailing).combined(Transition::fade()))
            .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading})
            .clipped();
    // The disk is read again with every sample while the overview shows.
    observe(monitor.sampled);
    SystemPopupData data = SystemPopupData::of(monitor);
    // SystemPopupData::of leaves the disk out, so it has to be set before the data is moved into
    // the popup.
    data.disk = DiskSpace::read();
    // The click handler holds its own copy of the state handle, because this popup is gone by the
    // time a click arrives.
    SystemPopup popup{std::move(data), *hovering,
                      [showingNetwork, spring] { withAnimation(spring, [&] { showingNetwork.set(true); }); },
                      hovering.setter()};
    // The two pages have different ids, so a switch removes one and inserts the other: the
    // overview moves at the leading edge and the network page at the trailing one. Clipping keeps
    // the moving page inside the popup.
    return popup.body()
        .id("overview")
        .transition(Transition::move(Edge::leading).combined(Transition::fade()))
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::topLeading})
        .clipped();
}

} // namespace harbex
