/*
 * Wraps a string in single quotes, one character at a time, so an empty value still yields a word.
 */
#include "Platform/ShellQuoting.h"

namespace harbex {

std::string shellQuoted(std::string_view value) {
    std::string quoted = "'";
    for (char character : value) {
        if (character == '\'')
            quoted += "'\\''";
        else
            quoted += character;
    }
    quoted += '\'';
    return quoted;
}

} // namespace harbex
