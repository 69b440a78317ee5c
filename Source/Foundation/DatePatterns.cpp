#include "Foundation/DatePatterns.h"

#include <map>
#include <memory>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

namespace harbex {

std::string currentLocaleIdentifier() { return uloc_getDefault(); }

std::string localizedDatePattern(std::string_view skeleton, std::string_view locale) {
    std::string where = locale.empty() ? currentLocaleIdentifier() : std::string(locale);
    // Generators are slow to make and views ask for the same few skeletons at every redraw;
    // ICU's objects are not shared between threads.
    thread_local std::map<std::string, std::unique_ptr<icu::DateTimePatternGenerator>> generators;
    thread_local std::map<std::string, std::string> patterns;
    const std::string key = where + '|' + std::string(skeleton);
    if (const auto found = patterns.find(key); found != patterns.end())
        return found->second;
    auto& generator = generators[where];
    UErrorCode status = U_ZERO_ERROR;
    if (!generator) {
        // Patterns of the Gregorian calendar, whatever calendar the locale prefers.
        icu::Locale gregorian(where.c_str());
        gregorian.setKeywordValue("calendar", "gregorian", status);
        generator.reset(icu::DateTimePatternGenerator::createInstance(gregorian, status));
    }
    if (U_FAILURE(status) || !generator) {
        generators.erase(where);
        return {};
    }
    const icu::UnicodeString pattern = generator->getBestPattern(
        icu::UnicodeString::fromUTF8(icu::StringPiece(skeleton.data(), int32_t(skeleton.size()))), status);
    if (U_FAILURE(status))
        return {};
    std::string result;
    pattern.toUTF8String(result);
    return patterns.emplace(key, result).first->second;
}

} // namespace harbex
