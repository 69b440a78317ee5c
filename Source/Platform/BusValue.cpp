/*
 * Builds typed bus values and reads them back without the caller minding the exact wire type. The
 * factories set a kind and a wire signature through one helper and then fill the members that kind
 * uses; container factories put their signature together from those of their parts. The readers
 * first step through variants and then decide by kind, so a value of another kind gives an empty
 * optional, an empty list or a null pointer.
 */
#include "Platform/BusValue.h"

namespace harbex {

namespace {

BusValue make(BusValue::Kind kind, std::string signature) {
    BusValue value;
    value.kind = kind;
    value.signature = std::move(signature);
    return value;
}

} // namespace

BusValue BusValue::makeBoolean(bool value) {
    BusValue made = make(Kind::boolean, "b");
    made.boolean = value;
    return made;
}

BusValue BusValue::byte(std::uint8_t value) {
    BusValue made = make(Kind::unsignedInteger, "y");
    made.unsignedValue = value;
    return made;
}

BusValue BusValue::int32(std::int32_t value) {
    BusValue made = make(Kind::integer, "i");
    made.signedValue = value;
    return made;
}

BusValue BusValue::uint32(std::uint32_t value) {
    BusValue made = make(Kind::unsignedInteger, "u");
    made.unsignedValue = value;
    return made;
}

BusValue BusValue::int64(std::int64_t value) {
    BusValue made = make(Kind::integer, "x");
    made.signedValue = value;
    return made;
}

BusValue BusValue::uint64(std::uint64_t value) {
    BusValue made = make(Kind::unsignedInteger, "t");
    made.unsignedValue = value;
    return made;
}

BusValue BusValue::makeReal(double value) {
    BusValue made = make(Kind::real, "d");
    made.real = value;
    return made;
}

BusValue BusValue::string(std::string value) {
    BusValue made = make(Kind::text, "s");
    made.text = std::move(value);
    return made;
}

BusValue BusValue::objectPath(std::string value) {
    BusValue made = make(Kind::objectPath, "o");
    made.text = std::move(value);
    return made;
}

BusValue BusValue::variant(BusValue content) {
    BusValue made = make(Kind::variant, "v");
    made.items.push_back(std::move(content));
    return made;
}

// The elements are not compared with the signature, so the caller keeps the two in agreement: "s"
// gives "as" whatever the elements hold.
BusValue BusValue::array(std::string elementSignature, std::vector<BusValue> elements) {
    BusValue made = make(Kind::array, "a" + elementSignature);
    made.items = std::move(elements);
    return made;
}

BusValue BusValue::strings(const std::vector<std::string>& values) {
    std::vector<BusValue> elements;
    for (const auto& value : values)
        elements.push_back(string(value));
    return array("s", std::move(elements));
}

// Entries keep their order and repeated keys are not merged; `find()` then answers with the first
// of them.
BusValue BusValue::dictionary(std::string keySignature, std::string valueSignature,
                              std::vector<std::pair<BusValue, BusValue>> entries) {
    BusValue made = make(Kind::dictionary, "a{" + keySignature + valueSignature + "}");
    made.entries = std::move(entries);
    return made;
}

BusValue BusValue::properties(std::vector<std::pair<std::string, BusValue>> values) {
    std::vector<std::pair<BusValue, BusValue>> entries;
    // A value that is already a variant goes in as it is, because wrapping it again would put a
    // variant inside a variant. A plain uint32 is wrapped, so its "u" travels inside a "v".
    for (auto& [key, value] : values)
        entries.emplace_back(string(key), value.kind == Kind::variant ? std::move(value) : variant(std::move(value)));
    return dictionary("s", "v", std::move(entries));
}

BusValue BusValue::structure(std::vector<BusValue> fields) {
    // The signature is gathered before the fields are moved away below. Two int32 fields give
    // "(ii)".
    std::string signature = "(";
    for (const auto& field : fields)
        signature += field.signature;
    signature += ")";
    BusValue made = make(Kind::structure, std::move(signature));
    made.items = std::move(fields);
    return made;
}

// A variant without content ends the walk and is returned itself, so the result can still be of
// kind variant. The reference points into this value and is good only while this value lives
// unchanged.
const BusValue& BusValue::unwrapped() const {
    const BusValue* value = this;
    while (value->kind == Kind::variant && !value->items.empty())
        value = &value->items.front();
    return *value;
}

// Object paths count as text here, although their signature is "o" and not "s".
std::optional<std::string> BusValue::asText() const {
    const BusValue& value = unwrapped();
    if (value.kind != Kind::text && value.kind != Kind::objectPath)
        return std::nullopt;
    return value.text;
}

std::optional<bool> BusValue::asBool() const {
    const BusValue& value = unwrapped();
    if (value.kind != Kind::boolean)
        return std::nullopt;
    return value.boolean;
}

std::optional<double> BusValue::number() const {
    const BusValue& value = unwrapped();
    switch (value.kind) {
    case Kind::integer: return static_cast<double>(value.signedValue);
    case Kind::unsignedInteger: return static_cast<double>(value.unsignedValue);
    case Kind::real: return value.real;
    default: return std::nullopt;
    }
}

// Reals are not rounded: a "d" of 2.0 gives nothing here, while `number()` gives 2.0.
std::optional<std::int64_t> BusValue::integer() const {
    const BusValue& value = unwrapped();
    switch (value.kind) {
    case Kind::integer: return value.signedValue;
    case Kind::unsignedInteger: return static_cast<std::int64_t>(value.unsignedValue);
    default: return std::nullopt;
    }
}

// Elements are read through `asText()`, so texts inside variants and object paths are included. A
// value that is no array and an array without texts both give an empty list.
std::vector<std::string> BusValue::asTexts() const {
    std::vector<std::string> texts;
    const BusValue& value = unwrapped();
    if (value.kind != Kind::array)
        return texts;
    for (const auto& element : value.items)
        if (auto text = element.asText())
            texts.push_back(*text);
    return texts;
}

const BusValue* BusValue::find(std::string_view key) const {
    const BusValue& value = unwrapped();
    if (value.kind != Kind::dictionary)
        return nullptr;
    // Keys are compared without unwrapping, so a key held in a variant does not match, while the
    // value found is unwrapped. The pointer leads into this dictionary and must not outlive it.
    for (const auto& [name, entry] : value.entries)
        if (name.kind == Kind::text && name.text == key)
            return &entry.unwrapped();
    return nullptr;
}

} // namespace harbex
