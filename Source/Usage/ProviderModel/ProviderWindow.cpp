/*
 * Converts usage windows to JSON and back and keeps percentages within 0 to 100. The constructor
 * clamps what it is given, while decode fills a default-made window field by field and so leaves
 * stored numbers alone. A kind is written as an object whose single key names the case, and
 * reading it back relies on that shape. Decoding reports the first problem it checks for as an
 * error and then gives no window.
 */
#include "Usage/ProviderModel/ProviderWindow.h"

#include "Usage/ProviderModel/ProviderJsonCoding.h"

#include <array>
#include <cmath>

namespace harbex {

namespace pj = providerjson;

Json ProviderWindow::Kind::json() const {
    switch (kind) {
    case Case::session: return Json{{"session", Json::object()}};
    case Case::weekly: return Json{{"weekly", Json::object()}};
    // The display name sits under "_0", the key decode asks for: a model named "x" becomes
    // {"model":{"_0":"x"}}.
    case Case::model: return Json{{"model", Json{{"_0", name}}}};
    }
    return Json::object();
}

Expected<ProviderWindow::Kind> ProviderWindow::Kind::decode(const Json& json) {
    if (!json.is_object())
        return makeError("The kind of a usage window is not an object.");
    static const std::array<const char*, 3> names{"session", "weekly", "model"};
    int recognised = 0;
    const char* found = nullptr;
    for (const char* name : names) {
        if (json.contains(name)) {
            ++recognised;
            found = name;
        }
    }
    // Unrecognised keys are not counted, so {"weekly":{},"other":1} is still weekly, while session
    // and weekly together count two and fail. Past this check `found` can't be null.
    if (recognised != 1)
        return makeError("Invalid number of keys found, expected one.");
    const Json& payload = json.at(found);
    if (!payload.is_object())
        return pj::missing(found);
    if (std::string_view(found) == "session")
        return Kind::session();
    if (std::string_view(found) == "weekly")
        return Kind::weekly();
    auto name = pj::required(payload, "_0", pj::string);
    if (!name)
        return name.error();
    return Kind::model(*name);
}

ProviderWindow::ProviderWindow(Kind kind, double usedPercent, std::optional<Date> resetsAt,
                               std::optional<double> seconds, std::optional<std::string> pool)
    : kind(std::move(kind)), usedPercent(normalizedPercent(usedPercent)), resetsAt(resetsAt), seconds(seconds),
      pool(std::move(pool)) {}

double ProviderWindow::normalizedPercent(double percent) {
    // This test has to come first: NaN compares false with both bounds and would pass through the
    // clamp. Infinity also becomes 0, not 100.
    if (!std::isfinite(percent))
        return 0;
    return percent < 0 ? 0 : percent > 100 ? 100 : percent;
}

double ProviderWindow::usedPercentAt(Date at) const {
    // The moment of the reset itself already reads 0. Without a reset date the percentage never
    // lapses.
    if (resetsAt && at >= *resetsAt)
        return 0;
    return usedPercent;
}

Json ProviderWindow::json() const {
    Json object{{"kind", kind.json()}, {"usedPercent", usedPercent}};
    if (resetsAt)
        object["resetsAt"] = resetsAt->secondsSinceReferenceDate();
    if (seconds)
        object["seconds"] = *seconds;
    if (pool)
        object["pool"] = *pool;
    return object;
}

Expected<ProviderWindow> ProviderWindow::decode(const Json& json) {
    if (!json.is_object())
        return makeError("A usage window is not an object.");
    const Json* kindJson = pj::find(json, "kind");
    if (!kindJson)
        return pj::missing("kind");
    auto kind = Kind::decode(*kindJson);
    if (!kind)
        return kind.error();
    auto used = pj::required(json, "usedPercent", pj::number);
    auto resets = pj::optional(json, "resetsAt", pj::date);
    auto seconds = pj::optional(json, "seconds", pj::number);
    auto pool = pj::optional(json, "pool", pj::string);
    if (!used)
        return used.error();
    if (!resets)
        return resets.error();
    if (!seconds)
        return seconds.error();
    if (!pool)
        return pool.error();
    // Made empty and then filled, because the other constructor would turn a stored 130 into 100.
    ProviderWindow window;
    window.kind = *kind;
    window.usedPercent = *used; // stored values are kept as they are
    window.resetsAt = *resets;
    window.seconds = *seconds;
    window.pool = *pool;
    return window;
}

} // namespace harbex
