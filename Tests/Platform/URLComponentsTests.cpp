/*
 * Checks that URLs are taken apart, refused when malformed, and put together again without loss.
 * URLComponents::parse() and string() are tested as opposites: what one writes, the other must
 * read back with the same path, host and query values. The URLText helpers do the same between
 * file URLs and plain paths.
 */
#include "Platform/URLComponents.h"

#include <gtest/gtest.h>

using namespace harbex;

TEST(URLComponentsTests, TheSchemeHostPathAndQueryItemsComeApart) {
    auto url = URLComponents::parse("harbex://add?path=%2FApplications%2FMail%20App.app&path=/Users/a%26b/x+y&flag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "harbex");
    EXPECT_EQ(url->host, "add");
    EXPECT_EQ(url->path, "");
    // Items are split at & before their escapes are decoded, so %26 ends up inside the value
    // /Users/a&b/x+y. A plus stays a plus, and an item without = has no value, which differs from
    // an empty one.
    EXPECT_EQ(url->queryItems,
              (std::vector<URLQueryItem>{
                  {"path", "/Applications/Mail App.app"}, {"path", "/Users/a&b/x+y"}, {"flag", std::nullopt}}));
    EXPECT_EQ(url->values("path"), (std::vector<std::string>{"/Applications/Mail App.app", "/Users/a&b/x+y"}));

    auto upper = URLComponents::parse("HARBEX://add");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->scheme, "HARBEX") << "kept as written, so callers can compare it exactly";
}

TEST(URLComponentsTests, TextThatIsNoURLGivesNothing) {
    for (const char* text :
         {"", "no scheme", "/just/a/path", "1harbex://add", "harbex://add?path=/a b", "harbex://add?path=%2",
          "harbex://add?path=%zz", "harbex://add\n",
          // A NUL would cut the text short wherever it reaches the system.
          "harbex://add?path=/tmp%00/x", "harbex://ad%00d?path=/x", "harbex://add?pa%00th=/x", "harbex://add/a%00b"}) {
        EXPECT_FALSE(URLComponents::parse(text)) << text;
    }
}

TEST(URLComponentsTests, AnAddURLRoundTripsAnyPath) {
    const std::vector<std::string> paths{"/Applications/Mail.app", "/Users/me/it's & =?#%20 ünïcode/", "/a+b"};
    // The paths go in unescaped; string() must escape them. The literal %20 in the second one
    // would come back as a space if its percent sign were left alone.
    URLComponents url{"harbex", "add", "", {}};
    for (const auto& path : paths)
        url.queryItems.push_back({"path", path});
    const std::string text = url.string();
    EXPECT_EQ(text.find(' '), std::string::npos);
    auto back = URLComponents::parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->values("path"), paths);
}

TEST(URLComponentsTests, APathPrintsAsAPathWhateverItStartsWith) {
    struct Case {
        std::optional<std::string> host;
        std::string path;
        std::string text;
    };
    for (const Case& c : std::vector<Case>{
             {std::nullopt, "//evil.example/x", "harbex:////evil.example/x"},
             {std::nullopt, "//", "harbex:////"},
             {std::nullopt, "/x", "harbex:/x"},
             {std::nullopt, "x", "harbex:x"},
             {"add", "//x", "harbex://add//x"},
         }) {
        const URLComponents url{"harbex", c.host, c.path, {}};
        EXPECT_EQ(url.string(), c.text);
        auto back = URLComponents::parse(url.string());
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(back->path, c.path) << c.text;
        // No host and an empty host count as equal here, since the empty one written before // may
        // be read back as either.
        EXPECT_EQ(back->host.value_or(""), c.host.value_or("")) << "the path never turns into a host: " << c.text;
    }
}

TEST(URLComponentsTests, FileURLsAndPaths) {
    EXPECT_EQ(URLText::fileURL("/Applications/Mail App.app", true), "file:///Applications/Mail%20App.app/");
    EXPECT_EQ(URLText::fileURL("/Users/me/a&b.txt", false), "file:///Users/me/a&b.txt");
    EXPECT_EQ(URLText::filePath("file:///Applications/Mail%20App.app/"), "/Applications/Mail App.app/");
    EXPECT_EQ(URLText::filePath("file://localhost/tmp/x"), "/tmp/x");
    EXPECT_EQ(URLText::filePath("/plain/path"), "/plain/path");
    EXPECT_EQ(URLText::filePath("file://server/tmp/x"), std::nullopt);
    EXPECT_EQ(URLText::filePath("relative/path"), std::nullopt);
    EXPECT_EQ(URLText::filePath("https://example.com/x"), std::nullopt);
    EXPECT_EQ(URLText::filePath("file:///tmp%00/x"), std::nullopt);
}
