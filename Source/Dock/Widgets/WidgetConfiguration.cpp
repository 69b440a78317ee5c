/*
 * Turns widget entries into stored JSON text and back, and decides which list the dock gets at
 * start. Reading runs from decodeList() through parseJson() to fromJson() for each element, and
 * the first failure ends the whole read; writing runs the other way through toJson() and
 * compactText(). decodeList() hands entries over just as they were stored. list() sits on top of
 * it, falls back to the default list and lifts older entries to the present layout rules. It
 * returns the migrated entries without storing them, so saving is left to the caller.
 */
#include "Dock/Widgets/WidgetConfiguration.h"

#include "Foundation/Base64.h"
#include "Foundation/Json.h"

#include <algorithm>
#include <cmath>

namespace harbex {

namespace {

// Callers pass only the end of the sentence; the shared opening is added here.
Error corrupted(std::string message) { return makeError("The widget list could not be read: " + std::move(message)); }

// An integer as a strict decoder takes it: a whole number in range.
std::optional<std::int64_t> wholeNumber(const Json& value) {
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // A number written with a fraction part still counts when that part is zero: 3.0 gives 3, 3.5
    // gives nothing.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The cast is undefined outside the 64-bit range, so the bound 9.2e18 stays just below
        // 2^63 (about 9.223e18), and isfinite() stops NaN and the infinities first.
        if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9.2e18)
            return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// Present and not null.
const Json* optionalMember(const Json& object, const char* key) {
    // A null counts as absent, so "style": null reads like an entry without the key. The required
    // members in fromJson() do not come through here, and a null there fails the type check.
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    // Points into `object`, so it holds only while that object lives unchanged.
    return &*it;
}

// The members an entry may go without.
Status readOptionalMembers(const Json& object, WidgetConfiguration& result) {
    // A missing member leaves the field unset, but one that is present and malformed fails the
    // whole entry instead of being dropped.
    if (const Json* settings = optionalMember(object, "settings")) {
        if (!settings->is_string())
            return corrupted("an entry's settings are not Base64 text.");
        auto bytes = Base64::decode(settings->get_ref<const std::string&>());
        if (!bytes)
            return corrupted("an entry's settings are not Base64 text.");
        result.settings = std::move(*bytes);
    }
    if (const Json* style = optionalMember(object, "style")) {
        // A value that is not text becomes nullopt here, so a wrong type and an unknown name end
        // in the same error.
        auto decoded = style->is_string() ? widgetStyleNamed(style->get_ref<const std::string&>()) : std::nullopt;
        if (!decoded)
            return corrupted("an entry has an unknown style.");
        result.style = *decoded;
    }
    if (const Json* version = optionalMember(object, "layoutVersion")) {
        auto number = wholeNumber(*version);
        if (!number)
            return corrupted("an entry's layout version is not a number.");
        result.layoutVersion = *number;
    }
    // Fractions are fine for a time, so this takes any number, where layoutVersion has to be
    // whole.
    if (const Json* sizedAt = optionalMember(object, "sizedAt")) {
        if (!sizedAt->is_number())
            return corrupted("an entry's sizing time is not a number.");
        result.sizedAt = Date::fromReferenceDate(sizedAt->get<double>());
    }
    return {};
}

} // namespace

// Leaves `size` itself untouched. A search widget stored as medium is fitted to small, the one
// size its kind offers. back() needs a list that is not empty, which the check on default sizes in
// WidgetKinds.cpp ensures.
WidgetSize WidgetConfiguration::fittedSize() const {
    const auto& allowed = sizes(kind);
    if (std::find(allowed.begin(), allowed.end(), size) != allowed.end())
        return size;
    return allowed.back();
}

const std::vector<WidgetConfiguration>& WidgetConfiguration::defaultList() {
    static const std::vector<WidgetConfiguration> list = [] {
        std::vector<WidgetConfiguration> result;
        for (auto [kind, size] : {std::pair{DockWidgetKind::clock, WidgetSize::medium},
                                  std::pair{DockWidgetKind::weather, WidgetSize::medium},
                                  std::pair{DockWidgetKind::aiUsage, WidgetSize::large}}) {
            // All three keep order 0, so their sequence is carried by the vector alone.
            WidgetConfiguration configuration;
            configuration.kind = kind;
            configuration.size = size;
            // Without the stamp, a stored copy of this list would be taken for an old one and have
            // its sizes reset by list().
            configuration.layoutVersion = currentLayoutVersion;
            result.push_back(configuration);
        }
        return result;
    }();
    return list;
}

// The object keeps its keys in the order they are inserted, so moving a line here changes the
// stored text. An unset layoutVersion must stay left out: list() reads its absence as the sign of
// an old entry.
Json WidgetConfiguration::toJson() const {
    Json object = Json::object();
    object["id"] = id.uuidString();
    object["kind"] = rawValue(kind);
    object["size"] = rawValue(size);
    object["order"] = order;
    object["isEnabled"] = isEnabled;
    if (settings)
        object["settings"] = Base64::encode(*settings);
    if (style)
        object["style"] = rawValue(*style);
    if (layoutVersion)
        object["layoutVersion"] = *layoutVersion;
    if (sizedAt)
        object["sizedAt"] = sizedAt->secondsSinceReferenceDate();
    return object;
}

// Checks the required members one after the other, so the error names the first that fails. Keys
// it does not know are passed over without an error.
Expected<WidgetConfiguration> WidgetConfiguration::fromJson(const Json& object) {
    if (!object.is_object())
        return corrupted("an entry is not an object.");
    WidgetConfiguration result;

    auto id = object.find("id");
    if (id == object.end() || !id->is_string())
        return corrupted("an entry has no id.");
    auto uuid = UUID::parse(id->get_ref<const std::string&>());
    if (!uuid)
        return corrupted("an entry's id is not a UUID.");
    result.id = *uuid;

    auto kind = object.find("kind");
    if (kind == object.end() || !kind->is_string())
        return corrupted("an entry has no kind.");
    auto decodedKind = decodeDockWidgetKind(kind->get_ref<const std::string&>());
    // Passed on as it is, so this message lacks the opening that corrupted() gives the others.
    if (!decodedKind)
        return decodedKind.error();
    result.kind = *decodedKind;

    auto size = object.find("size");
    if (size == object.end() || !size->is_string())
        return corrupted("an entry has no size.");
    auto decodedSize = widgetSizeNamed(size->get_ref<const std::string&>());
    if (!decodedSize)
        return corrupted("an entry has an unknown size.");
    result.size = *decodedSize;

    auto order = object.find("order");
    if (order == object.end() || !wholeNumber(*order))
        return corrupted("an entry has no order.");
    result.order = *wholeNumber(*order);

    auto enabled = object.find("isEnabled");
    if (enabled == object.end() || !enabled->is_boolean())
        return corrupted("an entry has no isEnabled.");
    result.isEnabled = enabled->get<bool>();

    // Fills `result` in place; on failure the half-filled entry is dropped with this return.
    if (Status optional = readOptionalMembers(object, result); !optional)
        return optional.error();
    return result;
}

std::string WidgetConfiguration::encodeList(const std::vector<WidgetConfiguration>& configurations) {
    Json array = Json::array();
    // Entries are written in vector order; their `order` field is not consulted.
    for (const auto& configuration : configurations)
        array.push_back(configuration.toJson());
    return compactText(array);
}

Expected<std::vector<WidgetConfiguration>> WidgetConfiguration::decodeList(std::string_view text) {
    auto document = parseJson(text);
    if (!document)
        return document.error();
    if (!document->is_array())
        return corrupted("it is not an array.");
    std::vector<WidgetConfiguration> result;
    for (const auto& element : *document) {
        auto configuration = fromJson(element);
        if (!configuration)
            return configuration.error();
        result.push_back(std::move(*configuration));
    }
    return result;
}

std::vector<WidgetConfiguration> WidgetConfiguration::list(const std::optional<std::vector<std::uint8_t>>& data) {
    if (!data || data->empty())
        return defaultList();
    // Views the bytes as text without copying them; `data` outlives the call, so the view stays
    // valid.
    auto decoded = decodeList(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!decoded)
        return defaultList();

    std::vector<WidgetConfiguration> migrated = std::move(*decoded);
    for (auto& entry : migrated) {
        // Entries without a version lose their stored size: an aiUsage entry kept as small becomes
        // large. One with version 1 keeps its size.
        if (!entry.layoutVersion)
            entry.size = defaultSize(entry.kind);
        // Both rewrites apply whatever the entry's version is. The battery kind has no faces, so
        // the style has to go along with the old kind, and the clock's face list no longer holds
        // dateOnly.
        if (entry.kind == DockWidgetKind::system && entry.style == WidgetStyle::battery) {
            entry.kind = DockWidgetKind::battery;
            entry.style.reset();
        } else if (entry.kind == DockWidgetKind::clock && entry.style == WidgetStyle::dateOnly) {
            entry.style = WidgetStyle::digital;
        }
    }
    // An empty list passes as current and is returned empty. A single entry with no version or a
    // lower one sends the whole list through the steps below.
    const bool current = std::all_of(migrated.begin(), migrated.end(), [](const WidgetConfiguration& entry) {
        return entry.layoutVersion && *entry.layoutVersion >= currentLayoutVersion;
    });
    if (current)
        return migrated;

    // Earlier versions allowed several battery widgets; only the first survives.
    std::vector<WidgetConfiguration> normalised;
    // Has to follow the loop above, because system entries turned into battery ones there count as
    // well: one of those followed by a plain battery entry leaves only the first.
    bool hasBattery = false;
    for (auto& entry : migrated) {
        if (entry.kind == DockWidgetKind::battery) {
            if (hasBattery)
                continue;
            hasBattery = true;
        }
        // Once the list is stored, this stamp keeps the size reset and the battery pruning from
        // running on it again.
        entry.layoutVersion = currentLayoutVersion;
        normalised.push_back(std::move(entry));
    }
    return normalised;
}

} // namespace harbex
