/*
 * Builds the weather popup from a plain value. from() takes what the store holds at one moment,
 * together with the addresses from the settings, and body() turns that into views. state() picks
 * one of three faces, and only the forecast face goes on to header(), the radar panel, footer()
 * and forecast(), which take the snapshot as a reference because it is known to exist by then.
 * Button actions hold copies of the popup's callbacks and never a pointer to the popup, so the
 * views may outlive it. The store must outlive them, because refresh refers to it.
 */
#include "Widgets/Weather/Views/WeatherPopup.h"

#include "Foundation/Calendar.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/DesktopSettingsPages.h"
#include "Platform/PlatformWorld.h"
#include "Platform/Workspace.h"
#include "Widgets/Framework/WidgetCardLook.h"
#include "Widgets/Weather/RadarCoordinator.h"
#include "Widgets/Weather/Views/RadarMap.h"
#include "Widgets/Weather/Views/WeatherWidget.h"
#include "Widgets/Weather/WeatherStore.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;
using namespace weather;

namespace {

// Matches parts of the name, so "cloud.sun.fill" counts and a name with none of the three words
// does not. The answer is only a hint for weatherSymbolStyle(), which also gets the colour scheme.
bool symbolHasWhite(const std::string& name) {
    return name.find("cloud") != std::string::npos || name.find("snow") != std::string::npos ||
           name.find("wind") != std::string::npos;
}

// A small button with a faint rounded backing that reads in light and dark popups alike.
View smallButton(const std::string& title, std::function<void()> action) {
    // The test id is made from the title, so a change of wording, even of the ellipsis, changes
    // the id as well.
    return Button(
               Text(title)
                   .font(Font::callout().weighted(Weight::medium))
                   .padding(EdgeInsets{4, 10, 4, 10})
                   .background(RoundedRectangle(6, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.12))),
               std::move(action))
        .testId("weather.popup." + title);
}

View weatherSymbol(const std::string& name, double size, ColorScheme scheme) {
    return weatherSymbolStyle(Symbol(name).font(Font::system(size)), symbolHasWhite(name), scheme);
}

} // namespace

// Maps temperatures to points in proportion to the whole forecast's span. With low 10, high 20,
// lowest 5, highest 25 and a width of 100, the span is 20, the bar is 10 / 20 * 100 = 50 wide and
// it starts at 5 / 20 * 100 = 25.
TemperatureRangeBar::Geometry TemperatureRangeBar::geometry(double width) const {
    double span = highest - lowest;
    // The negated test also catches NaN, which a plain "span <= 1" would let through. A span of at
    // least 1 keeps the divisions below away from zero when every day has the same temperature.
    if (!(span > 1))
        span = 1;
    Geometry g;
    g.width = (high - low) / span * width;
    // A day whose high equals its low still shows as a short bar. The same test replaces a
    // negative or NaN width.
    if (!(g.width > 4))
        g.width = 4;
    g.offset = (low - lowest) / span * width;
    // A NaN or infinite reading would otherwise reach the layout as a position; the bar starts at
    // the left edge instead.
    if (!std::isfinite(g.offset))
        g.offset = 0;
    return g;
}

View TemperatureRangeBar::body(double width) const {
    const Geometry g = geometry(width);
    // The gradient spans the bar, not the track.
    const LinearGradient gradient{
        {{Color::cyan, 0}, {Color::green, 1.0 / 3}, {Color::yellow, 2.0 / 3}, {Color::orange, 1}}, {0, 0.5}, {1, 0.5}};
    // The top leading alignment matters: the bar's offset is counted from the left edge of the
    // track, and centring would shift it.
    return ZStack(Alignment::topLeading,
                  {
                      Capsule().fill(Paint(Style::primary).opacity(0.1)).frame(width, 5),
                      Capsule().fill(gradient).frame(g.width, 5).offset(g.offset, 0).testId("weather.rangeBar"),
                  })
        .frame(width, 5, Alignment::topLeading);
}

// Sets neither locale, scheme, http nor showSettings, so these keep their defaults until the
// caller changes them; the popup's registration adds showSettings when there is an editor.
WeatherPopup WeatherPopup::from(WeatherStore& store, const UserDefaults& defaults, Date now) {
    WeatherPopup popup;
    popup.snapshot = store.snapshot.get();
    popup.issue = store.issue.get();
    popup.isLoading = store.isLoading.get();
    popup.isStale = store.isStale();
    popup.now = now;
    popup.forecastSite = WidgetSettings::weatherForecastSiteAddress.string(defaults).value_or("https://open-meteo.com");
    popup.radarSite = WidgetSettings::weatherRadarSiteAddress.string(defaults).value_or("https://www.rainviewer.com");
    popup.radarService = RadarCoordinator::serviceAddress(defaults);
    // Holds the store by reference, so the store has to live as long as any button made from this
    // callback.
    popup.refresh = [&store] { store.refresh(); };
    popup.openURL = [](const std::string& url) { Workspace::shared().open(url); };
    return popup;
}

// The order of the tests is the rule: a snapshot wins over an issue, so a failed refresh leaves
// the old forecast up and the footer names the problem. An issue during a new attempt gives way to
// the spinner. With neither, the answer is loading even if isLoading is false. body() relies on
// forecast meaning that snapshot is set and problem meaning that issue is set.
WeatherPopup::State WeatherPopup::state() const {
    if (snapshot)
        return State::forecast;
    if (issue && !isLoading)
        return State::problem;
    return State::loading;
}

std::string WeatherPopup::locationSettingsURL() {
    const std::string scheme = "x-apple.systempreferences", pane = "com.apple.preference.security",
                      anchor = "Privacy_LocationServices";
    return scheme + ":" + pane + "?" + anchor;
}

// The address would reach the web browser through the desktop's opener: the
// desktop's own location page opens instead.
void WeatherPopup::openLocationSettings() { DesktopSettingsPages::open(DesktopSettingsPages::Page::location); }

// The long wording for the problem card; the footer and the tile take theirs from
// WeatherTileText::shortTitle(). The switch has no default label, so a compiler that checks enum
// switches can point out a new kind. The last return answers for a value outside the listed ones.
std::string WeatherPopup::cardTitle(const WeatherIssue& issue) {
    switch (issue.kind) {
    case WeatherIssue::Kind::locationPermission: return "Location Permission Required";
    case WeatherIssue::Kind::locationUnavailable: return "Location Unavailable";
    case WeatherIssue::Kind::offline: return "No Internet Connection";
    case WeatherIssue::Kind::providerUnavailable: return "Weather Unavailable";
    case WeatherIssue::Kind::cityNotFound: return "City Not Found";
    }
    return "Weather Unavailable";
}

View WeatherPopup::header(const WeatherSnapshot& s) const {
    std::vector<View> right{Text(degrees(s.temperature))
                                .font(Font::rounded(34, Weight::light).monospacedDigits())
                                .lineLimit(1)
                                .testId("weather.popup.temperature")};
    // front() on an empty vector is undefined, so without daily entries the column holds the
    // temperature alone.
    if (!s.daily.empty())
        right.push_back(Text("H:" + degrees(s.daily.front().high) + "  L:" + degrees(s.daily.front().low))
                            .font(Font::callout().monospacedDigits())
                            .foregroundStyle(Style::secondary)
                            .testId("weather.popup.highLow"));
    return HStack(Alignment::center, 14,
                  {
                      weatherSymbol(WeatherCode::symbol(s.code, s.isDay), 34, scheme),
                      VStack(Alignment::leading, 2,
                             {
                                 // A long name ("Current Location") wraps onto a second line rather than being cut.
                                 Text(s.location.name).font(Font::headline()),
                                 Text(WeatherCode::description(s.code)).foregroundStyle(Style::secondary),
                             }),
                      Spacer(),
                      VStack(Alignment::trailing, 2, std::move(right)),
                  });
}

View WeatherPopup::forecast(const WeatherSnapshot& s) const {
    // These bounds stand only when there are no days. Otherwise both start from the first day, so
    // that 0 and 1 don't stretch the scale: days of 12 to 18 and 15 to 24 give a track from 12 to
    // 24.
    double lowest = 0, highest = 1;
    if (!s.daily.empty()) {
        lowest = s.daily.front().low;
        highest = s.daily.front().high;
        for (const DailyForecast& day : s.daily) {
            lowest = std::min(lowest, day.low);
            highest = std::max(highest, day.high);
        }
    }
    const std::string dayLocale = locale.empty() ? "en_US" : locale;
    const Calendar calendar(TimeZone::current());
    // What the day, condition, low and high cells and the row's spacing leave of the column.
    const double barWidth = std::max(4.0, forecastWidth - (44 + 32 + 30 + 30 + 4 * 10));
    std::vector<View> rows{HStack(Alignment::center, 4, {Symbol("calendar"), Text("10-Day Forecast")})
                               .font(Font::caption().weighted(Weight::semibold))
                               .foregroundStyle(Style::secondary)};
    for (std::size_t i = 0; i < s.daily.size(); ++i) {
        const DailyForecast& day = s.daily[i];
        std::vector<View> condition{weatherSymbol(WeatherCode::symbol(day.code, true), 13, scheme)};
        // A chance below 20 is left out, as is a missing one: 19 shows nothing and 20 shows "20%".
        if (day.precipitationChance && *day.precipitationChance >= 20)
            condition.push_back(Text(std::to_string(*day.precipitationChance) + "%")
                                    .font(Font::system(9, Weight::semibold))
                                    .foregroundStyle(Color::cyan));
        // The first entry is taken to be today and is labelled without looking at its date. The
        // row's id comes from the date and not the index, so a day keeps its identity when the
        // list moves on; this needs the dates to be distinct.
        rows.push_back(HStack(Alignment::center, 10,
                              {
                                  Text(i == 0 ? "Today" : calendar.format(day.date, "EEE", dayLocale))
                                      .lineLimit(1)
                                      .frameWidth(44, Alignment::leading),
                                  VStack(Alignment::center, 0, std::move(condition)).frameWidth(32),
                                  Text(degrees(day.low))
                                      .foregroundStyle(Style::secondary)
                                      .lineLimit(1)
                                      .frameWidth(30, Alignment::trailing),
                                  TemperatureRangeBar{day.low, day.high, lowest, highest}.body(barWidth),
                                  Text(degrees(day.high)).lineLimit(1).frameWidth(30, Alignment::trailing),
                              })
                           .font(Font::system(13, Weight::medium).monospacedDigits())
                           .frameHeight(26)
                           .id("day." + std::to_string(day.date.secondsSince1970)));
        // Dividers go between days only, so the last row has none after it.
        if (i + 1 < s.daily.size())
            rows.push_back(Divider());
    }
    return VStack(Alignment::leading, 4, std::move(rows));
}

View WeatherPopup::footer(const WeatherSnapshot& s) const {
    // The age is counted to the popup's own now, so it stays as it was until the popup is built
    // again.
    const std::string updated = "Updated " + relativeAge(s.fetchedAt, now);
    View line = Text(updated).testId("weather.popup.updated");
    // A stale snapshot replaces the plain line with one that names the issue, if there is one, and
    // offers another try. Both forms carry the test id "weather.popup.updated", so the text is
    // found under it either way.
    if (isStale) {
        const std::string label = issue ? updated + " \u00b7 " + WeatherTileText::shortTitle(*issue) : updated;
        auto again = refresh;
        line = HStack(Alignment::center, 4,
                      {
                          HStack(Alignment::center, 3, {Symbol("clock.arrow.circlepath"), Text(label).lineLimit(1)})
                              .testId("weather.popup.updated"),
                          Button(Text("Try Again").foregroundStyle(Style::accent),
                                 [again] {
                                     // Calling an empty std::function throws, so a popup without a
                                     // refresh callback gets a button that does nothing.
                                     if (again)
                                         again();
                                 })
                              .disabled(isLoading)
                              .testId("weather.popup.footerTryAgain"),
                      });
    }
    auto open = openURL;
    // Shared by both source links. Each action keeps its own copy of the callback and the address,
    // since the button is pressed long after footer() has returned. The address also shows as the
    // help text.
    auto link = [open](const std::string& title, const std::string& url) {
        return Button(Text(title).foregroundStyle(Style::accent),
                      [open, url] {
                          if (open && !url.empty())
                              open(url);
                      })
            .help(url);
    };
    return VStack(Alignment::leading, 2,
                  {
                      line,
                      HStack(Alignment::center, 4,
                             {link("Open-Meteo", forecastSite), Text("\u00b7"), link("RainViewer", radarSite)}),
                  })
        .font(Font::caption())
        .foregroundStyle(Style::secondary);
}

namespace {

View loadingWeather() {
    return VStack(Alignment::center, 10,
                  {
                      ProgressView(std::nullopt, ProgressStyle::spinner),
                      Text("Loading weather\u2026").foregroundStyle(Style::secondary),
                  })
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity});
}

// The way to the location settings (for a location problem, where there is a page), "Set City…" and "Try Again".
std::vector<View> problemButtons(const WeatherPopup& popup, const WeatherIssue& problem, bool locationPage) {
    std::vector<View> buttons;
    // The settings button is offered for a missing permission only, not for a location that is
    // merely unavailable.
    if (problem.kind == WeatherIssue::Kind::locationPermission && locationPage)
        buttons.push_back(smallButton("Open Location Settings\u2026", [] { WeatherPopup::openLocationSettings(); }));
    auto settings = popup.showSettings;
    // The callback itself is passed to withAnimation(), so what it changes is animated. The test
    // in front keeps an empty callback from being run.
    buttons.push_back(smallButton("Set City\u2026", [settings] {
        if (settings)
            withAnimation(Animation::easeInOut(0.35), settings);
    }));
    auto again = popup.refresh;
    buttons.push_back(smallButton("Try Again", [again] {
        if (again)
            again();
    }));
    return buttons;
}

View problemCard(const WeatherPopup& popup, const WeatherIssue& problem) {
    // Beside the simulated Mac the button stays as the Mac has it; on the
    // desktop it shows only where the desktop has a location page.
    const bool locationPage =
        !PlatformWorld::isDesktop() || DesktopSettingsPages::has(DesktopSettingsPages::Page::location);
    // For a missing permission the card shows either the settings button or the text saying that
    // there is no such page, never both, because both depend on locationPage.
    std::vector<View> buttons = problemButtons(popup, problem, locationPage);
    return VStack(Alignment::center, 10,
                  {
                      Symbol(WeatherTileText::symbol(problem)).font(Font::title()).foregroundStyle(Style::secondary),
                      Text(WeatherPopup::cardTitle(problem)).font(Font::headline()),
                      Text(problem.message())
                          .foregroundStyle(Style::secondary)
                          .multilineTextAlignment(TextAlignment::center)
                          .fixedSize(false, true)
                          .frame(Frame{.maxWidth = 360}),
                      problem.kind == WeatherIssue::Kind::locationPermission && !locationPage
                          ? Text(DesktopSettingsPages::unavailableText(DesktopSettingsPages::Page::location))
                                .font(Font::caption())
                                .foregroundStyle(Style::secondary)
                                .testId("weather.popup.noLocationPage")
                          : EmptyView(),
                      HStack(Alignment::center, 8, std::move(buttons)),
                  })
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity});
}

// The rain radar around the place, with its badge in the corner.
View radarPanel(const WeatherPopup& popup, const WeatherSnapshot& s) {
    // The badge lies on the map and not on the popup's background, so its colours are fixed and
    // don't follow the scheme. The inner padding comes before the background and widens the
    // capsule; the outer 8 points come after it and hold the capsule off the corner.
    View badge = HStack(Alignment::center, 4, {Symbol("dot.radiowaves.left.and.right"), Text("Rain radar")})
                     .font(Font::caption().weighted(Weight::medium))
                     .padding(EdgeInsets{4, 8, 4, 8})
                     .background(Capsule().fill(Color(1, 1, 1, 0.78)))
                     .foregroundStyle(Color(0.12, 0.14, 0.16))
                     .padding(8);
    // The values are given by position and must follow the order of RadarMap's first four fields.
    // Clipping comes before the overlay, so the rounded corners cut the map and not the badge. The
    // minimum height of 0 lets the panel shrink when the header and footer need the room.
    return RadarMap{s.location.latitude, s.location.longitude, popup.radarService, popup.http}
        .body()
        .clipShape(RoundedRectangle(14, CornerStyle::continuous))
        .overlay(Alignment::bottomLeading, badge)
        .frame(Frame{.minHeight = 0, .maxHeight = infinity});
}

} // namespace

View WeatherPopup::body() const {
    switch (state()) {
    case State::loading: return loadingWeather();
    case State::problem: return problemCard(*this, *issue);
    case State::forecast: break;
    }
    const WeatherSnapshot& s = *snapshot;
    View radar = radarPanel(*this, s);
    // The widths add up to the content's 520 points: 262 for the left column, 18 between and 240
    // for the forecast. A change to one has to be taken from another.
    return HStack(Alignment::top, 18,
                  {
                      VStack(Alignment::leading, 12, {header(s), radar, footer(s)})
                          .frame(Frame{.width = 262, .maxHeight = infinity}),
                      forecast(s).frame(Frame{.width = forecastWidth, .alignment = Alignment::topLeading}),
                  });
}

} // namespace harbex
