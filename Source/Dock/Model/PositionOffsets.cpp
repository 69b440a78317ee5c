#include "Dock/Model/PositionOffsets.h"

#include "Dock/Model/DockPositioning.h"
#include "Foundation/Json.h"
#include "Foundation/UserDefaults.h"

#include <algorithm>
#include <cmath>

namespace harbex {

std::map<std::string, std::vector<double>> PositionOffsets::all(std::string_view text) {
    // No offsets is the usual case: the parser reports empty text with an exception.
    if (text.empty())
        return {};
    auto document = parseJson(text);
    if (!document || !document->is_object())
        return {};
    std::map<std::string, std::vector<double>> result;
    for (const auto& [source, value] : document->items()) {
        // The whole object is one value: a single malformed entry makes it unreadable.
        if (!value.is_array())
            return {};
        std::vector<double> numbers;
        for (const auto& number : value) {
            if (!number.is_number())
                return {};
            numbers.push_back(number.get<double>());
        }
        result[source] = std::move(numbers);
    }
    return result;
}

Size PositionOffsets::offset(std::string_view source, std::string_view text) {
    const auto entries = all(text);
    auto it = entries.find(std::string(source));
    if (it == entries.end() || it->second.size() != 2)
        return {};
    return Size{it->second[0], it->second[1]};
}

Size PositionOffsets::current() {
    const std::string text = DockSettings::positionOffsets.string(*UserDefaults::standard()).value_or("");
    return offset(DockPositioning::rawValue(DockPositioning::source()), text);
}

std::string PositionOffsets::json(Size value, std::string_view source, std::string_view currentJson) {
    auto entries = all(currentJson);
    // A non-finite offset (a broken drag) counts as none; adding 0 turns -0 into 0.
    auto whole = [](double v) { return std::isfinite(v) ? std::clamp(std::round(v), -limit, limit) + 0.0 : 0.0; };
    const double x = whole(value.width);
    const double y = whole(value.height);
    if (x != 0 || y != 0)
        entries[std::string(source)] = {x, y};
    else
        entries.erase(std::string(source));
    if (entries.empty())
        return {};
    Json object = Json::object();
    for (const auto& [name, numbers] : entries)
        object[name] = numbers;
    return compactText(object);
}

} // namespace harbex
