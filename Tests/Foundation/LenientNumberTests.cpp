/*
 * Checks how LenientNumber reads reals and integers from text under the option sets its callers
 * use. Each table row gives one text and the value expected under each set, so a row shows where
 * the rules part ways. Reals are compared through same(), which can match NaN, and integers
 * directly.
 */
#include "Foundation/LenientNumber.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace harbex;

namespace {

using LenientNumber::Options;
using LenientNumber::Spaces;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t largest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t smallest = std::numeric_limits<std::int64_t>::min();
// Typed as nullopt_t so that it fits both the optional reals and the optional integers in the
// tables.
const std::nullopt_t none = std::nullopt;

// The rules of the callers, from the strictest to the most forgiving.
const Options whole{};                                // numbers inside other programs' JSON
const Options trimmed{.spaces = Spaces::surrounding}; // the shared lenient JSON reader
const Options nonFinite{.nonFinite = true};           // answers read as C's strtod would
// With prefix, reading stops at the first character that does not fit: "12abc" gives 12, while
// "abc" has no number to start with and gives nothing. Clamping shows in integers, where
// 9223372036854775808 becomes the largest value; the real 1e999 is still refused.
const Options leading{.spaces = Spaces::leading, .nonFinite = true, .prefix = true, .clamp = true}; // stored defaults

std::string shown(const std::optional<double>& value) { return value ? std::to_string(*value) : "none"; }

// NaN is unequal to itself, so comparing the optionals directly would fail the "+NaN" row even
// when it was read correctly.
bool same(const std::optional<double>& a, const std::optional<double>& b) {
    if (!a || !b)
        return !a && !b;
    return (std::isnan(*a) && std::isnan(*b)) || *a == *b;
}

} // namespace

TEST(LenientNumber, RealsByOption) {
    // A sign must be single and directly before the digits, so "+-5" and "+ 5" fail under all four
    // sets. Hexadecimal is not read: "0x1A" is refused, or gives 0 where a prefix is enough. "1e"
    // likewise gives 1 there, as the exponent has no digits.
    const struct {
        const char* text;
        std::optional<double> whole, trimmed, nonFinite, leading;
    } cases[] = {
        {"42", 42, 42, 42, 42},
        {"-12.75", -12.75, -12.75, -12.75, -12.75},
        {"+7", 7, 7, 7, 7},
        {"1e3", 1000, 1000, 1000, 1000},
        {"2.5E-1", 0.25, 0.25, 0.25, 0.25},
        {"+-5", none, none, none, none},
        {"-+5", none, none, none, none},
        {"++5", none, none, none, none},
        {"--5", none, none, none, none},
        {"+", none, none, none, none},
        {"-", none, none, none, none},
        {"", none, none, none, none},
        {" \t", none, none, none, none},
        {" 42", none, 42, none, 42},
        {"42 ", none, 42, none, 42},
        {" 42.5\n", none, 42.5, none, 42.5},
        {"+ 5", none, none, none, none},
        {"12abc", none, none, none, 12},
        {"1,5", none, none, none, 1},
        {"1e", none, none, none, 1},
        {"0x1A", none, none, none, 0},
        {"inf", none, none, infinity, infinity},
        {"-Infinity", none, none, -infinity, -infinity},
        {"+NaN", none, none, notANumber, notANumber},
        {"1e999", none, none, none, none},
        {"abc", none, none, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        // Takes the name of the option set so that a failure tells which column of the row went
        // wrong.
        const auto check = [&](const Options& options, const std::optional<double>& expected, const char* rules) {
            const auto read = LenientNumber::real(c.text, options);
            EXPECT_TRUE(same(read, expected)) << rules << ": read " << shown(read) << ", expected " << shown(expected);
        };
        check(whole, c.whole, "whole");
        check(trimmed, c.trimmed, "trimmed");
        check(nonFinite, c.nonFinite, "nonFinite");
        check(leading, c.leading, "leading");
    }
}

TEST(LenientNumber, IntegersByOption) {
    // Fractions and exponents are not part of an integer here: "1.5" and "1e3" are refused, or
    // both give 1 where a prefix is enough. The rows around the 64-bit limits step one past each
    // end, which only the clamping set accepts.
    const struct {
        const char* text;
        std::optional<std::int64_t> whole, trimmed, leading;
    } cases[] = {
        {"42", 42, 42, 42},
        {"+7", 7, 7, 7},
        {"-0042", -42, -42, -42},
        {"9223372036854775807", largest, largest, largest},
        {"-9223372036854775808", smallest, smallest, smallest},
        {"9223372036854775808", none, none, largest},
        {"-9223372036854775809", none, none, smallest},
        {"+99999999999999999999", none, none, largest},
        {"1.5", none, none, 1},
        {"1e3", none, none, 1},
        {"+-5", none, none, none},
        {"++5", none, none, none},
        {" 42 ", none, 42, 42},
        {"42abc", none, none, 42},
        {"", none, none, none},
        {"abc", none, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(LenientNumber::integer(c.text, whole), c.whole) << "whole";
        EXPECT_EQ(LenientNumber::integer(c.text, trimmed), c.trimmed) << "trimmed";
        EXPECT_EQ(LenientNumber::integer(c.text, leading), c.leading) << "leading";
    }
}
