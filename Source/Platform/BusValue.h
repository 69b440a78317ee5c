#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harbex {

// One value of a desktop-bus message, with its wire type. Numbers of every
// width read back through `number()` and `integer()`; a variant keeps its one
// content in `items`.
struct BusValue {
    enum class Kind {
        none,
        boolean,
        integer,
        unsignedInteger,
        real,
        text,
        objectPath,
        array,
        dictionary,
        structure,
        variant
    };

    Kind kind = Kind::none;
    // The wire signature of this value ("u", "as", "a{sv}", "v", "(ii)").
    std::string signature;
    bool boolean = false;
    std::int64_t signedValue = 0;
    std::uint64_t unsignedValue = 0;
    double real = 0;
    std::string text;
    std::vector<BusValue> items;                        // array elements, structure fields, a variant's content
    std::vector<std::pair<BusValue, BusValue>> entries; // dictionary

    static BusValue makeBoolean(bool value);
    static BusValue byte(std::uint8_t value);
    static BusValue int32(std::int32_t value);
    static BusValue uint32(std::uint32_t value);
    static BusValue int64(std::int64_t value);
    static BusValue uint64(std::uint64_t value);
    static BusValue makeReal(double value);
    static BusValue string(std::string value);
    static BusValue objectPath(std::string value);
    static BusValue variant(BusValue content);
    // An array of `elementSignature` values (empty arrays need the signature).
    static BusValue array(std::string elementSignature, std::vector<BusValue> elements);
    static BusValue strings(const std::vector<std::string>& values);
    // A dictionary "a{<key><value>}".
    static BusValue dictionary(std::string keySignature, std::string valueSignature,
                               std::vector<std::pair<BusValue, BusValue>> entries);
    // "a{sv}": the common property map.
    static BusValue properties(std::vector<std::pair<std::string, BusValue>> values);
    static BusValue structure(std::vector<BusValue> fields);

    // A variant's content (through nested variants); any other value itself.
    const BusValue& unwrapped() const;
    std::optional<std::string> asText() const;
    std::optional<bool> asBool() const;
    // Any integer or real, as a double.
    std::optional<double> number() const;
    std::optional<std::int64_t> integer() const;
    // The texts of an array of texts (other elements left out).
    std::vector<std::string> asTexts() const;
    // In a dictionary with text keys: the value under `key`, unwrapped.
    const BusValue* find(std::string_view key) const;

    bool operator==(const BusValue&) const = default;
};

} // namespace harbex
