/*
 * Checks the JSON writers and parser, the storing of file paths as JSON members, and the lenient
 * readers that accept values of loosely matching types. Most tests turn a literal into a value
 * through parsed() and compare what a writer or reader makes of it; tables pair an input with its
 * expected outcome. Strict parsing reports failure through its result, whereas the lenient readers
 * answer a missing or unsuitable value with an empty optional or a null pointer.
 */
#include "Foundation/Json.h"
#include "Foundation/LenientJson.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

using namespace harbex;

namespace {

// Records a failure without stopping the test, since gtest's ASSERT macros cannot be used in a
// function that returns a value. The caller then goes on with a null value instead of
// dereferencing a failed result.
Json parsed(const char* text) {
    auto json = parseJson(text);
    EXPECT_TRUE(json) << text;
    return json ? *json : Json();
}

} // namespace

TEST(Json, PrettyWriterLaysOutLikeThePlatform) {
    // Keys are out of order at both levels, b before a and z before y, so the expected text shows
    // sorting inside nested objects too. Empty containers spread over a blank line, unlike in the
    // compact form.
    const Json document = parsed(R"({"b":[1,{"z":true,"y":null}],"a":"x/y","empty":{},"none":[],"n":{"k":[]}})");
    EXPECT_EQ(prettySortedText(document), "{\n"
                                          "  \"a\" : \"x/y\",\n"
                                          "  \"b\" : [\n"
                                          "    1,\n"
                                          "    {\n"
                                          "      \"y\" : null,\n"
                                          "      \"z\" : true\n"
                                          "    }\n"
                                          "  ],\n"
                                          "  \"empty\" : {\n"
                                          "\n"
                                          "  },\n"
                                          "  \"n\" : {\n"
                                          "    \"k\" : [\n"
                                          "\n"
                                          "    ]\n"
                                          "  },\n"
                                          "  \"none\" : [\n"
                                          "\n"
                                          "  ]\n"
                                          "}");
    EXPECT_EQ(prettySortedText(Json::object()), "{\n\n}");
    EXPECT_EQ(prettySortedText(Json::array()), "[\n\n]");
    EXPECT_EQ(prettySortedText(Json("top")), "\"top\"");
}

TEST(Json, CompactWritersKeepOrSortKeysAtEveryLevel) {
    // Sorting goes by byte value, so "B" (66) comes before "a" (97). Array elements keep their
    // places in both forms, and é is written as it is, not as an escape.
    const Json document = parsed(R"({"b":{"d":1,"c":[{"f":2,"e":3}]},"a":"é\n\"q\"","B":0})");
    EXPECT_EQ(compactText(document), R"({"b":{"d":1,"c":[{"f":2,"e":3}]},"a":"é\n\"q\"","B":0})");
    EXPECT_EQ(sortedCompactText(document), R"({"B":0,"a":"é\n\"q\"","b":{"c":[{"e":3,"f":2}],"d":1}})");
    EXPECT_EQ(sortedCompactText(Json::object()), "{}");
    EXPECT_EQ(compactText(Json::array()), "[]");
}

TEST(Json, NumbersPrintAsIntegersOrExactDoubles) {
    // Doubles with a whole value lose their fraction, so 2.0 prints as 2. The largest unsigned
    // 64-bit value must not pass through a signed integer or a double, and NaN, which JSON cannot
    // express, becomes null.
    const struct {
        Json value;
        const char* text;
    } cases[] = {
        {Json(42), "42"},
        {Json(-7), "-7"},
        {Json(18446744073709551615ull), "18446744073709551615"},
        {Json(2.0), "2"},
        {Json(-3.0), "-3"},
        {Json(0.1), "0.1"},
        {Json(1.0 / 3.0), "0.3333333333333333"},
        {Json(1e300), "1e+300"},
        {Json(1762000000.123), "1762000000.123"},
        {Json(NAN), "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compactText(c.value), c.text);
    // The printed text must read back as exactly the same double, hence plain equality with no
    // tolerance. 5e-324 is the smallest positive double.
    for (const double value : {0.1, 1.0 / 3.0, 1762000000.123, 5e-324, 123456789.98765433})
        EXPECT_EQ(parsed(compactText(Json(value)).c_str()).get<double>(), value);
}

TEST(Json, InvalidUTF8IsReplacedInsteadOfFailing) {
    // The literals are split before the b because it is a hex digit and would otherwise be taken
    // into the escape. EF BF BD is the UTF-8 form of the replacement character U+FFFD.
    EXPECT_EQ(compactText(Json(std::string("a\xff") + "b")), "\"a\xEF\xBF\xBD"
                                                             "b\"");
}

// JSON text has to be UTF-8, but a path may hold other bytes. The member itself then carries
// readable text with replacements, and a second member named after it, "pathBytes", keeps what the
// text would lose.
TEST(Json, PathsKeepEveryByteAndOlderObjectsStillRead) {
    struct Case {
        std::string path;
        std::string text; // what "path" holds, as UTF-8
        bool bytesStored; // whether "pathBytes" is there
    };
    const Case cases[] = {
        {"/home/me/Documents", "/home/me/Documents", false},
        {"/home/me/caf\xC3\xA9 \xE2\x9C\x93", "/home/me/caf\xC3\xA9 \xE2\x9C\x93", false},
        // Latin-1 and a stray byte: a name made by another system's tools.
        {"/home/me/caf\xE9/\xFF", "/home/me/caf\xEF\xBF\xBD/\xEF\xBF\xBD", true},
    };
    for (const Case& c : cases) {
        Json object = Json::object();
        setPathMember(object, "path", c.path);
        // Goes through written text and back, so the checks cover what a stored object would give,
        // not just the value in memory.
        const auto read = parseJsonObject(compactText(object));
        ASSERT_TRUE(read) << "the text is UTF-8 JSON";
        EXPECT_EQ(read->at("path").get<std::string>(), c.text);
        // The extra member appears only when the text differs from the path; the two valid UTF-8
        // paths do without it.
        EXPECT_EQ(read->contains("pathBytes"), c.bytesStored) << compactText(object);
        EXPECT_EQ(pathMember(*read, "path"), c.path) << compactText(object);
    }
    // Written before the bytes were kept: the text is the path.
    EXPECT_EQ(pathMember(parsed(R"({"path":"/a/caf\u00e9"})"), "path"), "/a/caf\xC3\xA9");
    // Bytes that cannot be decoded do not make the path unreadable: the text is used in their
    // place.
    EXPECT_EQ(pathMember(parsed(R"({"path":"/a/b","pathBytes":"not base64!"})"), "path"), "/a/b");
    // A path that is not a string counts as absent and does not throw.
    EXPECT_EQ(pathMember(parsed(R"({"path":1})"), "path"), std::nullopt);
    EXPECT_EQ(pathMember(parsed(R"({})"), "path"), std::nullopt);
}

TEST(Json, ParseReportsErrorsAsSentences) {
    // Covers empty and cut-off input, a missing value, a trailing comma, a partial word, text
    // after the document, and a byte that is not UTF-8.
    for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "tru", "{\"a\":1} x", "\"\xff\""}) {
        const auto result = parseJson(bad);
        ASSERT_FALSE(result) << bad;
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the message begins with this text.
        EXPECT_EQ(result.error().message.rfind("The text is not valid JSON", 0), 0u) << result.error().message;
        EXPECT_EQ(result.error().message.back(), '.') << result.error().message;
    }
    EXPECT_FALSE(parseJson(std::string(100000, '['))) << "deep nesting is refused, not a stack overflow";
    // Nesting of 500 has to stay accepted, so the depth limit lies somewhere from there up to
    // below 100000.
    EXPECT_TRUE(parseJson(std::string(500, '[') + std::string(500, ']')));
    // Brackets inside strings are plain text and need no closing, and the escaped quote does not
    // end the second string.
    EXPECT_TRUE(parseJson(R"(["[[[[", "\"{{"])"));
}

TEST(Json, ParseKeepsInsertionOrderAndObjectReaderWantsAnObject) {
    EXPECT_EQ(compactText(parsed(R"( {"z":1, "a":2} )")), R"({"z":1,"a":2})");
    EXPECT_TRUE(parseJsonObject(R"({"a":1})"));
    // Valid JSON of another type is refused just like malformed text, including a string whose
    // content looks like an object.
    for (const char* notObject : {"[1]", "1", "\"{}\"", "null", "{"})
        EXPECT_FALSE(parseJsonObject(notObject)) << notObject;
}

TEST(LenientJson, NumbersAcceptNumericStringsOnly) {
    // Integers drop the fraction towards zero, so -12.75 gives -12 and -0.5 gives 0. The string
    // 9007199254740993 is 2^53 + 1, which a double rounds to 9007199254740992; the integer reader
    // must therefore not go through a double. 18446744073709551615 is readable as a number but
    // does not fit a signed 64-bit integer, so that column is empty. Booleans do not count as 0 or
    // 1.
    const struct {
        const char* json;
        std::optional<double> number;
        std::optional<std::int64_t> integer;
    } cases[] = {
        {"12", 12, 12},
        {"-12.75", -12.75, -12},
        {"12.99", 12.99, 12},
        {"1e3", 1000, 1000},
        {"\"42\"", 42, 42},
        {"\" 42.5\\n\"", 42.5, 42},
        {"\"+7\"", 7, 7},
        {"\"-0.5\"", -0.5, 0},
        {"\"9007199254740993\"", 9007199254740992.0, 9007199254740993},
        {"9223372036854775807", 9223372036854775807.0, 9223372036854775807},
        {"18446744073709551615", 18446744073709551615.0, std::nullopt},
        {"1e30", 1e30, std::nullopt},
        {"true", std::nullopt, std::nullopt},
        {"false", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
        {"\"\"", std::nullopt, std::nullopt},
        {"\"12abc\"", std::nullopt, std::nullopt},
        {"\"NaN\"", std::nullopt, std::nullopt},
        {"\"inf\"", std::nullopt, std::nullopt},
        {"\"-Infinity\"", std::nullopt, std::nullopt},
        {"\"0x1A\"", std::nullopt, std::nullopt},
        {"\"+-1\"", std::nullopt, std::nullopt},
        {"\"1e999\"", std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt},
        {"{\"a\":1}", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const Json value = parsed(c.json);
        EXPECT_EQ(lenient::number(value), c.number) << c.json;
        EXPECT_EQ(lenient::integer(value), c.integer) << c.json;
    }
}

// Unlike numbers, these two readers convert nothing: 1 is neither "1" nor true, and the string
// "true" is not a boolean.
TEST(LenientJson, StringsAndBooleansWantTheirOwnType) {
    EXPECT_EQ(lenient::string(Json("x")), "x");
    EXPECT_EQ(lenient::string(Json(1)), std::nullopt);
    EXPECT_EQ(lenient::string(Json(nullptr)), std::nullopt);
    EXPECT_EQ(lenient::boolean(Json(false)), false);
    EXPECT_EQ(lenient::boolean(Json(1)), std::nullopt);
    EXPECT_EQ(lenient::boolean(Json("true")), std::nullopt);
}

TEST(LenientJson, DatesReadSecondsMillisecondsAndISO8601) {
    // Numbers above 1e11 are divided by 1000: 1797489070500 becomes 1797489070.5, also when it
    // arrives as a string. An offset is taken off, so 08:31:10+02:00 is the same moment as
    // 06:31:10Z. A day without a time is refused.
    const struct {
        const char* json;
        std::optional<double> seconds;
    } cases[] = {
        {"1797489070", 1797489070},
        {"1797489070.5", 1797489070.5},
        {"1797489070500", 1797489070.5},
        {"\"1797489070500\"", 1797489070.5},
        {"100000000000", 100000000000},  // exactly 1e11 still counts as seconds
        {"100000000001", 100000000.001}, // above it, milliseconds
        {"0", 0},
        {"\"2026-12-17T06:31:10Z\"", 1797489070},
        {"\"2026-12-17T06:31:10.250Z\"", 1797489070.25},
        {"\"2026-12-17T08:31:10+02:00\"", 1797489070},
        {"\"2026-12-17\"", std::nullopt},
        {"\"yesterday\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1797489070]", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto date = lenient::date(parsed(c.json));
        // Must stop the test on a mismatch, because the comparison below dereferences the expected
        // seconds whenever a date was read.
        ASSERT_EQ(date.has_value(), c.seconds.has_value()) << c.json;
        if (date) {
            EXPECT_DOUBLE_EQ(date->secondsSince1970, *c.seconds) << c.json;
        }
    }
}

TEST(LenientJson, MembersOfTheWrongTypeCountAsMissing) {
    const Json object = parsed(R"({"n":"5","s":5,"o":{"x":1},"a":[1],"nil":null})");
    EXPECT_EQ(lenient::number(object, "n"), 5);
    EXPECT_EQ(lenient::integer(object, "s"), 5);
    EXPECT_EQ(lenient::string(object, "s"), std::nullopt);
    EXPECT_EQ(lenient::string(object, "missing"), std::nullopt);
    EXPECT_EQ(lenient::boolean(object, "nil"), std::nullopt);
    // 5 lies below the millisecond threshold, so it is five seconds after 1970.
    EXPECT_EQ(lenient::date(object, "s"), Date(5));
    // member() tells a key holding null from a missing key: the first gives a pointer to the null
    // value, the second a null pointer. The typed readers treat both as missing.
    ASSERT_NE(lenient::member(object, "nil"), nullptr);
    EXPECT_EQ(lenient::member(object, "missing"), nullptr);
    // A key is not taken as an array index, and looking one up in something other than an object
    // finds nothing.
    EXPECT_EQ(lenient::member(Json::array({1}), "0"), nullptr);
    EXPECT_EQ(lenient::number(Json(5), "n"), std::nullopt);
    EXPECT_NE(lenient::objectMember(object, "o"), nullptr);
    EXPECT_EQ(lenient::objectMember(object, "a"), nullptr);
    EXPECT_NE(lenient::arrayMember(object, "a"), nullptr);
    EXPECT_EQ(lenient::arrayMember(object, "o"), nullptr);
}

TEST(LenientJson, ClampPercent) {
    EXPECT_EQ(lenient::clampPercent(-3), 0);
    EXPECT_EQ(lenient::clampPercent(42.5), 42.5);
    EXPECT_EQ(lenient::clampPercent(140), 100);
    // NaN compares false with both bounds, so an ordinary clamp would let it through; it needs
    // handling of its own.
    EXPECT_EQ(lenient::clampPercent(NAN), 0);
    EXPECT_EQ(lenient::clampPercent(INFINITY), 100);
}
