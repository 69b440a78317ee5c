#pragma once

#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace harbex {

// A settings key and nothing more: for keys whose value has no one kind (a
// window's frame text, a cached dictionary) and for keys only migrations still
// read. Each subsystem declares its keys in one place; nothing else spells them.
struct SettingKey {
    const char* name;

    constexpr explicit SettingKey(const char* name) : name(name) {}

    std::string key() const { return name; }
    bool operator==(std::string_view other) const { return other == name; }

    // The stored value, else the registered one.
    std::optional<PlistValue> object(const UserDefaults& defaults) const { return defaults.object(name); }
    // Whether the user's file holds a value (registered defaults do not count).
    bool isStored(const UserDefaults& defaults) const { return defaults.contains(name); }
    void set(UserDefaults& defaults, PlistValue value) const { defaults.set(name, std::move(value)); }
    // Afterwards the registered value shows again.
    void remove(UserDefaults& defaults) const { defaults.remove(name); }
    // Hears the writes of this key only (and a reload of the file).
    [[nodiscard]] Subscription observe(const UserDefaults& defaults, std::function<void()> callback) const {
        return defaults.observe(name, std::move(callback));
    }

    // Readers of one kind, for the few places that read a key the way its
    // neighbour does rather than as its declared type.
    bool boolValue(const UserDefaults& defaults) const { return defaults.boolValue(name); }
    std::int64_t integer(const UserDefaults& defaults) const { return defaults.integer(name); }
    double doubleValue(const UserDefaults& defaults) const { return defaults.doubleValue(name); }
    std::optional<std::string> string(const UserDefaults& defaults) const { return defaults.string(name); }
    std::optional<std::vector<std::string>> stringArray(const UserDefaults& defaults) const {
        return defaults.stringArray(name);
    }
    std::optional<PlistValue::Dictionary> dictionary(const UserDefaults& defaults) const {
        return defaults.dictionary(name);
    }
    std::optional<PlistValue::Array> array(const UserDefaults& defaults) const { return defaults.array(name); }
    std::optional<PlistValue::Data> data(const UserDefaults& defaults) const { return defaults.data(name); }
    std::optional<Date> date(const UserDefaults& defaults) const { return defaults.date(name); }
};

// The numbers a setting's controls keep to; readers never see one outside.
struct SettingRange {
    double minimum;
    double maximum;
};

namespace SettingKinds {
// What a declaration keeps as its default: text as a view, so declarations stay constexpr.
template <class T>
struct Stored {
    using type = T;
};
template <>
struct Stored<std::string> {
    using type = std::string_view;
};
template <>
struct Stored<std::vector<std::string>> {
    struct type {};
};
} // namespace SettingKinds

// A typed settings key: its name, its default and, for numbers, its range.
// Reading through it gives exactly what reading the key gives: the stored
// value, else the registered default, within the declared range, converted
// the way the platform converts kinds. The declared default is what the
// subsystem registers; text that is missing or of no text kind reads as it.
// T is bool, int, std::int64_t, double, std::string or std::vector<std::string>.
template <class T>
struct Setting : SettingKey {
    using Default = typename SettingKinds::Stored<T>::type;

    Default fallback{};
    std::optional<SettingRange> range;

    constexpr Setting(const char* name, Default fallback) : SettingKey(name), fallback(fallback) {}
    constexpr Setting(const char* name, Default fallback, SettingRange range)
        : SettingKey(name), fallback(fallback), range(range) {}
    constexpr explicit Setting(const char* name) : SettingKey(name) {}

    T defaultValue() const {
        if constexpr (std::is_same_v<T, std::vector<std::string>>)
            return {};
        else
            return T(fallback);
    }

    T get(const UserDefaults& defaults) const {
        if constexpr (std::is_same_v<T, std::string>) {
            return defaults.string(name).value_or(std::string(fallback));
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            return defaults.stringArray(name).value_or(std::vector<std::string>{});
        } else {
            if constexpr (std::is_same_v<T, bool>)
                return defaults.boolValue(name);
            else if constexpr (std::is_same_v<T, double>)
                return defaults.doubleValue(name);
            else
                return static_cast<T>(defaults.integer(name));
        }
    }

    // As get(), but the declared default while neither a stored nor a
    // registered value exists (a page drawn before its subsystem registered).
    T getOrDeclared(const UserDefaults& defaults) const {
        return defaults.object(name) ? get(defaults) : defaultValue();
    }

    // As get(), but the declared default while the user's file holds no value
    // (a registered one does not count): for keys nobody registers.
    T storedOrDeclared(const UserDefaults& defaults) const {
        return defaults.contains(name) ? get(defaults) : defaultValue();
    }

    void set(UserDefaults& defaults, const T& value) const {
        if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            PlistValue::Array array;
            for (const auto& text : value)
                array.emplace_back(text);
            defaults.set(name, std::move(array));
        } else if constexpr (std::is_same_v<T, int>) {
            defaults.set(name, static_cast<std::int64_t>(value));
        } else {
            defaults.set(name, value);
        }
    }
    // Any value, as the platform would store it (an import, a migration).
    void setValue(UserDefaults& defaults, PlistValue value) const { defaults.set(name, std::move(value)); }

    // The registered-defaults entry this declaration stands for.
    std::pair<const std::string, PlistValue> registration() const { return registration(defaultValue()); }
    // The same with a value decided at launch (one that follows the system's own).
    std::pair<const std::string, PlistValue> registration(const T& value) const {
        if constexpr (std::is_same_v<T, std::vector<std::string>>) {
            PlistValue::Array array;
            for (const auto& text : value)
                array.emplace_back(text);
            return {name, PlistValue(std::move(array))};
        } else if constexpr (std::is_same_v<T, int>) {
            return {name, PlistValue(static_cast<std::int64_t>(value))};
        } else {
            return {name, PlistValue(value)};
        }
    }
    // Hands the range, if any, to `defaults`.
    void declareRange(UserDefaults& defaults) const {
        if (range)
            defaults.declareRange(name, range->minimum, range->maximum);
    }
};

} // namespace harbex
