/*
 * Keeps the per-kind options as one JSON value in the user defaults. Nothing is cached: a read
 * parses the whole value again, and a write reads all entries, replaces one and stores the lot.
 * The overloads without a defaults argument forward to the standard ones.
 */
#include "Widgets/MenuBar/MenuBarItemOptions.h"

#include "Foundation/UserDefaults.h"

#include <nlohmann/json.hpp>

namespace harbex {
namespace {

std::optional<MenuBarItemOptions> decodeOne(const nlohmann::json& object) {
    if (!object.is_object())
        return std::nullopt;
    MenuBarItemOptions options;
    for (const auto& [key, value] : object.items()) {
        // Other keys are skipped, and since encodeOne writes just these three, they are gone after
        // the next set. A JSON null is not a boolean or a string, so it counts as the wrong shape;
        // an unset field has to be left out.
        if (key == "symbol" || key == "name") {
            if (!value.is_boolean())
                return std::nullopt;
            (key == "symbol" ? options.symbol : options.name) = value.get<bool>();
        } else if (key == "detail") {
            if (!value.is_string())
                return std::nullopt;
            options.detail = value.get<std::string>();
        }
    }
    return options;
}

// Absent fields are left out, not written as null, so they read back as absent and keep following
// the kind's defaults.
nlohmann::ordered_json encodeOne(const MenuBarItemOptions& options) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    if (options.symbol)
        object["symbol"] = *options.symbol;
    if (options.name)
        object["name"] = *options.name;
    if (options.detail)
        object["detail"] = *options.detail;
    return object;
}

} // namespace

std::map<std::string, MenuBarItemOptions> MenuBarItemOptions::all(const UserDefaults& defaults) {
    auto data = WidgetSettings::menuBarItemOptions.data(defaults);
    if (!data)
        return {};
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, which the
    // next check catches.
    auto parsed = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return {};
    std::map<std::string, MenuBarItemOptions> result;
    for (const auto& [raw, object] : parsed.items()) {
        auto options = decodeOne(object);
        if (!options)
            return {}; // one entry of the wrong shape makes the whole value unreadable
        // The key is not checked against the known kinds, so an entry under an unknown name
        // survives a later set.
        result[raw] = *options;
    }
    return result;
}

MenuBarItemOptions MenuBarItemOptions::of(const MenuBarItemKind& kind, const UserDefaults& defaults) {
    auto stored = all(defaults);
    auto found = stored.find(std::string(kind.rawValue()));
    return found == stored.end() ? MenuBarItemOptions{} : found->second;
}

void MenuBarItemOptions::set(const MenuBarItemOptions& options, const MenuBarItemKind& kind, UserDefaults& defaults) {
    // Unreadable data gives an empty map here, so the write then replaces it with this one entry.
    auto stored = all(defaults);
    stored[std::string(kind.rawValue())] = options;
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [raw, entry] : stored)
        object[raw] = encodeOne(entry);
    // dump throws on text that is not valid UTF-8, so the detail must be valid UTF-8.
    const std::string text = object.dump();
    WidgetSettings::menuBarItemOptions.set(defaults, PlistValue(PlistValue::Data(text.begin(), text.end())));
}

std::string MenuBarItemOptions::detailOf(const MenuBarItemKind& kind, const UserDefaults& defaults) {
    // A stored detail is returned without checking that the kind offers it, and a stored empty
    // string also wins over the default.
    if (auto stored = of(kind, defaults).detail)
        return *stored;
    const auto& details = kind.details();
    return details.empty() ? std::string() : std::string(details.front().id);
}

std::map<std::string, MenuBarItemOptions> MenuBarItemOptions::all() { return all(*UserDefaults::standard()); }
MenuBarItemOptions MenuBarItemOptions::of(const MenuBarItemKind& kind) { return of(kind, *UserDefaults::standard()); }
void MenuBarItemOptions::set(const MenuBarItemOptions& options, const MenuBarItemKind& kind) {
    set(options, kind, *UserDefaults::standard());
}
std::string MenuBarItemOptions::detailOf(const MenuBarItemKind& kind) {
    return detailOf(kind, *UserDefaults::standard());
}

} // namespace harbex
