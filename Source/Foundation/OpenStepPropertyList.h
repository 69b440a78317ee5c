#pragma once

#include "Foundation/Expected.h"
#include "Foundation/PropertyList.h"

#include <string_view>

namespace harbex {

// Reads the old text form of property lists: dictionaries `{ key = value; }`,
// arrays `( a, b, )`, quoted or bare strings, data `<0fbd 77>`, and `//` and
// `/* */` comments. The form has no numbers, Booleans or dates: every scalar
// is a string, as it was written. The text must be UTF-8 (a leading byte-order
// mark is skipped). Nesting deeper than `maximumOpenStepDepth` is refused, so
// hostile input cannot exhaust the stack.
Expected<PlistValue> readOpenStepPropertyList(std::string_view text);

inline constexpr int maximumOpenStepDepth = 256;

} // namespace harbex
