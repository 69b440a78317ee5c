#pragma once

// How text is laid out: truncation, alignment and the text a node shows.

#include <optional>
#include <string>

namespace harbex::ui {

enum class Truncation { tail, middle, head };
enum class TextAlignment { leading, center, trailing };

struct TextProps {
    std::string string;
    std::optional<int> lineLimit;
    Truncation truncation = Truncation::tail;
    double minimumScale = 1;
    TextAlignment alignment = TextAlignment::leading;
};

} // namespace harbex::ui
