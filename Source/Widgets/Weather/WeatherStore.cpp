/*
 * Trims the configured place, turns it or the device's position into coordinates, requests a
 * forecast for them and publishes the outcome. An attempt runs from refresh through load and
 * forecast back to the callback in refresh, which saves a good reading and sets the timer for the
 * next attempt. The query text ties the parts together: it decides whether a cached reading may be
 * shown, whether a settings change needs a new attempt, and whether a finished attempt still
 * counts. Callbacks that use the store first check the lifetime token, because they may outlive
 * it.
 */
#include "Widgets/Weather/WeatherStore.h"

#include "Dock/Widgets/WidgetSettings.h"
#include "Platform/PlatformWorld.h"
#include "Widgets/Weather/DeviceLocation.h"
#include "Widgets/Weather/GeoClueLocationSource.h"
#include "Widgets/Weather/SimulatedLocationSource.h"

namespace harbex::weather {

namespace {

bool isBlank(unsigned char c) { return c == ' ' || c == '\t'; }

// Spaces and tabs, plus the Unicode space separators (no-break, en, em, … ideographic).
std::size_t blankLengthAt(const std::string& text, std::size_t index) {
    if (isBlank(static_cast<unsigned char>(text[index])))
        return 1;
    static const char* const separators[] = {"\u00a0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                             "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009",
                                             "\u200a", "\u202f", "\u205f", "\u3000"};
    for (const char* separator : separators) {
        const std::string_view sep(separator);
        // The compare clips at the end of the text, so a separator cut short there simply does not
        // match. The index must not lie beyond the end.
        if (text.compare(index, sep.size(), sep) == 0)
            return sep.size();
    }
    return 0;
}

// Works on byte offsets: a no-break space (2 bytes), "Oslo" and a space make 7 bytes; start moves
// to 2, end to 6, and the 4 bytes between are returned. Text of blanks alone gives an empty
// string.
std::string trimmedBlanks(const std::string& text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t length = blankLengthAt(text, start);
        if (length == 0)
            break;
        start += length;
    }
    std::size_t end = text.size();
    while (end > start) {
        // Step back over one UTF-8 character and test it.
        std::size_t begin = end - 1;
        // Continuation bytes have the form 10xxxxxx. For U+3000, stored as E3 80 80, this steps
        // back twice to reach E3.
        while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80)
            --begin;
        if (blankLengthAt(text, begin) != end - begin)
            break;
        end = begin;
    }
    return text.substr(start, end - start);
}

} // namespace

WeatherStore& WeatherStore::shared() {
    // Like the store, the position service lives until the application quits.
    // The user's desktop is found by its own position service, never the simulated world's place.
    static LocationSource* source = PlatformWorld::isDesktop()
                                        ? static_cast<LocationSource*>(new GeoClueLocationSource())
                                        : new SimulatedLocationSource();
    static DeviceLocation* location = new DeviceLocation(*source);
    static WeatherStore* store = [] {
        auto* created =
            new WeatherStore(Dependencies{{}, {}, nullptr, [](auto done) { location->locate(std::move(done)); }});
        // Set only once the store exists, as the callback needs its pointer; the constructor has
        // by then already begun the first attempt.
        location->onAuthorizationChange = [created] { created->locationAuthorizationChanged(); };
        return created;
    }();
    return *store;
}

WeatherStore::WeatherStore(Dependencies dependencies)
    : defaults(dependencies.defaults ? dependencies.defaults : UserDefaults::standard()),
      location(defaults, WidgetSettings::weatherLocation),
      // Registered as true at start-up; read the same way where it is not.
      metricUnits(defaults, WidgetSettings::useMetricUnits, SettingReading::orDeclared),
      requests(dependencies.endpoints, dependencies.http), locateDevice(std::move(dependencies.locateDevice)) {
    // Must precede refresh, which keeps a snapshot on a changed query only if cachedQuery matches.
    // lastQuery_ is still empty here, so the first query always counts as changed.
    loadCache();
    refresh();
    std::weak_ptr<int> alive = lifetime;
    const auto settingChanged = [this, alive](const auto&) {
        // The check is posted, so when place and unit are written together, the first task starts
        // the attempt and the second finds lastQuery_ already up to date.
        MainQueue::shared().post([this, alive] {
            if (alive.expired())
                return;
            if (query() != lastQuery_)
                refresh();
        });
    };
    settingsObservers.push_back(location.published().observeDidChange(settingChanged));
    settingsObservers.push_back(metricUnits.published().observeDidChange(settingChanged));
}

WeatherStore::~WeatherStore() { timer.cancel(); }

bool WeatherStore::usesMetricUnits() const { return metricUnits.get(); }

std::string WeatherStore::locationName() const { return trimmedBlanks(location.get()); }

std::string WeatherStore::query() const { return locationName() + "|" + (usesMetricUnits() ? "true" : "false"); }

bool WeatherStore::isStale() const {
    const auto& current = snapshot.get();
    if (!current)
        return false;
    // A failed attempt leaves the old snapshot in place, so a reading with an issue beside it is
    // stale whatever its age.
    if (issue.get())
        return true;
    return MainQueue::shared().now() - current->fetchedAt > staleAfter;
}

void WeatherStore::locationAuthorizationChanged() {
    const auto& current = issue.get();
    // A named place is looked up without the device's position, so a permission change cannot help
    // it.
    if (!current || !locationName().empty())
        return;
    if (current->kind == WeatherIssue::Kind::locationPermission ||
        current->kind == WeatherIssue::Kind::locationUnavailable)
        refresh();
}

// timerDue keeps its value after the timer fires or is cancelled, so the timer itself decides
// whether the date still holds.
std::optional<Date> WeatherStore::nextRefreshDate() const { return timer.isPending() ? timerDue : std::nullopt; }

void WeatherStore::loadCache() {
    const auto bytes = WidgetSettings::weatherCache.data(*defaults);
    if (!bytes)
        return;
    const auto cache = decodeCache(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // A reading cached for "Oslo|true" is not shown once the settings say "Oslo|false", since its
    // values are in the other unit.
    if (!cache || cache->query != query())
        return;
    cachedQuery = cache->query;
    snapshot = cache->snapshot;
}

void WeatherStore::saveCache(const WeatherSnapshot& saved) {
    cachedQuery = query();
    const std::string text = encodeCache({*cachedQuery, saved});
    WidgetSettings::weatherCache.set(*defaults, PlistValue::Data(text.begin(), text.end()));
}

void WeatherStore::refresh() {
    // Attempts never overlap. A settings change that is turned away here is picked up by the query
    // comparison when the running attempt ends.
    if (isLoading.get())
        return;
    const std::string current = query();
    const bool changed = current != lastQuery_;
    lastQuery_ = current;
    if (changed && snapshot.get() && cachedQuery != current)
        snapshot = std::nullopt;
    isLoading = true;
    std::weak_ptr<int> alive = lifetime;
    load([this, alive, current](Outcome outcome) {
        if (alive.expired())
            return;
        // Cleared before the possible refresh below, which would otherwise return at once.
        isLoading = false;
        if (query() != current) {
            // The settings changed during the attempt: its outcome belongs to neither.
            refresh();
            return;
        }
        if (!outcome) {
            issue = outcome.error();
            // A place that was not found waits the full 1800 s, while other failures are retried
            // after 120 s.
            schedule(outcome.error().kind == WeatherIssue::Kind::cityNotFound ? successInterval : failureInterval);
            return;
        }
        snapshot = *outcome;
        issue = std::nullopt;
        saveCache(*outcome);
        schedule(successInterval);
    });
}

void WeatherStore::load(std::function<void(Outcome)> done) {
    const std::string place = locationName();
    if (!place.empty()) {
        std::weak_ptr<int> alive = lifetime;
        requests.geocode(place, [this, alive, place, done](WeatherRequests::GeocodeResult found) {
            if (alive.expired())
                return;
            if (!found)
                return done(found.error());
            // The outer result tells whether the request worked, the inner one whether a place
            // matched.
            if (!*found)
                return done(WeatherIssue::cityNotFound(place));
            forecast(**found, done);
        });
        return;
    }
    if (!locateDevice) {
        // Posted rather than called directly, so that refresh has returned before its callback
        // runs.
        MainQueue::shared().post([done] { done(WeatherIssue::locationUnavailable()); });
        return;
    }
    std::weak_ptr<int> alive = lifetime;
    locateDevice([this, alive, done](LocationResult location) {
        if (alive.expired())
            return;
        if (!location)
            return done(location.error());
        forecast(*location, done);
    });
}

void WeatherStore::forecast(const WeatherLocation& location, std::function<void(Outcome)> done) {
    requests.fetchForecast(location, usesMetricUnits(), [done](WeatherRequests::ForecastResult result) {
        if (!result)
            return done(result.error());
        done(std::move(*result));
    });
}

// Cancelling first keeps a single refresh pending, even when an attempt was started by something
// other than the timer. If the timer fires during an attempt, refresh ignores it and that
// attempt's end schedules the next.
void WeatherStore::schedule(double after) {
    timer.cancel();
    std::weak_ptr<int> alive = lifetime;
    timerDue = MainQueue::shared().now() + after;
    timer = MainQueue::shared().postAfter(after, [this, alive] {
        if (!alive.expired())
            refresh();
    });
}

} // namespace harbex::weather
