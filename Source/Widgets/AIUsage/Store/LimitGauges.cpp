/*
 * Turns limit readings into the ids, titles, fractions and texts that the views draw.
 * modelWindows() and codexLimits() convert a live snapshot's windows into readings; claude(),
 * codex() and antigravity() choose the order, ids and titles and pass each reading through gauge()
 * to make(). There a single `now` settles the fraction, the reset text and the stale note, so the
 * three agree with each other. While a ChangeWatch is alive, make() also tells it when that result
 * will next differ.
 */
#include "Widgets/AIUsage/Store/LimitGauges.h"

#include "Widgets/AIUsage/Store/ClaudeUsageText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace harbex::LimitGauges {

namespace {

// The first moment after `now` that is a whole number of minutes from `anchor`.
double nextMinuteFrom(Date anchor, Date now) {
    const double a = anchor.secondsSince1970, t = now.secondsSince1970;
    // Works for an anchor on either side of now. With a reset at 1000 and now at 900, the quotient
    // -1.67 floors to -2 and the result is 940, exactly one minute before the reset. A now already
    // on the grid gives the following minute, never now itself.
    return a + (std::floor((t - a) / 60) + 1) * 60;
}

// When the reading's gauge next changes by time alone. The countdown to the
// reset counts whole minutes to it, the stale note whole minutes since the
// reading; the reset itself is on the first grid, the stale age on the second
// (just after it: the age must be passed).
template <class Reading>
void noteChanges(const Reading& reading, Date now) {
    if (const auto reset = reading.resetState.resetDate())
        ChangeWatch::note(nextMinuteFrom(*reset, now));
    ChangeWatch::note(nextMinuteFrom(reading.observedAt, now));
    // isStale() compares with a strict >, so at exactly 3600 seconds the reading is not yet stale.
    // The next representable double is the first moment at which the note appears; a redraw on the
    // hour itself would still leave it out.
    const double stale =
        std::nextafter(reading.observedAt.secondsSince1970 + staleAfter, std::numeric_limits<double>::infinity());
    // Moments already behind now are not noted, as they can no longer change the gauge. The same
    // holds for the window's end below, where the requires test lets this template also accept
    // reading types that have no length.
    if (stale > now.secondsSince1970)
        ChangeWatch::note(stale);
    // A window without a known reset ends one length after the reading.
    if constexpr (requires { reading.length; })
        if (reading.observedAt.secondsSince1970 + reading.length > now.secondsSince1970)
            ChangeWatch::note(reading.observedAt.secondsSince1970 + reading.length);
}

template <class Reading>
LimitGaugeData make(std::string id, std::string title, const Reading& reading, bool showDay, Date now) {
    if (ChangeWatch::watching())
        noteChanges(reading, now);
    // Decided once and used for both the fraction and the stale note: a window that has reset
    // shows 0 and carries no note, however old its reading is.
    const bool reset = reading.hasReset(now);
    LimitGaugeData data;
    data.id = std::move(id);
    data.title = std::move(title);
    data.used = usedFraction(reading.percentage, reset);
    data.reset = ClaudeUsageText::oneLine(ClaudeUsageText::resetText(reading.resetState, now, showDay));
    if (isStale(reading.observedAt, reset, now))
        data.staleNote = "Last read " + ClaudeUsageText::ago(reading.observedAt, now);
    return data;
}

} // namespace

double usedFraction(double percentage, bool hasReset) {
    const double fraction = (hasReset ? 0 : percentage) / 100;
    // Must come before the clamp, because std::clamp passes NaN through. An infinite percentage
    // therefore gives 0 and not a full gauge, while a finite 130 becomes 1.3 and is clamped to 1.
    if (!std::isfinite(fraction))
        return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

bool isStale(Date observedAt, bool hasReset, Date now) {
    return !hasReset && now.secondsSince(observedAt) > staleAfter;
}

LimitGaugeData gauge(std::string id, std::string title, const ClaudeAccountLimits::Reading& reading, bool showDay,
                     Date now) {
    return make(std::move(id), std::move(title), reading, showDay, now);
}

LimitGaugeData gauge(std::string id, std::string title, const CodexLimitReading& reading, bool showDay, Date now) {
    return make(std::move(id), std::move(title), reading, showDay, now);
}

std::vector<LimitGaugeData> claude(const ClaudeAccountLimits& limits, const std::vector<LiveModelWindow>& models,
                                   bool detailed, Date now) {
    std::vector<LimitGaugeData> gauges;
    if (limits.fiveHour)
        gauges.push_back(gauge("claude.5h", "5-Hour Limit", *limits.fiveHour, false, now));
    if (limits.weekly)
        gauges.push_back(gauge("claude.wk", "Weekly Limit", *limits.weekly, true, now));
    if (!detailed)
        return gauges;
    for (const LiveModelWindow& model : models) {
        // A model window of 18000 seconds is titled as a 5-hour limit, one of exactly 86400
        // already as weekly. The suffix in the id keeps both windows of one model apart.
        if (model.reading.length < weeklyFrom)
            gauges.push_back(
                gauge("claude." + model.name + ".5h", model.name + " 5-Hour Limit", model.reading, false, now));
        else
            gauges.push_back(
                gauge("claude." + model.name + ".wk", model.name + " Weekly Limit", model.reading, true, now));
    }
    return gauges;
}

std::vector<LimitGaugeData> codex(const std::optional<CodexLimits>& limits, const std::vector<LiveModelWindow>& models,
                                  Date now) {
    std::vector<LimitGaugeData> gauges;
    if (limits && limits->primary)
        gauges.push_back(gauge("codex.5h", "5-Hour Limit", *limits->primary, false, now));
    // The id stays "codex.wk" whatever the length is, while the title follows it: 30 days reads
    // "Monthly Limit". The reset text names the day even when the reset falls today.
    if (limits && limits->secondary)
        gauges.push_back(gauge("codex.wk", CodexLimitReading::longLimitName(limits->secondary->length),
                               *limits->secondary, true, now));
    for (const LiveModelWindow& model : models)
        gauges.push_back(gauge("codex." + model.name, model.name + " Limit", model.reading, false, now));
    return gauges;
}

std::vector<LimitGaugePool> antigravity(const ProviderSnapshot& quota, Date now) {
    using Case = ProviderWindow::Kind::Case;
    std::vector<LimitGaugePool> pools;
    for (const std::string& pool : quota.pools()) {
        LimitGaugePool group{pool, {}};
        // Numbers the windows within their pool, starting again at 0 for the next one. The id
        // needs it because two windows of a pool may share a title.
        int position = 0;
        for (const ProviderWindow& window : quota.windowsInPool(pool)) {
            const CodexLimitReading reading = CodexLimitReading::from(window, quota.fetchedAt);
            const std::string title = window.kind.kind == Case::session  ? "5-Hour Limit"
                                      : window.kind.kind == Case::weekly ? "Weekly Limit"
                                                                         : window.kind.name;
            group.gauges.push_back(gauge("antigravity." + pool + "." + std::to_string(position++), title, reading,
                                         window.kind.kind == Case::weekly, now));
        }
        pools.push_back(std::move(group));
    }
    return pools;
}

std::vector<LiveModelWindow> modelWindows(const ProviderSnapshot& snapshot) {
    std::vector<LiveModelWindow> models;
    for (const ProviderWindow& window : snapshot.modelWindows())
        models.push_back({window.kind.name, CodexLimitReading::from(window, snapshot.fetchedAt)});
    return models;
}

CodexLimits codexLimits(const ProviderSnapshot& snapshot) {
    CodexLimits limits;
    if (const ProviderWindow* session = snapshot.session())
        limits.primary = CodexLimitReading::from(*session, snapshot.fetchedAt);
    if (const ProviderWindow* weekly = snapshot.weekly()) {
        limits.secondary = CodexLimitReading::from(*weekly, snapshot.fetchedAt);
        // A window without a length was read as a five-hour one just above. Seven days is put in
        // its place here, so that codex() titles it "Weekly Limit" and noteChanges() expects its
        // end a week after the reading.
        if (!weekly->seconds)
            limits.secondary->length = 604800;
    }
    return limits;
}

} // namespace harbex::LimitGauges
