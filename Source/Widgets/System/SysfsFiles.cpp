/*
 * Reads the first line of a kernel file as trimmed text and, built on that, as a decimal number.
 */
#include "Widgets/System/SysfsFiles.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace harbex {

std::optional<std::string> sysfsLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line))
        return std::nullopt;
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.pop_back();
    return line;
}

std::optional<long long> sysfsNumber(const std::filesystem::path& path) {
    const auto line = sysfsLine(path);
    if (!line || line->empty())
        return std::nullopt;
    char* end = nullptr;
    const long long value = std::strtoll(line->c_str(), &end, 10);
    // The number must use up the line: "45000" passes, while "45 C" stops at the space and "max"
    // at its first letter, so both give none.
    if (*end != '\0')
        return std::nullopt;
    return value;
}

} // namespace harbex
