#pragma once

// How text is laid out: truncation, alignment and the text a node shows.

#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

enum class Truncation { tail, middle, head };
enum class TextAlignment { leading, center, trailing };

struct TextProps {
    std::string string;
    std::optional<int> lineLimit;
    Truncation truncation = Truncation::tail;
    double minimumScale = 1;
    TextAlignment alignment = TextAlignment::leading;
    // Shorter texts in order of preference: where `string` does not fit on one line at
    // full size, the first of them that does is shown, else the last one, shrunk as far
    // as `minimumScale` allows. Never cut while a shorter one fits.
    std::vector<std::string> shorter;
};

} // namespace harbex::ui
