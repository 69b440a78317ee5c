/*
 * Checks that a JSON object can be edited as text, with each expected result compared byte for
 * byte, so that whitespace and member order outside the edit are covered too. The tests build an
 * object through `document`, change it with `set` or `remove`, and compare `text()` or
 * `rawValue()`. The last test covers the static helpers that produce value text for such edits.
 */
#include "Usage/History/JSONObjectText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace harbex;

namespace {

// The failed expectation doesn't end the test, so a refused text is replaced by a blank object
// instead of dereferencing an empty result. This relies on `make` accepting "".
JSONObjectText document(const std::string& text) {
    auto made = JSONObjectText::make(text);
    EXPECT_TRUE(made) << text;
    return made ? *made : *JSONObjectText::make("");
}

} // namespace

TEST(JSONObjectText, AcceptsOnlyObjects) {
    for (const char* bad : {"[]", "42", "{\"a\": 1,}", "{\"a\": 1} // note", "{a: 1}", "{\"a\": 1", "\"x\""})
        EXPECT_FALSE(JSONObjectText::make(bad)) << bad;
    EXPECT_EQ(document("  \n\t").text(), "{}\n");
    EXPECT_EQ(document("").text(), "{}\n");
    EXPECT_EQ(document(" {\"a\": 1} ").text(), " {\"a\": 1} "); // kept untrimmed
    // A zero byte ends the parser's input early; what follows it must not pass unseen.
    for (const std::string& bad :
         {std::string("{}\0garbage", 10), std::string("{\"a\": 1}\0", 9), std::string("{\"a\": \"x\0y\"}", 12)})
        EXPECT_FALSE(JSONObjectText::make(bad)) << bad.size();
}

TEST(JSONObjectText, SetInBlankTextAndExistingMembers) {
    auto blank = document("");
    blank.set("a", "1", false);
    EXPECT_EQ(blank.text(), "{\n  \"a\": 1\n}\n");

    auto existing = document("{\n  \"a\": 1,\n  \"b\": [\n    2\n  ]\n}\n");
    existing.set("a", "{\n  \"x\": 1\n}", false);
    EXPECT_EQ(existing.text(), "{\n  \"a\": {\n    \"x\": 1\n  },\n  \"b\": [\n    2\n  ]\n}\n");
    // With `true` the value goes in exactly as given: its second line gets no indentation, and it
    // isn't even valid JSON. With `false`, above, the lines after the first were moved in by the
    // member's two spaces.
    existing.set("b", "{\n\"y\"}", true);
    EXPECT_EQ(existing.text(), "{\n  \"a\": {\n    \"x\": 1\n  },\n  \"b\": {\n\"y\"}\n}\n");
}

TEST(JSONObjectText, NewMembersFollowTheFirstMembersIndentation) {
    auto fourSpaces = document("{\n    \"a\": 1\n}\n");
    // The value's own two spaces are added to the member's four, so "x" ends up six deep and the
    // closing brace four.
    fourSpaces.set("n", "{\n  \"x\": 2\n}", false);
    EXPECT_EQ(fourSpaces.text(), "{\n    \"a\": 1,\n    \"n\": {\n      \"x\": 2\n    }\n}\n");

    // The brace inside b's string must not be taken for the end of the object. With no indentation
    // to copy, the new member still starts on its own line.
    auto compact = document("{\"a\":1,\"b\":\"}\"}");
    compact.set("n", "3", false);
    EXPECT_EQ(compact.text(), "{\"a\":1,\"b\":\"}\",\n\"n\": 3}");
}

TEST(JSONObjectText, ScanIsNotFooledByStringsAndEscapes) {
    const std::string text =
        R"({"a\"{": "x,}]\"", "b": {"c": [1, {"d": "}"}], "e": "\\"}, "caf\u00e9": true, "last": 3650
})";
    const auto doc = document(text);
    EXPECT_EQ(doc.rawValue("a\"{"), R"("x,}]\"")");
    EXPECT_EQ(doc.rawValue("b"), R"({"c": [1, {"d": "}"}], "e": "\\"})");
    EXPECT_EQ(doc.rawValue("caf\u00e9"), "true"); // matched by the decoded name
    EXPECT_EQ(doc.rawValue("last"), "3650");
    EXPECT_EQ(doc.rawValue("missing"), std::nullopt);
}

TEST(JSONObjectText, RemoveTakesTheSeparatorsWithIt) {
    // The first member goes with the comma after it, the last with the comma before it; otherwise
    // a stray comma would make the text invalid.
    auto first = document("{\n  \"a\": 1,\n  \"b\": 2\n}\n");
    first.remove("a");
    EXPECT_EQ(first.text(), "{\n  \"b\": 2\n}\n");

    auto last = document("{\n  \"a\": 1,\n  \"b\": 2\n}\n");
    last.remove("b");
    EXPECT_EQ(last.text(), "{\n  \"a\": 1\n}\n");

    auto only = document("{\n  \"a\": 1\n}\n");
    only.remove("a");
    EXPECT_EQ(only.text(), "{\n}\n");

    auto compact = document("{\"a\":1,\"b\":2}");
    compact.remove("a");
    EXPECT_EQ(compact.text(), "{\"b\":2}");

    auto unchanged = document("{\"a\":1}");
    unchanged.remove("zz");
    EXPECT_EQ(unchanged.text(), "{\"a\":1}");
}

TEST(JSONObjectText, JsonSortsKeysAndKeepsSlashes) {
    const nlohmann::json value{{"type", "command"}, {"command", "'/Users/me/.claude/harbex/bin/harbex-statusline'"}};
    EXPECT_EQ(JSONObjectText::json(value),
              "{\n  \"command\": \"'/Users/me/.claude/harbex/bin/harbex-statusline'\",\n  \"type\": \"command\"\n}");
    EXPECT_EQ(JSONObjectText::quote("a\"b\\c\n"), R"("a\"b\\c\n")");
    // The first line is left alone because it follows the member's name; a blank line is indented
    // like the others.
    EXPECT_EQ(JSONObjectText::reindent("a\nb\n\nc", "  "), "a\n  b\n  \n  c");
}
