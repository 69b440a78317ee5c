/*
 * Checks that property lists survive being written and read, and that damaged or hostile-looking
 * input comes back as an error and doesn't end the process. One value holding every kind feeds the
 * XML round trip, the file tests and the truncated input. Binary lists come from libplist where a
 * well-formed one will do, and are built byte by byte where an exact defect or depth is needed.
 * The file tests also look at the mode, at leftovers in the folder, and at what a failed write
 * does to the file already there.
 */
#include "Foundation/PropertyList.h"
#include "Support/TemporaryFolder.h"

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <plist/plist.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace harbex;

namespace propertylisttests {

// Copies by iterator, so zero bytes inside the text are kept.
std::vector<std::uint8_t> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Includes both ends of the 64-bit integer range, characters that XML must escape, and empty text,
// data and containers. The old date is 31,536,000 seconds before the start of 2001, which is 2
// January 2000 because 2000 was a leap year.
PlistValue everyKind() {
    return PlistValue::Dictionary{
        {"yes", true},
        {"no", false},
        {"zero", 0},
        {"negative", -5},
        {"lowest", std::numeric_limits<std::int64_t>::min()},
        {"highest", std::numeric_limits<std::int64_t>::max()},
        {"real", 0.4},
        {"huge", -1e300},
        {"text", "a <b> & \"c\" é ✓"},
        {"empty text", ""},
        {"data", PlistValue::Data{0, 1, 0x7f, 0x80, 0xff}},
        {"empty data", PlistValue::Data{}},
        // XML dates have whole seconds; one before and one after the 2001 reference date.
        {"date", Date::fromReferenceDate(700000000)},
        {"old date", Date::fromReferenceDate(-86400 * 365)},
        {"array", PlistValue::Array{1, "two", PlistValue::Array{}, PlistValue::Dictionary{}}},
        {"nested", PlistValue::Dictionary{{"inner", PlistValue::Dictionary{{"flag", true}}}}},
    };
}

// The C++ type alone decides the kind: a one-byte 1 is still an integer, and 1 and 1.0 are
// unequal. A value made from nothing is a dictionary.
TEST(PlistValue, BooleanIsNeverANumberAndTextIsNeverABoolean) {
    EXPECT_EQ(PlistValue(true).kind(), PlistValue::Kind::boolean);
    EXPECT_EQ(PlistValue(true).asInteger(), std::nullopt);
    EXPECT_EQ(PlistValue(1).kind(), PlistValue::Kind::integer);
    EXPECT_EQ(PlistValue(1).asBool(), std::nullopt);
    EXPECT_EQ(PlistValue(std::uint8_t{1}).kind(), PlistValue::Kind::integer);
    EXPECT_EQ(PlistValue(1.0f).kind(), PlistValue::Kind::real);
    EXPECT_EQ(PlistValue("YES").kind(), PlistValue::Kind::string);
    EXPECT_NE(PlistValue(true), PlistValue(1));
    EXPECT_NE(PlistValue(1), PlistValue(1.0));
    EXPECT_TRUE(PlistValue().isDictionary());
}

TEST(PropertyList, XMLWriterOutputReadsBackWithEveryKind) {
    const PlistValue original = everyKind();
    const std::string xml = writeXMLPropertyList(original);
    // Looks at the text itself as well, since a writer and a reader that shared a mistake would
    // still agree with each other.
    EXPECT_NE(xml.find("<true/>"), std::string::npos);
    EXPECT_NE(xml.find("<integer>-5</integer>"), std::string::npos);

    auto read = readPropertyList(bytesOf(xml));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, original);
    EXPECT_EQ(read->find("yes")->kind(), PlistValue::Kind::boolean);
    // A missing key gives a null pointer, so callers must check before they follow it.
    EXPECT_EQ(read->find("missing"), nullptr);
}

TEST(PropertyList, ReadsBinaryPropertyListsWithFractionalDates) {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "flag", plist_new_bool(1));
    // libplist takes the number as unsigned, so -42 goes in as 2^64 - 42 and must be read back as
    // signed.
    plist_dict_set_item(root, "count", plist_new_uint(static_cast<std::uint64_t>(std::int64_t{-42})));
    plist_dict_set_item(root, "ratio", plist_new_real(2.5));
    plist_dict_set_item(root, "name", plist_new_string("Dock"));
    plist_dict_set_item(root, "blob", plist_new_data("\x00\x01\x02", 3));
    // The second argument is microseconds: 250000 becomes the .25 expected below, a fraction that
    // a double holds exactly, so plain equality works.
    plist_dict_set_item(root, "when", plist_new_date(700000000, 250000));
    plist_t tiles = plist_new_array();
    plist_t tile = plist_new_dict();
    plist_dict_set_item(tile, "label", plist_new_string("Mail"));
    plist_array_append_item(tiles, tile);
    plist_dict_set_item(root, "tiles", tiles);
    char* binary = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(root, &binary, &length);
    // Adding a node to a container hands over its ownership, so freeing the root frees the tiles
    // and their contents too.
    plist_free(root);
    ASSERT_NE(binary, nullptr);
    // Copied out first, because the next line releases libplist's buffer.
    std::vector<std::uint8_t> bytes(binary, binary + length);
    plist_to_bin_free(binary);

    auto read = readPropertyList(bytes);
    ASSERT_TRUE(read) << read.error().message;
    const PlistValue expected = PlistValue::Dictionary{
        {"flag", true},
        {"count", -42},
        {"ratio", 2.5},
        {"name", "Dock"},
        {"blob", PlistValue::Data{0, 1, 2}},
        {"when", Date::fromReferenceDate(700000000.25)},
        {"tiles", PlistValue::Array{PlistValue::Dictionary{{"label", "Mail"}}}},
    };
    EXPECT_EQ(*read, expected);
}

TEST(PropertyList, RejectsBytesThatAreNotAPropertyList) {
    const std::string xml = writeXMLPropertyList(everyKind());
    // The four inputs are nothing at all, plain text, XML cut off halfway, and a valid binary
    // header followed by bytes that make no sense as a trailer.
    const std::vector<std::string> cases = {
        "",
        "hello, world",
        xml.substr(0, xml.size() / 2),
        "bplist00" + std::string(40, '\x01'),
    };
    for (const auto& text : cases)
        EXPECT_FALSE(readPropertyList(bytesOf(text))) << "accepted: " << text.substr(0, 40);
}

TEST(PropertyListFile, WritesAtomicallyWithTheGivenModeAndReadsBack) {
    harbex::testing::TemporaryFolder folder("harbex-plist");
    const auto path = folder / "Settings.plist";
    ASSERT_TRUE(writeXMLPropertyListFile(path, PlistValue::Dictionary{{"v", 1}}));
    // Writes over the file from the line before, so the mode must be applied when a file is
    // replaced and not just when it is new.
    ASSERT_TRUE(writeXMLPropertyListFile(path, everyKind(), 0600));

    auto read = readPropertyListFile(path);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, everyKind());
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // Counts the folder's entries: exactly one means that only the finished file remains.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1) << "temporary file left behind";
    EXPECT_FALSE(readPropertyListFile(folder / "missing.plist"));
}

// A write cut short (here by a file-size limit in a child process) must leave the old file whole.
TEST(PropertyListFile, FailedWriteKeepsTheOldFileAndNoTemporaryFile) {
    harbex::testing::TemporaryFolder folder("harbex-plist");
    const auto path = folder / "Settings.plist";
    ASSERT_TRUE(writeXMLPropertyListFile(path, PlistValue::Dictionary{{"old", true}}));
    const std::string before = contentsOf(path);

    // The size limit can't be raised again once lowered like this, so it is set in a child process
    // and the test runner keeps its own.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal would kill the child at the limit. Ignored, it lets the write
        // fail with an error that the code under test has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // 64 bytes is less than the XML of everyKind(), so the write is bound to stop partway.
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool written = static_cast<bool>(writeXMLPropertyListFile(path, everyKind()));
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // runner. Status 3 stands for a write that reported failure.
        _exit(written ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3) << "the write should have failed";
    EXPECT_EQ(contentsOf(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 1) << "temporary file left behind";
}

// A binary property list whose text holds a zero character made the parser
// abort the whole process; it is refused as damaged instead, and the same list
// without the zero still reads.
TEST(PropertyListTests, ABinaryListWithAZeroInsideATextIsRefusedNotFatal) {
    // Builds a list with one entry whose key is "a", the given byte and "b", and whose value is
    // true. The header takes bytes 0 to 7, so the dictionary starts at 8, the text at 11 and the
    // value at 15, and the offset table follows at 16.
    auto list = [](std::uint8_t middle) {
        std::vector<std::uint8_t> bytes{'b',  'p',  'l',    'i',  's',  't',
                                        '0',  '0',  0xD1,   0x01, 0x02, // { key 1: value 2 }
                                        0x53, 'a',  middle, 'b',        // a three-letter text
                                        0x09,                           // true
                                        0x08, 0x0B, 0x0F};              // where the three objects start
        // The trailer gives, in big-endian order, one-byte offsets and references, three objects,
        // object 0 as the root, and the offset table at byte 16.
        const std::uint8_t trailer[32] = {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 3,
                                          0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 16};
        bytes.insert(bytes.end(), std::begin(trailer), std::end(trailer));
        return bytes;
    };
    auto sound = readPropertyList(list('x'));
    ASSERT_TRUE(sound) << sound.error().message;
    ASSERT_TRUE(sound->find("axb"));
    EXPECT_EQ(sound->find("axb")->asBool(), true);

    auto damaged = readPropertyList(list(0));
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().message, "The binary property list is damaged.");

    // An offset table pointing past the end is damage too.
    auto pointingOut = list('x');
    // Byte 17 is the table's second entry, the key's offset. 0xF0 is 240, while the whole list is
    // 16 + 3 + 32 = 51 bytes long.
    pointingOut[17] = 0xF0;
    EXPECT_FALSE(readPropertyList(pointingOut));
}

// Arrays inside arrays, `levels` in all, as XML; every other level a dictionary when `mixed`.
std::string nestedXML(int levels, bool mixed = false) {
    std::string open, close;
    for (int level = 0; level < levels; ++level) {
        // Level 0 is always an array, so a mixed nest alternates array, dictionary, array. The
        // innermost dictionary gets no key, because a key without a value would be malformed.
        const bool dictionary = mixed && level % 2 == 1;
        // A dictionary holds the next level under a key.
        open += dictionary ? (level + 1 < levels ? "<dict><key>k</key>" : "<dict>") : "<array>";
        // Each closing tag goes in front of the earlier ones, so they close from the inside out:
        // two mixed levels give "<array><dict></dict></array>".
        close = (dictionary ? "</dict>" : "</array>") + close;
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + open + close + "</plist>\n";
}

// A binary list of `levels` arrays, each holding the next one `references` times; the last is empty.
std::vector<std::uint8_t> nestedBinary(int levels, int references = 1) {
    // Object n is the array at level n, so every reference is simply the next level's number.
    // References take two bytes, enough for the 20,000 levels used below.
    std::vector<std::uint8_t> bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint32_t> offsets;
    for (int level = 0; level < levels; ++level) {
        offsets.push_back(static_cast<std::uint32_t>(bytes.size()));
        const int count = level + 1 < levels ? references : 0;
        // The low four bits hold the count, so 0xA2 is an array of two. Fifteen there would
        // announce a separate length, so references must stay below that.
        bytes.push_back(static_cast<std::uint8_t>(0xA0 | count));
        for (int index = 0; index < count; ++index) {
            bytes.push_back(static_cast<std::uint8_t>((level + 1) >> 8));
            bytes.push_back(static_cast<std::uint8_t>((level + 1) & 0xFF));
        }
    }
    const auto table = static_cast<std::uint64_t>(bytes.size());
    for (std::uint32_t offset : offsets)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(offset >> shift));
    std::uint8_t trailer[32] = {};
    trailer[6] = 4; // offset size
    trailer[7] = 2; // reference size
    for (int index = 0; index < 8; ++index) {
        // Big-endian: the object count fills bytes 8 to 15 and the table's position bytes 24 to
        // 31. Bytes 16 to 23 stay zero, which makes object 0 the root.
        trailer[8 + index] = static_cast<std::uint8_t>(std::uint64_t(levels) >> (56 - 8 * index));
        trailer[24 + index] = static_cast<std::uint8_t>(table >> (56 - 8 * index));
    }
    bytes.insert(bytes.end(), std::begin(trailer), std::end(trailer));
    return bytes;
}

TEST(PropertyListTests, ListsNestedDeeperThanTheLimitAreRefusedNotFatal) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        bool readable;
    };
    // Pairs sit on either side of the limit to catch an error of one level. In the doubled lists
    // the paths multiply: 16 levels reach the last list by 2^15 = 32,768 ways, and one past the
    // limit by 2^512, so a depth check that walked each path would never finish.
    const Case cases[] = {
        {"XML at the limit", bytesOf(nestedXML(maximumPropertyListDepth)), true},
        {"XML one past it", bytesOf(nestedXML(maximumPropertyListDepth + 1)), false},
        {"XML dictionaries and arrays at the limit", bytesOf(nestedXML(maximumPropertyListDepth, true)), true},
        {"XML dictionaries and arrays one past it", bytesOf(nestedXML(maximumPropertyListDepth + 1, true)), false},
        {"XML, 3,000 levels", bytesOf(nestedXML(3000)), false},
        {"XML, 20,000 levels", bytesOf(nestedXML(20000, true)), false},
        {"binary at the limit", nestedBinary(maximumPropertyListDepth), true},
        {"binary one past it", nestedBinary(maximumPropertyListDepth + 1), false},
        {"binary, 20,000 levels", nestedBinary(20000), false},
        {"binary, one list held twice by each level", nestedBinary(16, 2), true},
        {"binary, the list twice at each level, one past the limit", nestedBinary(maximumPropertyListDepth + 1, 2),
         false},
    };
    for (const Case& c : cases) {
        auto read = readPropertyList(c.bytes);
        EXPECT_EQ(read.hasValue(), c.readable) << c.name;
        // The second condition keeps error() from being asked of a result that holds a value.
        if (!c.readable && !read) {
            EXPECT_EQ(read.error().message, "The property list nests deeper than 512 levels.") << c.name;
        }
    }

    // Markup that only looks like nesting is not counted.
    std::string looksDeep = "<?xml version=\"1.0\"?>\n<!-- ";
    // 600 is above the limit of 512, so counting these tags would get the list refused.
    for (int level = 0; level < 600; ++level)
        looksDeep += "<array>";
    looksDeep += " --><plist version=\"1.0\"><array><string><![CDATA[";
    for (int level = 0; level < 600; ++level)
        looksDeep += "<dict>";
    looksDeep += "]]></string><array/><dict/></array></plist>";
    auto read = readPropertyList(bytesOf(looksDeep));
    ASSERT_TRUE(read) << read.error().message;
    ASSERT_TRUE(read->isArray());
    // The three are the text, the empty array and the empty dictionary.
    EXPECT_EQ(read->getIf<PlistValue::Array>()->size(), 3u);

    // A binary list that holds itself is refused too, whatever its parser would make of it.
    auto holdsItself = nestedBinary(2);
    // The root array is 0xA1 at byte 8, with its reference 0x0001 in bytes 9 and 10. Clearing byte
    // 10 turns that into reference 0, the root itself, so following it would never end.
    holdsItself[10] = 0; // the second array refers to the first
    EXPECT_FALSE(readPropertyList(holdsItself));
}

} // namespace propertylisttests
