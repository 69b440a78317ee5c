#pragma once

// Field readers shared by the bridge folder's records. A record decodes only
// when every required field is there with its type; an optional field may be
// missing or null, but a present value of the wrong type fails the record,
// as a strict decoder would. Times are numbers of seconds since 1970.

#include "Foundation/Date.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace harbex::claudejson {

inline const nlohmann::json* find(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

inline bool required(const nlohmann::json& object, const char* key, double& out) {
    const auto* value = find(object, key);
    if (!value || !value->is_number())
        return false;
    out = value->get<double>();
    return true;
}

inline bool required(const nlohmann::json& object, const char* key, Date& out) {
    double seconds = 0;
    if (!required(object, key, seconds))
        return false;
    out = Date(seconds);
    return true;
}

inline bool optional(const nlohmann::json& object, const char* key, std::optional<double>& out) {
    const auto* value = find(object, key);
    if (!value)
        return true;
    if (!value->is_number())
        return false;
    out = value->get<double>();
    return true;
}

inline bool optional(const nlohmann::json& object, const char* key, std::optional<Date>& out) {
    std::optional<double> seconds;
    if (!optional(object, key, seconds))
        return false;
    if (seconds)
        out = Date(*seconds);
    return true;
}

inline bool optional(const nlohmann::json& object, const char* key, std::optional<std::string>& out) {
    const auto* value = find(object, key);
    if (!value)
        return true;
    if (!value->is_string())
        return false;
    out = value->get<std::string>();
    return true;
}

inline bool optional(const nlohmann::json& object, const char* key, std::optional<bool>& out) {
    const auto* value = find(object, key);
    if (!value)
        return true;
    if (!value->is_boolean())
        return false;
    out = value->get<bool>();
    return true;
}

template <class T>
void put(nlohmann::json& object, const char* key, const std::optional<T>& value) {
    if (value)
        object[key] = *value;
}

inline void put(nlohmann::json& object, const char* key, const std::optional<Date>& value) {
    if (value)
        object[key] = value->secondsSince1970;
}

} // namespace harbex::claudejson
