#pragma once

// What every fuzz target shares: a private scratch folder for the process,
// small file helpers, and a check that stops the run with a message, so that
// a broken invariant is a finding just like a crash.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace harbex::fuzz {

// How many arrays and dictionaries deep a property-list value goes (0 for a
// plain value); any value type with getIf<Array>() and getIf<Dictionary>().
template <class Value>
int plistDepth(const Value& value) {
    int deepest = 0;
    if (const auto* array = value.template getIf<typename Value::Array>()) {
        for (const auto& item : *array)
            deepest = std::max(deepest, plistDepth(item));
        return deepest + 1;
    }
    if (const auto* dictionary = value.template getIf<typename Value::Dictionary>()) {
        for (const auto& entry : *dictionary)
            deepest = std::max(deepest, plistDepth(entry.second));
        return deepest + 1;
    }
    return 0;
}

[[noreturn]] inline void fail(const char* condition, const char* file, int line, std::string_view detail = {}) {
    std::fprintf(stderr, "\n*** invariant broken at %s:%d: %s %.*s\n", file, line, condition,
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::harbex::fuzz::fail(#condition, __FILE__, __LINE__);                                                      \
    } while (false)

#define FUZZ_CHECK_MSG(condition, detail)                                                                              \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::harbex::fuzz::fail(#condition, __FILE__, __LINE__, (detail));                                            \
    } while (false)

// One folder per process under the temporary folder, removed at exit.
// (Never destroyed: the clean-up at exit still needs the name.)
inline const std::string& scratch() {
    static const std::string* folder = [] {
        auto* pattern = new std::string((std::filesystem::temp_directory_path() / "harbex-fuzz-XXXXXX").string());
        if (!::mkdtemp(pattern->data()))
            std::abort();
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch(), ignored);
        });
        return pattern;
    }();
    return *folder;
}

// A fresh, empty folder inside the scratch folder.
inline std::string freshFolder(const std::string& name) {
    const std::string path = scratch() + "/" + name;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
    std::filesystem::create_directories(path);
    return path;
}

inline void writeFile(const std::string& path, std::string_view bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits the input at the first occurrences of a separator line into at most
// `parts` pieces, so one input can describe several files.
inline std::vector<std::string_view> split(std::string_view bytes, std::size_t parts,
                                           std::string_view separator = "\n--\n") {
    std::vector<std::string_view> pieces;
    while (pieces.size() + 1 < parts) {
        const auto at = bytes.find(separator);
        if (at == std::string_view::npos)
            break;
        pieces.push_back(bytes.substr(0, at));
        bytes.remove_prefix(at + separator.size());
    }
    pieces.push_back(bytes);
    while (pieces.size() < parts)
        pieces.emplace_back();
    return pieces;
}

} // namespace harbex::fuzz
