#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace harbex {

// One property-list value. A Boolean is its own kind and never a number:
// PlistValue(true) is a Boolean, PlistValue(1) an integer.
class PlistValue {
public:
    enum class Kind { boolean, integer, real, string, data, date, array, dictionary };

    using Data = std::vector<std::uint8_t>;
    using Array = std::vector<PlistValue>;
    // Property-list dictionaries are unordered; a sorted map keeps written files stable.
    using Dictionary = std::map<std::string, PlistValue>;

    // An empty dictionary, the usual root of a property list.
    PlistValue();
    PlistValue(bool value) : storage(value) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) PlistValue(T value) : storage(static_cast<std::int64_t>(value)) {}
    template <std::floating_point T>
    PlistValue(T value) : storage(static_cast<double>(value)) {}
    // Without this, a string literal would become a Boolean.
    PlistValue(const char* value) : storage(std::string(value ? value : "")) {}
    PlistValue(std::string value) : storage(std::move(value)) {}
    PlistValue(Data value) : storage(std::move(value)) {}
    PlistValue(Date value) : storage(value) {}
    PlistValue(Array value) : storage(std::move(value)) {}
    PlistValue(Dictionary value) : storage(std::move(value)) {}

    Kind kind() const { return static_cast<Kind>(storage.index()); }
    bool isBool() const { return kind() == Kind::boolean; }
    bool isInteger() const { return kind() == Kind::integer; }
    bool isReal() const { return kind() == Kind::real; }
    bool isString() const { return kind() == Kind::string; }
    bool isData() const { return kind() == Kind::data; }
    bool isDate() const { return kind() == Kind::date; }
    bool isArray() const { return kind() == Kind::array; }
    bool isDictionary() const { return kind() == Kind::dictionary; }

    // The value when it is of that kind, without conversions.
    std::optional<bool> asBool() const { return copyIf<bool>(); }
    std::optional<std::int64_t> asInteger() const { return copyIf<std::int64_t>(); }
    std::optional<double> asReal() const { return copyIf<double>(); }
    std::optional<std::string> asString() const { return copyIf<std::string>(); }
    std::optional<Data> asData() const { return copyIf<Data>(); }
    std::optional<Date> asDate() const { return copyIf<Date>(); }
    std::optional<Array> asArray() const { return copyIf<Array>(); }
    std::optional<Dictionary> asDictionary() const { return copyIf<Dictionary>(); }

    // The stored value in place (nullptr for another kind), for walking large lists without copies.
    template <class T>
    const T* getIf() const {
        return std::get_if<T>(&storage);
    }

    // The entry under `key` when this is a dictionary that has one.
    const PlistValue* find(const std::string& key) const;

    bool operator==(const PlistValue& other) const;

private:
    template <class T>
    std::optional<T> copyIf() const {
        if (const T* value = getIf<T>())
            return *value;
        return std::nullopt;
    }

    // Alternative order matches Kind.
    std::variant<bool, std::int64_t, double, std::string, Data, Date, Array, Dictionary> storage;
};

// Arrays and dictionaries nested deeper than this are refused, as the JSON
// reader refuses them: nothing real comes near, and a damaged or hostile file
// must not overflow the stack of whoever reads it.
inline constexpr int maximumPropertyListDepth = 512;

// Reads an XML, binary (starting with "bplist00") or old text-form property list.
// Integers above the signed 64-bit range come back as their two's-complement value.
Expected<PlistValue> readPropertyList(const std::vector<std::uint8_t>& bytes);

// The XML form. XML dates carry whole seconds only; the fraction is dropped.
std::string writeXMLPropertyList(const PlistValue& value);

// Far beyond any preferences or settings file; reading a larger one would cost
// several times its size in memory, so it is refused unread.
inline constexpr std::size_t largestPropertyListFile = std::size_t(64) << 20;

// Reads a regular file of at most largestPropertyListFile bytes; anything else
// at the path (a FIFO, a device, a folder) is an error at once.
Expected<PlistValue> readPropertyListFile(const std::string& path);

// Writes the XML form atomically: a temporary file in the same folder, flushed
// to disk, then renamed over `path`. On failure the old file stays as it was.
// `mode` is the POSIX permission bits of the new file. The folder must exist.
Status writeXMLPropertyListFile(const std::string& path, const PlistValue& value, unsigned mode = 0644);

} // namespace harbex
