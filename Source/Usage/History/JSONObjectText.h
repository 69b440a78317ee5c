#pragma once

#include "Foundation/Expected.h"

#include <cstddef>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// A JSON document whose top level is an object, edited as text, so that we can
// own a few top-level members of another program's file and change only those:
// every byte outside the member being replaced, added or removed stays as it
// was. Positions are byte offsets into the UTF-8 text.
class JSONObjectText {
public:
    enum class Failure { notAnObject };

    // Blank text becomes "{}\n"; anything but a strict JSON object fails.
    static Expected<JSONObjectText, Failure> make(std::string text);

    const std::string& text() const { return text_; }

    // The parsed top level; an empty object when the text does not parse.
    nlohmann::json object() const;

    // The exact text of the first member of that name.
    std::optional<std::string> rawValue(std::string_view name) const;

    // Replaces the member's value or adds the member after the last one. With
    // `exact` false the value's continuation lines are indented to its place.
    void set(std::string_view name, std::string_view json, bool exact);
    void remove(std::string_view name);

    // Pretty text with sorted keys, two-space indentation and "name": value
    // members; "null" when the value cannot be serialised.
    static std::string json(const nlohmann::json& value);
    static std::string quote(std::string_view text);
    static std::string reindent(std::string_view text, std::string_view indentation);

    bool operator==(const JSONObjectText&) const = default;

private:
    struct Member {
        std::string key;
        std::size_t keyStart = 0;
        std::size_t valueStart = 0;
        std::size_t valueEnd = 0;
    };

    explicit JSONObjectText(std::string text) : text_(std::move(text)) {}

    std::vector<Member> members() const;
    std::string indentation(std::size_t before) const;
    std::size_t lineStart(std::size_t before) const;
    std::size_t endOfString(std::size_t from) const;
    std::size_t endOfValue(std::size_t from) const;

    std::string text_;
};

} // namespace harbex
