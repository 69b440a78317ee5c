/*
 * Draws the weather tile for whatever size and style it is given, and registers both the tile and
 * the popup. body() settles the style and hands the work to a Builder, whose tall() lays out
 * upright tiles and whose wide() covers the rest, including tiles with no snapshot yet. Sizes
 * inside are multiples of the tile's height or width, so a layout grows as a whole.
 * WeatherTileText holds wording and formatting, part of which the popup shares. nextChange() tells
 * when time alone will alter the drawing, and the registered card asks to be woken then on every
 * build.
 */
#include "Widgets/Weather/Views/WeatherWidget.h"

#include "Foundation/Calendar.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "UI/Timeline.h"
#include "Widgets/Framework/AIFittingText.h"
#include "Widgets/Framework/WidgetCardLook.h"
#include "Widgets/Framework/WidgetEditor.h"
#include "Widgets/Framework/WidgetParts.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Weather/Views/WeatherPopup.h"
#include "Widgets/Weather/WeatherStore.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unicode/udatpg.h>
#include <unicode/ustring.h>

namespace harbex {

using namespace ui;
using weather::DailyForecast;
namespace WeatherCode = weather::WeatherCode;
using weather::degrees;
using weather::WeatherIssue;
using weather::WeatherSnapshot;

namespace {

// The tile's text is white whatever the scheme; the scheme reaches only the weather symbols.
const Color primary = Color::white;
const Color dim = primary.opacity(0.82);

// A plain "one value" reading: the rounded value and "°" (the same text as degrees()).
std::string oneValue(double value) { return degrees(value); }
std::string range(const DailyForecast& day) { return degrees(day.high) + " " + degrees(day.low); }
// Ordered from the widest to the narrowest, as the fitting text takes them. A day of 21 and 12
// gives "H 21°  L 12°" first and "21° 12°" for a tight space.
std::vector<std::string> rangeCandidates(const DailyForecast& day) {
    return {"H " + degrees(day.high) + "  L " + degrees(day.low), range(day)};
}

// A chance as stored; a chance is a whole number already.
std::string chance(int value) { return std::to_string(value); }

// The first daily entry stands for today. The pointer leads into the snapshot, is null when there
// are no days, and must not be kept beyond the snapshot.
const DailyForecast* today(const WeatherSnapshot& snapshot) {
    return snapshot.daily.empty() ? nullptr : &snapshot.daily.front();
}

bool symbolShowsWhite(const std::string& name) {
    return name.find("cloud") != std::string::npos || name.find("snow") != std::string::npos ||
           name.find("fog") != std::string::npos;
}

// Holds the tile by reference and lives only for one call of WeatherWidget::body(). The style has
// already been reduced to the three values named below. The parameter u that many methods take is
// the tile's unit of length, worked out in wide().
struct Builder {
    const WeatherWidget& tile;
    WidgetStyle style; // current, daily or weekly

    View symbol(int code, bool isDay, double size) const {
        const std::string name = WeatherCode::symbol(code, isDay);
        return weatherSymbolStyle(Symbol(name).font(Font::system(size)), symbolShowsWhite(name), tile.scheme);
    }
    // Uses the day's own condition and falls back to the current one when there are no days. It
    // takes the daytime form of the symbol even at night, since it stands for the whole day.
    View daySymbol(const WeatherSnapshot& s, double size) const {
        const DailyForecast* day = today(s);
        return symbol(day ? day->code : s.code, true, size);
    }

    std::string weekday(Date date) const {
        return Calendar(TimeZone::current()).format(date, "EEE", tile.locale.empty() ? "en_US" : tile.locale);
    }

    View fitting(std::vector<std::string> candidates, Font font) const {
        return AIFittingText{std::move(candidates), font}.body();
    }

    View highLow(const DailyForecast& day, double u) const {
        // current() measures these two texts in this same font to reserve their width. A change to
        // the font or the wording has to be made there too.
        const Font font = Font::rounded(10.5 * u, Weight::semibold).monospacedDigits();
        return VStack(Alignment::trailing, 0,
                      {Text("H " + degrees(day.high)).font(font).fixedSize(),
                       Text("L " + degrees(day.low)).font(font).foregroundStyle(dim).fixedSize()});
    }

    View bigTemperature(const WeatherSnapshot& s, double u) const {
        // The size and weight are repeated where nowSpread() and current() measure this text, and
        // have to stay equal to them. fixedSize() keeps the number from being cut when space is
        // short.
        return Text(degrees(s.temperature)).font(Font::rounded(20 * u, Weight::medium).monospacedDigits()).fixedSize();
    }

    // The current symbol, the temperature, and a column of detail.
    View now(const WeatherSnapshot& s, bool place, double u) const {
        std::vector<View> column;
        const DailyForecast* day = today(s);
        // Without the place, the high and low fill the column alone. If there is no day to take
        // them from, the condition's description steps in, so the column is never empty.
        if (!place && day) {
            column.push_back(highLow(*day, u));
        } else {
            column.push_back(fitting({WeatherCode::description(s.code)}, Font::system(9.5 * u, Weight::semibold)));
            if (day)
                column.push_back(fitting(rangeCandidates(*day), Font::system(9 * u, Weight::medium).monospacedDigits())
                                     .foregroundStyle(dim));
            if (place)
                column.push_back(Text(s.location.name)
                                     .font(Font::system(8 * u, Weight::medium))
                                     .foregroundStyle(dim)
                                     .lineLimit(1)
                                     .minimumScaleFactor(0.7));
        }
        return HStack(Alignment::center, 3.5 * u,
                      {symbol(s.code, s.isDay, 17 * u).frameWidth(21 * u), bigTemperature(s, u),
                       VStack(Alignment::leading, 0, std::move(column))});
    }

    View nowSpread(const WeatherSnapshot& s, double u) const {
        // The conditions take what the symbol, the temperature and the gaps leave; a
        // text that does not fit there gives way to the empty candidate.
        const auto& measure = AIFittingText::measure();
        // The sum is the symbol's 21, the spacer's 4 and three gaps of 3.5 between the four
        // children of the row below, 35.5 in all. With u at 1 and a width of 120, that leaves 84.5
        // less the temperature's width. It can fall below zero in a narrow tile, hence the clamp
        // where it is used.
        double room = tile.size.width - (21 + 3.5 + 4 + 3.5 + 3.5) * u -
                      measure(degrees(s.temperature), Font::rounded(20 * u, Weight::medium).monospacedDigits());
        const std::vector<std::string> conditions{WeatherCode::description(s.code), ""};
        std::vector<View> column{AIFittingText{conditions, Font::system(8 * u, Weight::semibold)}
                                     .body(std::max(room, 0.0))
                                     .foregroundStyle(dim)};
        if (const DailyForecast* day = today(s))
            column.push_back(highLow(*day, u));
        return HStack(Alignment::center, 3.5 * u,
                      {symbol(s.code, s.isDay, 17 * u).frameWidth(21 * u), bigTemperature(s, u), Spacer(4 * u),
                       VStack(Alignment::trailing, 0, std::move(column))});
    }

    View current(const WeatherSnapshot& s, bool large, double u) const {
        // The merely wide tile has no room for hours and shows only the present.
        if (!large)
            return nowSpread(s, u);
        const auto hours = s.upcomingHours(tile.now, 6);
        // With no hours to show, the freed space goes to the place's name. This return also guards
        // the division by hours.size() further down.
        if (hours.empty())
            return now(s, true, u);
        const bool twelveHour = WeatherTileText::usesTwelveHourClock(tile.locale);
        // The now block keeps its natural width; the hours share the rest equally.
        const auto& measure = AIFittingText::measure();
        // Mirrors what now() lays out when the place is left out: the symbol's 21, two gaps of 3.5
        // and the temperature. The wider of the high and low lines is added next, because they
        // stand one above the other.
        double nowWidth = (21 + 3.5 + 3.5) * u +
                          measure(degrees(s.temperature), Font::rounded(20 * u, Weight::medium).monospacedDigits());
        if (const DailyForecast* day = today(s)) {
            const Font font = Font::rounded(10.5 * u, Weight::semibold).monospacedDigits();
            nowWidth += std::max(measure("H " + degrees(day->high), font), measure("L " + degrees(day->low), font));
        }
        // Takes off the two gaps of 6 around the divider and the divider's own 1 point, which does
        // not scale. With u at 1, a width of 300 and a now block of 90, the hours get 197.
        const double hoursWidth = std::max(tile.size.width - nowWidth - 12 * u - 1, 0.0);
        // The gaps of 2 between cells come off before sharing: six hours in 197 points get (197 -
        // 10) / 6, about 31 each. hours is not empty here, so size() - 1 cannot wrap around.
        const double cellWidth = std::max(
            (hoursWidth - 2 * u * static_cast<double>(hours.size() - 1)) / static_cast<double>(hours.size()), 0.0);
        std::vector<View> cells;
        for (std::size_t i = 0; i < hours.size(); ++i) {
            const auto& hour = hours[i];
            // The first hour reads "Now" whatever its time; the later ones are written in the
            // place's offset when the snapshot has a usable one.
            cells.push_back(VStack(Alignment::center, 1.5 * u,
                                   {Text(i == 0 ? "Now" : WeatherTileText::hourText(hour.date, s.utcOffset, twelveHour))
                                        .font(Font::system(8 * u, Weight::semibold))
                                        .foregroundStyle(dim)
                                        .lineLimit(1)
                                        .fixedSize(),
                                    symbol(hour.code, hour.isDay, 11 * u).frameHeight(13 * u),
                                    Text(degrees(hour.temperature))
                                        .font(Font::system(9.5 * u, Weight::semibold).monospacedDigits())
                                        .lineLimit(1)
                                        .fixedSize()})
                                .frameWidth(cellWidth));
        }
        // The priority lets the now block take its width before the hours, in line with the width
        // reserved for it above.
        return HStack(Alignment::center, 6 * u,
                      {now(s, false, u).layoutPriority(1), Rectangle().fill(primary.opacity(0.22)).frame(1, 34 * u),
                       HStack(Alignment::center, 2 * u, std::move(cells)).maxWidth()});
    }

    View daily(const WeatherSnapshot& s, bool large, double u) const {
        const DailyForecast* day = today(s);
        std::vector<View> column{
            fitting({WeatherCode::description(day ? day->code : s.code)}, Font::system(9 * u, Weight::semibold))
                .foregroundStyle(dim)};
        if (day) {
            // The larger layout uses the smaller font, because the stat cells to the right need
            // part of the width.
            column.push_back(fitting(rangeCandidates(*day),
                                     Font::rounded((large ? 12 : 14) * u, Weight::semibold).monospacedDigits()));
            // Only the smaller layout puts the rain under the range; the larger one gives it a
            // cell of its own below, so the chance is not shown twice.
            if (!large && day->precipitationChance)
                column.push_back(HStack(Alignment::center, 1.5 * u,
                                        {Symbol("drop.fill"), Text(chance(*day->precipitationChance) + "% rain")})
                                     .font(Font::system(8 * u, Weight::semibold))
                                     .foregroundStyle(Color::cyan)
                                     .lineLimit(1));
        }
        std::vector<View> row{
            daySymbol(s, 20 * u).frameWidth(24 * u),
            VStack(Alignment::leading, 0, std::move(column)).maxWidth(Alignment::leading).layoutPriority(1)};
        // Each cell appears only if its value is there, so the row gets shorter instead of showing
        // blanks. The rain belongs to the day, while the other two are readings of the moment.
        if (large) {
            if (day && day->precipitationChance)
                row.push_back(
                    WidgetStat{{"Rain"}, {chance(*day->precipitationChance) + "%"}, Color::cyan, 10, u}.body());
            if (s.feelsLike)
                row.push_back(
                    WidgetStat{{"Feels"}, {degrees(*s.feelsLike)}, primary, 10, u}.body().help("Feels like, now"));
            if (s.windSpeed)
                row.push_back(
                    WidgetStat{{"Wind"}, {WeatherTileText::wind(*s.windSpeed, s.windUnit)}, primary, 10, u}.body());
        }
        return HStack(Alignment::center, (large ? 4.5 : 6) * u, std::move(row));
    }

    View weekly(const WeatherSnapshot& s, bool large, double u) const {
        // At most seven days in the larger layout and four in the smaller, but no more than the
        // snapshot has. The template argument is spelled out because the int and the size differ
        // in type.
        const std::size_t count = std::min<std::size_t>(large ? 7 : 4, s.daily.size());
        std::vector<View> cells;
        for (std::size_t i = 0; i < count; ++i) {
            const auto& day = s.daily[i];
            // Every cell may grow without limit, so the days share the tile's width equally,
            // however many there are.
            cells.push_back(
                VStack(Alignment::center, 1.5 * u,
                       {Text(i == 0 ? "Today" : weekday(day.date))
                            .font(Font::system(8 * u, Weight::semibold))
                            .foregroundStyle(dim)
                            .lineLimit(1)
                            .minimumScaleFactor(0.7),
                        symbol(day.code, true, 12 * u).frameHeight(14 * u),
                        Text(degrees(day.high)).font(Font::system(9.5 * u, Weight::semibold).monospacedDigits()),
                        Text(degrees(day.low))
                            .font(Font::system(8.5 * u, Weight::medium).monospacedDigits())
                            .foregroundStyle(dim)})
                    .maxWidth());
        }
        return HStack(Alignment::center, 0, std::move(cells));
    }

    View square(const WeatherSnapshot& s, double h) const {
        const DailyForecast* day = today(s);
        // Sizes are fractions of the height: at 50 points, a symbol of 0.28 is 14. Without a day
        // the temperature text is empty and only the symbol tells something. body() lets just
        // three styles through, so the default label means current.
        switch (style) {
        case WidgetStyle::daily:
            return VStack(
                Alignment::center, 0.02 * h,
                {daySymbol(s, 0.28 * h),
                 Text(day ? range(*day) : "").font(Font::system(0.15 * h, Weight::semibold).monospacedDigits())});
        case WidgetStyle::weekly:
            return VStack(Alignment::center, 0.03 * h,
                          {Text("Today").font(Font::system(0.13 * h, Weight::semibold)).foregroundStyle(dim),
                           daySymbol(s, 0.22 * h).frameHeight(0.28 * h),
                           Text(day ? oneValue(day->high) : "")
                               .font(Font::system(0.16 * h, Weight::semibold).monospacedDigits())});
        default:
            return VStack(
                Alignment::center, 0.02 * h,
                {symbol(s.code, s.isDay, 0.28 * h),
                 Text(oneValue(s.temperature)).font(Font::system(0.18 * h, Weight::semibold).monospacedDigits())});
        }
    }

    View tall(const WeatherSnapshot& s) const {
        const double w = tile.size.width;
        // Tiles at least three times as tall as wide get more rows: 50 by 150 counts, 50 by 149
        // does not.
        const bool veryTall = WeatherWidget::ratio(tile.size) >= 3;
        const DailyForecast* day = today(s);
        const bool isCurrent = style == WidgetStyle::current;
        // The large number follows the style: the temperature now for current, the day's high for
        // daily and weekly. If there is no day, all three show the temperature now.
        std::vector<View> column{
            (isCurrent ? symbol(s.code, s.isDay, 0.4 * w) : daySymbol(s, 0.4 * w)).frameHeight(0.5 * w),
            Text(oneValue(isCurrent || !day ? s.temperature : day->high))
                .font(Font::system(0.3 * w, Weight::medium).monospacedDigits())};
        if (style == WidgetStyle::weekly) {
            const std::size_t wanted = veryTall ? 4 : 1;
            // Starts at 1 because today already fills the top. The first test stops a short
            // forecast from being read past its end.
            for (std::size_t i = 1; i < s.daily.size() && i <= wanted; ++i) {
                const auto& next = s.daily[i];
                column.push_back(VStack(
                    Alignment::center, 0,
                    {Text(weekday(next.date)).font(Font::system(0.14 * w, Weight::semibold)).foregroundStyle(dim),
                     HStack(Alignment::center, 0.04 * w,
                            {symbol(next.code, true, 0.16 * w),
                             Text(oneValue(next.high))
                                 .font(Font::system(0.17 * w, Weight::semibold).monospacedDigits())})}));
            }
        } else if (day) {
            // Reached for the current and daily styles; weekly spends this space on the coming
            // days instead.
            column.push_back(Text(range(*day))
                                 .font(Font::system(0.15 * w, Weight::semibold).monospacedDigits())
                                 .foregroundStyle(dim));
            if (veryTall) {
                column.push_back(Text(WeatherCode::description(s.code))
                                     .font(Font::system(0.14 * w, Weight::medium))
                                     .multilineTextAlignment(TextAlignment::center)
                                     .lineLimit(2));
                if (day->precipitationChance)
                    column.push_back(HStack(Alignment::center, 0.03 * w,
                                            {Symbol("drop.fill"), Text(chance(*day->precipitationChance) + "%")})
                                         .font(Font::system(0.15 * w, Weight::semibold))
                                         .foregroundStyle(Color::cyan));
            }
        }
        return VStack(Alignment::center, 0.08 * w, std::move(column)).paddingHorizontal(0.06 * w);
    }

    View placeholder(WeatherWidget::Shape shape) const {
        const double h = tile.size.height;
        // The same order as in WeatherPopup::state(): while a new attempt runs, the tile says that
        // it is loading and keeps the issue back.
        const bool showsIssue = tile.issue && !tile.isLoading;
        std::vector<View> column;
        if (showsIssue)
            column.push_back(
                Symbol(WeatherTileText::symbol(*tile.issue)).font(Font::system(0.24 * h)).foregroundStyle(dim));
        else
            column.push_back(
                weatherSymbolStyle(Symbol("cloud.sun.fill").font(Font::system(0.28 * h)), true, tile.scheme)
                    .opacity(0.5));
        // A square tile shows the symbol alone, since there is no width for words.
        if (shape != WeatherWidget::Shape::square)
            column.push_back(Text(showsIssue ? WeatherTileText::shortTitle(*tile.issue) : "Loading…")
                                 .font(Font::system(0.12 * h))
                                 .foregroundStyle(dim)
                                 .lineLimit(1)
                                 .minimumScaleFactor(0.7));
        return VStack(Alignment::center, 0.02 * h, std::move(column));
    }

    View wide() const {
        const Size size = tile.size;
        const auto shape = WeatherWidget::shape(size);
        // A layout that uses the unit is drawn for a height of 52, where u is 1. At a height of 78
        // it is 1.5, so the temperature's font of 20 becomes 30.
        const double u = (size.width * 1.5 < size.height ? size.width : size.height) / 52;
        if (!tile.snapshot)
            return placeholder(shape);
        const WeatherSnapshot& s = *tile.snapshot;
        if (shape == WeatherWidget::Shape::square)
            return square(s, size.height);
        const bool large = shape == WeatherWidget::Shape::extraWide;
        View content = style == WidgetStyle::daily    ? daily(s, large, u)
                       : style == WidgetStyle::weekly ? weekly(s, large, u)
                                                      : current(s, large, u);
        // Fills the tile but keeps the content at its leading edge, so a row narrower than the
        // tile starts on the left.
        return content.frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading});
    }
};

} // namespace

// The longer side over the shorter, so 150 by 50 and 50 by 150 both give 3. When the shorter side
// is 1 point or less, the longer one is returned as it is, which avoids dividing by zero before
// the tile has a size.
double WeatherWidget::ratio(Size size) {
    const double longer = std::max(size.width, size.height), shorter = std::min(size.width, size.height);
    return shorter > 1 ? longer / shorter : longer;
}

// The limits belong to the larger shape: exactly 1.5 is wide and exactly 3 is extra wide. A tile
// of 104 by 52 has a ratio of 2 and is wide.
WeatherWidget::Shape WeatherWidget::shape(Size size) {
    const double r = ratio(size);
    return r < 1.5 ? Shape::square : r < 3 ? Shape::wide : Shape::extraWide;
}

// Needs a snapshot, and body() depends on that when it dereferences the snapshot for tall(). A
// tile without one goes to wide(), which draws the placeholder.
bool WeatherWidget::isTall() const { return snapshot && size.height > size.width * 1.5; }

// Gives text only for old weather still on show. An empty result means no tooltip, and body() then
// adds none.
std::string WeatherWidget::tooltip() const {
    if (!snapshot || !isStale)
        return {};
    if (!issue)
        return "Weather from earlier";
    std::string title = WeatherTileText::shortTitle(*issue);
    // The title follows a colon, so "Offline" becomes "Weather from earlier: offline". The
    // unsigned char is needed because std::tolower is undefined for negative values.
    std::transform(title.begin(), title.end(), title.begin(), [](unsigned char c) { return std::tolower(c); });
    return "Weather from earlier: " + title;
}

View WeatherWidget::body() const {
    // Daily and weekly are kept as asked. Another style that is set but isn't current becomes
    // daily on a tall tile and current elsewhere. No style at all means current in both.
    const WidgetStyle resolved =
        style && (*style == WidgetStyle::daily || *style == WidgetStyle::weekly)
            ? *style
            : (isTall() && style && *style != WidgetStyle::current ? WidgetStyle::daily : WidgetStyle::current);
    const Builder builder{*this, resolved};
    View content = isTall() ? builder.tall(*snapshot) : builder.wide();
    // Old weather is dimmed to 0.55. The placeholder stays at full strength, because without a
    // snapshot there is nothing to be out of date.
    content = content.foregroundStyle(primary)
                  .frame(Frame{.width = size.width, .height = size.height})
                  .opacity(snapshot && isStale ? 0.55 : 1);
    const std::string tip = tooltip();
    return tip.empty() ? content : content.help(tip);
}

// Reads the store's values at one moment. The same now serves the choice of hours in current() and
// the times in nextChange(), so both agree.
WeatherWidget WeatherWidget::from(const weather::WeatherStore& store, std::optional<WidgetStyle> style, Size size,
                                  Date now) {
    WeatherWidget tile;
    tile.style = style;
    tile.size = size;
    tile.snapshot = store.snapshot.get();
    tile.issue = store.issue.get();
    tile.isLoading = store.isLoading.get();
    tile.isStale = store.isStale();
    tile.now = now;
    return tile;
}

namespace WeatherTileText {

// Used by the placeholder, the tooltip and the popup's footer, where it has to fit on one line.
std::string shortTitle(const WeatherIssue& issue) {
    switch (issue.kind) {
    case WeatherIssue::Kind::locationPermission: return "Location needed";
    case WeatherIssue::Kind::locationUnavailable: return "No location";
    case WeatherIssue::Kind::offline: return "Offline";
    case WeatherIssue::Kind::providerUnavailable: return "Unavailable";
    case WeatherIssue::Kind::cityNotFound: return "City not found";
    }
    return "Unavailable";
}

std::string symbol(const WeatherIssue& issue) {
    switch (issue.kind) {
    case WeatherIssue::Kind::locationPermission:
    case WeatherIssue::Kind::locationUnavailable: return "location.slash";
    case WeatherIssue::Kind::offline: return "wifi.slash";
    case WeatherIssue::Kind::providerUnavailable: return "exclamationmark.icloud";
    case WeatherIssue::Kind::cityNotFound: return "mappin.slash";
    }
    return "exclamationmark.icloud";
}

std::string wind(double speed, const std::optional<std::string>& unit) {
    // degrees() carries the guarded rounding; drop its "°".
    std::string value = degrees(speed);
    const std::string sign = "°";
    // The length is tested first, because subtracting from a shorter size would wrap around and
    // compare() would throw. The sign takes more than one byte in UTF-8, so its whole size is
    // removed: "12°" becomes "12", and then "12 km/h" if no unit is given.
    if (value.size() >= sign.size() && value.compare(value.size() - sign.size(), sign.size(), sign) == 0)
        value.resize(value.size() - sign.size());
    return value + " " + unit.value_or("km/h");
}

std::string hourText(Date date, std::optional<int> offset, bool twelveHour) {
    // Real zones lie within 18 hours of GMT.
    const bool valid = offset && std::abs(*offset) <= 18 * 3600;
    const Calendar calendar(valid ? TimeZone::fixed(*offset) : TimeZone::current());
    // The pattern "H" gives the hour from 0 to 23, which both branches below count on.
    const int hour = std::stoi(calendar.format(date, "H"));
    char text[8];
    // In the twelve-hour form 0 becomes "12a", 12 becomes "12p" and 13 becomes "1p". The other
    // form pads to two digits, so 7 becomes "07".
    if (twelveHour)
        std::snprintf(text, sizeof text, "%d%s", hour % 12 == 0 ? 12 : hour % 12, hour < 12 ? "a" : "p");
    else
        std::snprintf(text, sizeof text, "%02d", hour);
    return text;
}

bool usesTwelveHourClock(const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    // A null locale makes ICU use its default one. If no generator can be opened there is nothing
    // to close, and the clock counts as a 24-hour one.
    UDateTimePatternGenerator* generator = udatpg_open(locale.empty() ? nullptr : locale.c_str(), &status);
    if (U_FAILURE(status))
        return false;
    // In an ICU skeleton, "j" asks for the hour in the form the locale prefers. A pattern with
    // "a", the day period, therefore means a twelve-hour clock.
    const UChar skeleton[] = {u'j', 0};
    UChar pattern[64];
    const int32_t length = udatpg_getBestPattern(generator, skeleton, 1, pattern, 64, &status);
    // Closed before the status is looked at, so a failed lookup does not leak the generator.
    udatpg_close(generator);
    if (U_FAILURE(status))
        return false;
    // ICU returns the length the pattern needs, so the search is held to the 64 units of the
    // buffer.
    return std::find(pattern, pattern + std::min(length, 64), u'a') != pattern + std::min(length, 64);
}

} // namespace WeatherTileText

// Returns the earliest of the next minute, the moment the snapshot turns stale and the end of the
// running hour. Changes in the store are not its concern.
double WeatherWidget::nextChange() const {
    const double t = now.secondsSince1970;
    // At least once a minute, for what moves with the clock alone (the zone).
    double next = ui::TimelineSchedule::everyMinute().next(t);
    if (snapshot) {
        // The snapshot turns stale once it is older than the store allows.
        if (!isStale && snapshot->fetchedAt.secondsSince1970 + weather::WeatherStore::staleAfter >= t)
            next =
                std::min(next, std::nextafter(snapshot->fetchedAt.secondsSince1970 + weather::WeatherStore::staleAfter,
                                              std::numeric_limits<double>::infinity()));
        // An hour leaves the forecast row an hour after it began.
        if (snapshot->hourly)
            for (const weather::HourlyForecast& hour : *snapshot->hourly)
                if (hour.date.secondsSince1970 + 3600 > t) {
                    // The first hour that has not ended is the one to wait for: at 14:20 the 14:00
                    // entry leads to a wake at 15:00. Stopping here relies on the hours being in
                    // order of time.
                    next = std::min(next, hour.date.secondsSince1970 + 3600);
                    break;
                }
    }
    return next;
}

// Both builders keep a reference to the store, so it must live as long as the registrations do.
void registerWeatherWidget(weather::WeatherStore& store) {
    // The card reads the store's published values and asks to be built again
    // when time alone changes its face: the dock need not build it every second.
    WidgetRegistry::shared().registerCard(
        DockWidgetKind::weather,
        [&store](const WidgetCardContext& card) {
            WeatherWidget tile = WeatherWidget::from(store, card.style, card.size, MainQueue::shared().now());
            // A wake is asked for on each build, worked out from the tile just made, so every
            // drawing arranges the next one.
            ui::TimelineWakes::request(tile.nextChange());
            return tile.body();
        },
        WidgetCardUpdates::followReadsAndTimelines);
    WidgetPopupContent::shared().registerContent(
        WidgetPopupContent::Popup::weather, [&store](const WidgetPopupContext& popup) {
            WeatherPopup content = WeatherPopup::from(store, *UserDefaults::standard(), MainQueue::shared().now());
            // The action keeps its own copy of the editor handle, because it runs after this
            // builder has returned.
            if (auto editor = popup.editor)
                content.showSettings = [editor] { editor->showingSettings = true; };
            return content.body();
        });
}

} // namespace harbex
