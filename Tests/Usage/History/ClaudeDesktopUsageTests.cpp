/*
 * Exercises the reader of a plan usage history, first on JSON text handed straight to the parser
 * and then on files. A text whose top level has the wrong shape is refused as a whole, while a bad
 * entry inside a good list is merely dropped. The samples that remain come out in order of time
 * and narrowed to the account of the newest one. Reading from disk adds its own failures, which
 * callers can tell apart.
 */
#include "Foundation/FileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Usage/History/ClaudeDesktopUsage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace harbex;

namespace {

// A refused text is recorded as a failure and yields an empty list, so the caller's later checks
// still run without dereferencing an error.
std::vector<ClaudePlanSample> parsed(const std::string& text) {
    auto samples = ClaudeDesktopUsage::parse(text);
    EXPECT_TRUE(samples) << text;
    return samples.value_or(std::vector<ClaudePlanSample>{});
}

std::vector<double> times(const std::vector<ClaudePlanSample>& samples) {
    std::vector<double> result;
    for (const auto& sample : samples)
        result.push_back(sample.timestamp.secondsSince1970);
    return result;
}

} // namespace

TEST(ClaudeDesktopUsage, AcceptedFormAndLenientNumbers) {
    EXPECT_TRUE(parsed(R"({"samples": []})").empty());
    // An object with a list under "samples" is required: an object in the list's place, a bare
    // list, a missing key, broken JSON, an empty text and a bare string are refused, unlike the
    // empty list above.
    for (const char* text : {R"({"samples": {}})", "[]", R"({"other": []})", "{", "", R"("samples")"})
        EXPECT_FALSE(ClaudeDesktopUsage::parse(text)) << text;

    // Seconds, milliseconds and a string of seconds are the same instant.
    const auto same = parsed(R"({"samples": [
        {"t": 1750000000, "u": {"fh": 10}},
        {"t": 1750000000000, "u": {"fh": 10}},
        {"t": "1750000000", "u": {"fh": 10}}]})");
    EXPECT_EQ(times(same), (std::vector<double>{1750000000, 1750000000, 1750000000}));

    // One reason to skip for each entry: a time that is a boolean, zero, negative or a string with
    // a trailing space; then usage that is absent, empty, without a usable number or not an
    // object; and last, elements that are not objects.
    const auto skipped = parsed(R"({"samples": [
        {"t": true, "u": {"fh": 1}}, {"t": 0, "u": {"fh": 1}}, {"t": -5, "u": {"fh": 1}},
        {"t": "12 ", "u": {"fh": 1}}, {"t": 7}, {"t": 8, "u": {}}, {"t": 9, "u": {"fh": "x", "sd": null}},
        {"t": 10, "u": []}, "not an object", 11]})");
    EXPECT_TRUE(skipped.empty());

    // Too high a percentage is cut to 100, but a negative one counts as absent, not as 0. A
    // numeric string is read as a number, and false is no number, while a real 0 is kept. One
    // usable value is enough to keep the sample.
    const auto values = parsed(R"({"samples": [
        {"t": 1, "u": {"fh": 150, "sd": -1}},
        {"t": 2, "u": {"fh": "42.5", "sd": 100}},
        {"t": 3, "u": {"fh": false, "sd": 0}}]})");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], ClaudePlanSample(Date(1), 100.0, std::nullopt));
    EXPECT_EQ(values[1], ClaudePlanSample(Date(2), 42.5, 100.0));
    EXPECT_EQ(values[2], ClaudePlanSample(Date(3), std::nullopt, 0.0));
}

TEST(ClaudeDesktopUsage, SortsAndKeepsTheNewestOrganisation) {
    EXPECT_EQ(times(parsed(R"({"samples": [
        {"t": 3, "u": {"fh": 1}}, {"t": 1, "u": {"fh": 1}}, {"t": 2, "u": {"fh": 1}}]})")),
              (std::vector<double>{1, 2, 3}));

    // The newest sample, at 4, belongs to B, so A's at 1 goes. The one at 3 names no organisation
    // and stays.
    EXPECT_EQ(times(parsed(R"({"samples": [
        {"t": 1, "org": "A", "u": {"fh": 1}}, {"t": 2, "org": "B", "u": {"fh": 1}},
        {"t": 3, "u": {"fh": 1}}, {"t": 4, "org": "B", "u": {"fh": 1}}]})")),
              (std::vector<double>{2, 3, 4}));

    // A newest sample without an organisation keeps every account's samples.
    EXPECT_EQ(times(parsed(R"({"samples": [
        {"t": 1, "org": "A", "u": {"fh": 1}}, {"t": 2, "org": "B", "u": {"sd": 1}}, {"t": 3, "org": 5, "u": {"fh": 1}}]})")),
              (std::vector<double>{1, 2, 3}));

    // Equal times keep the file's order; the last of them decides the account.
    const auto ties = parsed(R"({"samples": [
        {"t": 5, "org": "A", "u": {"fh": 1}}, {"t": 5, "org": "B", "u": {"fh": 2}}]})");
    // B comes last among the equals, so A's sample is dropped and the value left is B's 2. An
    // unstable sort could pick A.
    ASSERT_EQ(ties.size(), 1u);
    EXPECT_EQ(ties[0].fiveHour, 2.0);
}

TEST(ClaudeDesktopUsage, ReadTellsMissingUnreadableAndForeignFilesApart) {
    harbex::testing::TemporaryHome home;
    const std::string path = home.path + "/plan-usage-history.json";
    EXPECT_EQ(ClaudeDesktopUsage::read(path).error(), ClaudeDesktopUsage::Failure::notFound());

    // Valid JSON of another shape, so the failure is about the content and not about access.
    ASSERT_TRUE(FileSystem::writeAtomically(path, "[1, 2]"));
    EXPECT_EQ(ClaudeDesktopUsage::read(path).error(), ClaudeDesktopUsage::Failure::unrecognized());

    ASSERT_TRUE(FileSystem::writeAtomically(path, R"({"samples": [{"t": 1750000000000, "u": {"sd": 12}}]})"));
    const auto samples = ClaudeDesktopUsage::read(path);
    ASSERT_TRUE(samples);
    EXPECT_EQ(*samples, (std::vector<ClaudePlanSample>{ClaudePlanSample(Date(1750000000), std::nullopt, 12.0)}));

    // A folder in the file's place exists but can't be read as a file.
    const std::string folder = home.path + "/folder.json";
    ASSERT_TRUE(FileSystem::createDirectories(folder));
    const auto unreadable = ClaudeDesktopUsage::read(folder);
    ASSERT_FALSE(unreadable);
    // Only the kind is compared; the message just has to say something.
    EXPECT_EQ(unreadable.error().kind, ClaudeDesktopUsage::Failure::Kind::unreadable);
    EXPECT_FALSE(unreadable.error().message.empty());
}
