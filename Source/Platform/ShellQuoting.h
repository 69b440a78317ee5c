#pragma once

#include <string>
#include <string_view>

namespace harbex {

// Text made safe to stand as one word in a /bin/sh command line: the value in
// single quotes, each single quote inside it written as '\'' (close, escaped
// quote, open). Nothing inside single quotes is special to the shell, so no
// value can break out into shell code, whatever it holds.
std::string shellQuoted(std::string_view value);

} // namespace harbex
