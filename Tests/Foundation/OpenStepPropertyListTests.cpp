/*
 * Feeds byte sequences to readPropertyList and checks the value or the error that comes back. The
 * old OpenStep form has no numbers or booleans, so what it yields here is text, data, arrays and
 * dictionaries. The reader picks the form from the bytes alone, and XML appears only to show that
 * it still reaches its own reader. Good texts are mostly compared as whole values, bad ones by a
 * piece of the message.
 */
#include "Foundation/OpenStepPropertyList.h"
#include "Foundation/PropertyList.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace harbex;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

} // namespace

TEST(OpenStepPropertyList, ReadsTheValuesAsWritten) {
    const std::string text = "{\n"
                             "    format = \"Harbex Settings\";\n"
                             "    /* a version, as text */ formatVersion = 2;\n"
                             "    path = /Applications/Mail.app;\n"
                             "    blob = <00ff 7F80>;\n"
                             "    empty = <>;\n"
                             "    list = (one, \"two\", (), {}, );\n"
                             "    'single' = 'quoted';\n"
                             "    nested = { inner = { flag = YES; }; };\n"
                             "    \"repeated\" = first; repeated = last;\n"
                             "}\n";
    auto read = readPropertyList(bytesOf("\xEF\xBB\xBF// exported by hand\n" + text));
    ASSERT_TRUE(read) << read.error().message;
    // 2 and YES stay texts. The quoted and the bare form of repeated are one key, whose last value
    // wins, and the comma before the closing parenthesis adds no element to list.
    const PlistValue expected = PlistValue::Dictionary{
        {"format", "Harbex Settings"},
        {"formatVersion", "2"},
        {"path", "/Applications/Mail.app"},
        {"blob", PlistValue::Data{0x00, 0xff, 0x7f, 0x80}},
        {"empty", PlistValue::Data{}},
        {"list", PlistValue::Array{"one", "two", PlistValue::Array{}, PlistValue::Dictionary{}}},
        {"single", "quoted"},
        {"nested", PlistValue::Dictionary{{"inner", PlistValue::Dictionary{{"flag", "YES"}}}}},
        {"repeated", "last"},
    };
    EXPECT_EQ(*read, expected);
}

TEST(OpenStepPropertyList, ReadsAnyValueAsTheRootAndDecodesEscapes) {
    // Octal 351 is 233, or U+00E9, which UTF-8 writes as the two bytes C3 A9. The pair D83D DE00
    // joins to 10000 + 3D * 400 + 200 = 1F600 in hexadecimal, which takes four bytes. An unknown
    // escape such as \q gives the letter itself.
    const std::vector<std::pair<std::string, PlistValue>> cases{
        {"word", "word"},
        {"  <0a0B>  ", PlistValue::Data{0x0a, 0x0b}},
        {"()", PlistValue::Array{}},
        {R"("a\nb\tc")", "a\nb\tc"},
        {R"("\"q\" \\ \' \q")", "\"q\" \\ ' q"},
        {R"("\101\351")", "A\xC3\xA9"},
        {R"("\U00e9\u2713")", "\xC3\xA9\xE2\x9C\x93"},
        {R"("\UD83D\UDE00")", "\xF0\x9F\x98\x80"},
        {"\"\xE2\x9C\x93 as typed\"", "\xE2\x9C\x93 as typed"},
        {"'it\\'s'", "it's"},
        {"\"line\nbreak\"", "line\nbreak"},
        {std::string(maximumOpenStepDepth, '(') + std::string(maximumOpenStepDepth, ')'), PlistValue()},
    };
    for (const auto& [text, expected] : cases) {
        auto read = readPropertyList(bytesOf(text));
        ASSERT_TRUE(read) << text.substr(0, 40) << ": " << read.error().message;
        // This branch serves the row nested to maximumOpenStepDepth: its PlistValue() is a marker
        // and not the value read, so only the outermost array is checked. One level more is
        // refused in the next test.
        if (expected.isDictionary())
            EXPECT_TRUE(read->isArray()) << text.substr(0, 40);
        else
            EXPECT_EQ(*read, expected) << text;
    }
}

TEST(OpenStepPropertyList, RefusesMalformedTextWithTheLineOfTheFault) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"  // only a comment\n", "it holds no value (line 2)"},
        {"{ a = b; ", "a dictionary is not closed"},
        {"{\n a = b\n}", "expected ';' after the value of \"a\" (line 3)"},
        {"{ a b; }", "expected '=' after the key \"a\""},
        {"{ a = ; }", "unexpected character ';'"},
        {"{ a = }", "unexpected character '}'"},
        {"{ {x = y;} = c; }", "unexpected character '{'"},
        {"{ a = b; } extra", "there is more text after its value"},
        {"(a b)", "expected ',' or ')' in an array"},
        {"(a,", "an array is not closed"},
        {"\"open", "a quoted text is not closed"},
        {"\"ends with a backslash\\", "a quoted text is not closed"},
        {"<0a1>", "pairs of hexadecimal digits"},
        {"<0a zz>", "pairs of hexadecimal digits"},
        {"<0a", "a data value is not closed"},
        {"/* open comment", "a comment is not closed"},
        {"{ a = b; /* open }", "a comment is not closed"},
        {"a@b", "there is more text after its value"},
        {"@", "unexpected character '@'"},
        {"\x01", "unexpected character '?'"},
        {R"("\0")", "a text holds a zero character"},
        {R"("\U0000")", "a text holds a zero character"},
        {std::string("\"a\0b\"", 5), "a text holds a zero character"},
        {R"("\UDE00")", "half of a surrogate pair"},
        {R"("\UD83D")", "half of a surrogate pair"},
        {R"("\UD83D\U0041")", "half of a surrogate pair"},
        {R"("\Uxyz")", "a \\U escape has no hexadecimal digits"},
        {"\"\xC3\x28\"", "not valid UTF-8"},
        {"\"\xED\xA0\x80\"", "not valid UTF-8"},
        {"\"\xC0\xAF\"", "not valid UTF-8"},
        {"\"\xF0\x9F\x98\"", "not valid UTF-8"},
        {std::string(maximumOpenStepDepth + 1, '(') + std::string(maximumOpenStepDepth + 1, ')'), "nested too deeply"},
        {std::string(100000, '('), "nested too deeply"},
    };
    for (const auto& [text, why] : cases) {
        auto read = readPropertyList(bytesOf(text));
        ASSERT_FALSE(read) << "accepted: " << text.substr(0, 40);
        const std::string& message = read.error().message;
        // Searching back from position 0 can match only at the start, so this checks the prefix;
        // the reason may stand anywhere.
        EXPECT_EQ(message.rfind("The old-style property list is not valid", 0), 0u) << message;
        EXPECT_NE(message.find(why), std::string::npos) << text.substr(0, 40) << " → " << message;
    }
}

TEST(OpenStepPropertyList, XMLAndDataAtTheStartAreToldApart) {
    // Blank space before the XML must not make it look old-style; the 1 coming back as an integer
    // shows the XML reader was used, since the old form gives text.
    const std::string xml = writeXMLPropertyList(PlistValue::Dictionary{{"a", 1}});
    auto fromXML = readPropertyList(bytesOf("\n  " + xml));
    ASSERT_TRUE(fromXML) << fromXML.error().message;
    EXPECT_EQ(fromXML->find("a")->asInteger(), 1);

    // Starts with '<' as data does, so a wrong choice would show as an old-style error.
    auto broken = readPropertyList(bytesOf("<plist><dict><key>a</key>"));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message.find("old-style"), std::string::npos) << broken.error().message;

    auto data = readPropertyList(bytesOf("< 0a >"));
    ASSERT_TRUE(data) << data.error().message;
    EXPECT_EQ(*data, PlistValue(PlistValue::Data{0x0a}));
}
