/*
 * Converts between BusValue trees and the typed contents of an sd-bus message. Writing follows
 * each value's signature, whose first character picks a container or a basic type, and append()
 * recurses into containers. Reading asks the message what comes next, and readOne() and
 * readContents() call each other to descend, rebuilding kind and signature on the way. Both
 * directions move a position held in the message, so a container has to be closed or left before
 * its next sibling is handled. Negative sd-bus results are passed straight up.
 */
#include "Platform/BusMessage.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <type_traits>

namespace harbex::BusMessage {

namespace {

using Kind = BusValue::Kind;

template <class Wire>
int appendWire(sd_bus_message* message, char type, Wire wire) {
    // sd-bus reads the number through a pointer and expects exactly the wire type's width, so the
    // converted copy in wire supplies the address.
    return sd_bus_message_append_basic(message, type, &wire);
}

int appendBasic(sd_bus_message* message, char type, const BusValue& value) {
    // The field must match the type: signedValue for n, i and x, unsignedValue for y, q, u and t.
    // The casts narrow without a range check, so 300 sent as y goes out as 44.
    switch (type) {
    // sd-bus takes a boolean as an int, not as a one-byte bool, hence the explicit type.
    case 'b': return appendWire<int>(message, type, value.boolean ? 1 : 0);
    case 'y': return appendWire(message, type, static_cast<std::uint8_t>(value.unsignedValue));
    case 'n': return appendWire(message, type, static_cast<std::int16_t>(value.signedValue));
    case 'q': return appendWire(message, type, static_cast<std::uint16_t>(value.unsignedValue));
    case 'i': return appendWire(message, type, static_cast<std::int32_t>(value.signedValue));
    case 'u': return appendWire(message, type, static_cast<std::uint32_t>(value.unsignedValue));
    case 'x': return appendWire(message, type, value.signedValue);
    case 't': return appendWire(message, type, value.unsignedValue);
    case 'd': return appendWire(message, type, value.real);
    case 's':
    case 'o':
    // Text types pass the character pointer itself, unlike numbers, which pass the address of a
    // variable.
    case 'g': return sd_bus_message_append_basic(message, type, value.text.c_str());
    default: return -EINVAL;
    }
}

// Reads one number of its wire type into the value's field for that kind.
template <class Wire>
int readWire(sd_bus_message* message, char type, BusValue& out) {
    Wire wire{};
    const int r = sd_bus_message_read_basic(message, type, &wire);
    // The wire type alone picks the field, so 8-bit and 64-bit unsigned numbers both land in
    // unsignedValue; the signature set by readBasic() keeps the width.
    if constexpr (std::is_floating_point_v<Wire>) {
        out.kind = Kind::real;
        out.real = wire;
    } else if constexpr (std::is_signed_v<Wire>) {
        out.kind = Kind::integer;
        out.signedValue = wire;
    } else {
        out.kind = Kind::unsignedInteger;
        out.unsignedValue = wire;
    }
    return r;
}

int readBasic(sd_bus_message* message, char type, BusValue& out) {
    out.signature = std::string(1, type);
    switch (type) {
    case 'b': {
        // The number arrives in signedValue, which is cleared once boolean is set so that it does
        // not linger in a boolean value.
        const int r = readWire<std::int32_t>(message, type, out);
        out.kind = Kind::boolean;
        out.boolean = out.signedValue != 0;
        out.signedValue = 0;
        return r;
    }
    case 'y': return readWire<std::uint8_t>(message, type, out);
    case 'n': return readWire<std::int16_t>(message, type, out);
    case 'q': return readWire<std::uint16_t>(message, type, out);
    case 'i': return readWire<std::int32_t>(message, type, out);
    case 'h': {
        const int r = readWire<std::int32_t>(message, type, out);
        out.signedValue = -1; // a descriptor is not kept
        return r;
    }
    case 'u': return readWire<std::uint32_t>(message, type, out);
    case 'x': return readWire<std::int64_t>(message, type, out);
    case 't': return readWire<std::uint64_t>(message, type, out);
    case 'd': return readWire<double>(message, type, out);
    case 's':
    case 'o':
    case 'g': {
        // The text belongs to the message, so it is copied into out; after a failed read the
        // pointer is still null and gives an empty string.
        const char* text = nullptr;
        const int r = sd_bus_message_read_basic(message, type, &text);
        out.kind = type == 'o' ? Kind::objectPath : Kind::text;
        out.text = text ? text : "";
        return r;
    }
    default: return -EINVAL;
    }
}

int readOne(sd_bus_message* message, BusValue& out);

// Reads the values of the container entered last until it ends.
int readContents(sd_bus_message* message, std::vector<BusValue>& into) {
    for (;;) {
        char type = 0;
        const char* contents = nullptr;
        int r = sd_bus_message_peek_type(message, &type, &contents);
        if (r < 0)
            return r;
        // Zero means the end of the container, or of the message at the top level, and is the
        // normal way out.
        if (r == 0)
            return 0;
        BusValue value;
        if ((r = readOne(message, value)) < 0)
            return r;
        into.push_back(std::move(value));
    }
}

int readOne(sd_bus_message* message, BusValue& out) {
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(message, &type, &contents);
    // Here the end is an error, because the caller needs a value, such as the second half of a
    // dictionary entry.
    if (r <= 0)
        return r < 0 ? r : -ENXIO;
    // Basic types have no contents, so inner is empty for them. For an array it is the element
    // type: "s" for "as", "{sv}" for "a{sv}".
    const std::string inner = contents ? contents : "";
    switch (type) {
    case SD_BUS_TYPE_ARRAY: {
        if ((r = sd_bus_message_enter_container(message, type, contents)) < 0)
            return r;
        if (!inner.empty() && inner.front() == '{') {
            out.kind = Kind::dictionary;
            out.signature = "a" + inner;
            // Strips the braces: "{sv}" has 4 characters, so 2 are taken from index 1, giving the
            // "sv" that sd-bus expects for an entry.
            const std::string entry = inner.substr(1, inner.size() - 2);
            // Entering returns 0 when no entry is left, which ends the loop normally; a negative
            // result also ends it and is returned below.
            while ((r = sd_bus_message_enter_container(message, SD_BUS_TYPE_DICT_ENTRY, entry.c_str())) > 0) {
                BusValue key, value;
                if ((r = readOne(message, key)) < 0 || (r = readOne(message, value)) < 0)
                    return r;
                out.entries.emplace_back(std::move(key), std::move(value));
                if ((r = sd_bus_message_exit_container(message)) < 0)
                    return r;
            }
            if (r < 0)
                return r;
        } else {
            out.kind = Kind::array;
            out.signature = "a" + inner;
            if ((r = readContents(message, out.items)) < 0)
                return r;
        }
        return sd_bus_message_exit_container(message);
    }
    case SD_BUS_TYPE_VARIANT:
    case SD_BUS_TYPE_STRUCT: {
        if ((r = sd_bus_message_enter_container(message, type, contents)) < 0)
            return r;
        out.kind = type == SD_BUS_TYPE_VARIANT ? Kind::variant : Kind::structure;
        // sd-bus reports a structure's contents without parentheses, so "si" becomes "(si)", the
        // form append() takes apart again.
        out.signature = type == SD_BUS_TYPE_VARIANT ? "v" : "(" + inner + ")";
        if ((r = readContents(message, out.items)) < 0)
            return r;
        return sd_bus_message_exit_container(message);
    }
    default: return readBasic(message, type, out);
    }
}

} // namespace

// An error returns at once and leaves the containers opened so far open, so the caller has to
// discard the message.
int append(sd_bus_message* message, const BusValue& value) {
    if (value.signature.empty())
        return -EINVAL;
    const char type = value.signature.front();
    int r = 0;
    switch (type) {
    case 'v': {
        if (value.items.empty())
            return -EINVAL;
        // The content's own signature becomes the type declared inside the variant. Items after
        // the first are not written.
        const BusValue& content = value.items.front();
        if ((r = sd_bus_message_open_container(message, 'v', content.signature.c_str())) < 0)
            return r;
        if ((r = append(message, content)) < 0)
            return r;
        return sd_bus_message_close_container(message);
    }
    case 'a': {
        // The element type comes from the signature, not from the items, so an empty array still
        // goes out with its type.
        const std::string element = value.signature.substr(1);
        if ((r = sd_bus_message_open_container(message, 'a', element.c_str())) < 0)
            return r;
        // The kind tells where the contents are, in entries or in items; a signature such as
        // "a{sv}" alone does not select the dictionary branch.
        if (value.kind == Kind::dictionary) {
            const std::string entry = element.substr(1, element.size() - 2);
            for (const auto& [key, item] : value.entries) {
                if ((r = sd_bus_message_open_container(message, 'e', entry.c_str())) < 0)
                    return r;
                if ((r = append(message, key)) < 0 || (r = append(message, item)) < 0)
                    return r;
                if ((r = sd_bus_message_close_container(message)) < 0)
                    return r;
            }
        } else {
            for (const auto& item : value.items)
                if ((r = append(message, item)) < 0)
                    return r;
        }
        return sd_bus_message_close_container(message);
    }
    case '(': {
        // Signatures write a structure in parentheses, but sd-bus opens it as 'r' with the bare
        // field types: "(si)" gives "si".
        const std::string fields = value.signature.substr(1, value.signature.size() - 2);
        if ((r = sd_bus_message_open_container(message, 'r', fields.c_str())) < 0)
            return r;
        for (const auto& field : value.items)
            if ((r = append(message, field)) < 0)
                return r;
        return sd_bus_message_close_container(message);
    }
    default: return appendBasic(message, type, value);
    }
}

// Stops at the first failure, with the earlier values already in the message.
int appendAll(sd_bus_message* message, const std::vector<BusValue>& values) {
    for (const auto& value : values)
        if (int r = append(message, value); r < 0)
            return r;
    return 0;
}

int readAll(sd_bus_message* message, std::vector<BusValue>& values) {
    // Rewinding the whole message lets it be read in full even if part was consumed before. New
    // values go after those already in the vector.
    if (int r = sd_bus_message_rewind(message, 1); r < 0)
        return r;
    return readContents(message, values);
}

} // namespace harbex::BusMessage
