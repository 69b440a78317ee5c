/*
 * Checks the rules of the feedback data without a window or a network: identities made from raw
 * bytes, the title and detail of a thread, the JSON form of conversations, their grouping and
 * check intervals, and text direction. Two builders supply messages and threads with fixed dates,
 * so an expectation depends on the fields its test sets. The cases call the rules directly and
 * share no changing state, so they can run in any order.
 */
#include "Feedback/FeedbackRecords.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

FeedbackMessage message(std::int64_t id, FeedbackMessage::Sender from, std::string body = "text") {
    return {id, from, std::move(body), Date(0)};
}

// Leaves subject and build unset, so a test that needs them sets them itself. The updated value
// matters only relative to other threads, as in the sorting test.
FeedbackThread thread(std::string id, std::vector<FeedbackMessage> messages,
                      FeedbackThreadStatus status = FeedbackThreadStatus::open, double updated = 0) {
    FeedbackThread t;
    t.id = std::move(id);
    t.kind = "bug";
    t.kindTitle = "Bug Report";
    t.status = status;
    t.updatedAt = Date(updated);
    t.messages = std::move(messages);
    return t;
}

constexpr auto user = FeedbackMessage::Sender::user;
constexpr auto developer = FeedbackMessage::Sender::developer;

} // namespace

TEST(FeedbackIdentityTest, FormsAndWellFormedness) {
    // 0xAB is "ab" in hex, two digits per byte, so 16 bytes give 32 characters. Three 0xFB bytes
    // split into the six-bit groups 62, 63, 47 and 59, which plain Base64 writes as "+/v7". 32
    // bytes are 256 bits and need 43 characters without padding.
    std::vector<std::uint8_t> sixteen(16, 0xAB), thirtyTwo(32, 0xFB);
    auto identity = FeedbackIdentity::fromBytes(sixteen, thirtyTwo);
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->installation.size(), 32u);
    EXPECT_EQ(identity->installation.substr(0, 4), "abab");
    EXPECT_EQ(identity->secret.size(), 43u);
    EXPECT_EQ(identity->secret.find_first_of("+/="), std::string::npos)
        << "0xFB bytes give '+' and '/' in plain Base64";
    EXPECT_TRUE(identity->isWellFormed());
    // A wrong length on either side gives no identity at all, not a padded or shortened one: 15
    // bytes are one too few, 33 one too many.
    EXPECT_FALSE(FeedbackIdentity::fromBytes(std::vector<std::uint8_t>(15), thirtyTwo));
    EXPECT_FALSE(FeedbackIdentity::fromBytes(sixteen, std::vector<std::uint8_t>(33)));

    const std::string goodSecret(43, 'A');
    // Each false row breaks one rule and keeps the other field valid. The rows ending in +, / and
    // = have the right 43 characters, so only the alphabet can reject them; the last row has the
    // same length with "-_" and passes.
    struct Case {
        std::string installation, secret;
        bool wellFormed;
    } cases[] = {
        {std::string(32, 'f'), goodSecret, true},
        {std::string(32, 'F'), goodSecret, false},
        {std::string(31, 'a'), goodSecret, false},
        {std::string(33, 'a'), goodSecret, false},
        {std::string(31, 'a') + "g", goodSecret, false},
        {std::string(32, 'a'), std::string(42, 'A') + "+", false},
        {std::string(32, 'a'), std::string(42, 'A') + "/", false},
        {std::string(32, 'a'), std::string(42, 'A') + "=", false},
        {std::string(32, 'a'), std::string(44, 'A'), false},
        {std::string(32, 'a'), std::string(41, 'A') + "-_", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ((FeedbackIdentity{c.installation, c.secret}.isWellFormed()), c.wellFormed)
            << c.installation << " " << c.secret;
}

TEST(FeedbackThreadTest, TitleDetailRepliesAndUnread) {
    // The replies are the developer's messages, 6 and 9. unread counts those above the given id:
    // above 6 only 9 is left, above 0 both are.
    auto t = thread("A", {message(5, user), message(6, developer), message(7, user), message(9, developer)});
    t.subject = "   ";
    EXPECT_EQ(t.title(), "Bug Report");
    t.subject = "  Crash  ";
    EXPECT_EQ(t.title(), "  Crash  ");
    t.subject = "\n";
    EXPECT_EQ(t.title(), "\n") << "only spaces and tabs count as blank";
    EXPECT_EQ(t.detail(), "Bug Report");
    // Zero is a build like any other; detail leaves the build out only when it is unset.
    t.build = 0;
    EXPECT_EQ(t.detail(), "Bug Report · Build 0");
    ASSERT_EQ(t.replies().size(), 2u);
    EXPECT_EQ(t.replies()[1].id, 9);
    EXPECT_EQ(t.unread(6), 1);
    EXPECT_EQ(t.unread(0), 2);
}

TEST(FeedbackRulesTest, DecodingDatesStatusesAndSenders) {
    // Holds things the decoder must tolerate: a null subject, an unknown status, the unknown key
    // extra, and dates with and without a fraction. The failing variants below are edits of this
    // text, so each differs from it in one place.
    const char* document = R"([{"id":"A","kind":"bug","kindTitle":"Bug Report","subject":null,"build":412,
        "status":"archived","createdAt":"2026-03-01T12:30:05Z","updatedAt":"2026-03-01T12:30:05.250Z","extra":1,
        "messages":[{"id":1,"from":"user","body":"hi","at":"2026-03-01T12:30:05Z"}]}])";
    auto threads = FeedbackConversationRules::decodeThreads(parseJson(document).value());
    ASSERT_TRUE(threads) << threads.error().message;
    EXPECT_EQ(threads.value()[0].status, FeedbackThreadStatus::open) << "an unknown status reads as open";
    EXPECT_EQ(threads.value()[0].build, 412);
    EXPECT_FALSE(threads.value()[0].subject);
    EXPECT_NEAR(threads.value()[0].updatedAt - threads.value()[0].createdAt, 0.25, 1e-6);

    auto bare = FeedbackConversationRules::decodeDate(Json("2026-03-01"));
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().message, "Not a date: 2026-03-01");

    std::string bot = document;
    bot.replace(bot.find("\"user\""), 6, "\"bot\"");
    EXPECT_FALSE(FeedbackConversationRules::decodeThreads(parseJson(bot).value()))
        << "an unknown sender fails the document";
    std::string missing = document;
    // The 25 characters are the key, its value and the comma after it, so what remains is valid
    // JSON and the failure comes from the absent field.
    missing.replace(missing.find("\"kindTitle\":\"Bug Report\","), 25, "");
    EXPECT_FALSE(FeedbackConversationRules::decodeThreads(parseJson(missing).value()));

    // The local copy reads back equal, with second-precision dates and no nulls.
    auto encoded = compactText(FeedbackConversationRules::encode(threads.value()));
    EXPECT_EQ(encoded.find("null"), std::string::npos);
    EXPECT_NE(encoded.find("\"updatedAt\":\"2026-03-01T12:30:05Z\""), std::string::npos);
    auto again = FeedbackConversationRules::decodeThreads(parseJson(encoded).value());
    ASSERT_TRUE(again);
    // Only the messages are compared, because updatedAt lost its quarter second in the encoding,
    // while the message's date had no fraction to lose.
    EXPECT_EQ(again.value()[0].messages, threads.value()[0].messages);
}

TEST(FeedbackRulesTest, SectionsIntervalsAndNewReplies) {
    // A waiting thread belongs to the open section, and the later update comes first: C at 30,
    // then A at 10. B has the same date as C but is resolved.
    auto a = thread("A", {message(9, developer), message(12, developer)}, FeedbackThreadStatus::open, 10);
    auto b = thread("B", {message(10, developer)}, FeedbackThreadStatus::resolved, 30);
    auto c = thread("C", {}, FeedbackThreadStatus::waiting, 30);
    auto sections = FeedbackConversationRules::sections({a, b, c});
    ASSERT_EQ(sections.open.size(), 2u);
    EXPECT_EQ(sections.open[0].id, "C");
    EXPECT_EQ(sections.resolved.at(0).id, "B");

    EXPECT_EQ(FeedbackConversationRules::checkInterval({}), 43200);
    // One waiting thread is enough for the shorter interval; resolved threads alone count like no
    // threads.
    EXPECT_EQ(FeedbackConversationRules::checkInterval({b, c}), 3600);
    EXPECT_EQ(FeedbackConversationRules::checkInterval({b, b}), 43200);

    // Replies of all threads are merged in the order of their message ids, not thread by thread,
    // and the resolved B still contributes.
    auto pairs = FeedbackConversationRules::newReplies({a, b}, 8);
    std::vector<std::pair<std::string, std::int64_t>> got;
    for (const auto& pair : pairs)
        got.emplace_back(pair.thread.id, pair.message.id);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::int64_t>>{{"A", 9}, {"B", 10}, {"A", 12}}));
}

TEST(FeedbackTextDirectionTest, TheFirstLetterDecides) {
    // Digits, spaces and punctuation are passed over until a letter turns up, so "12, (" before
    // Arabic still reads right to left. Text without a letter counts as left to right.
    struct Case {
        const char* text;
        bool rightToLeft;
    } cases[] = {
        {"שלום עולם", true}, {"مرحبا بالعالم", true}, {"12, (مرحبا)", true}, {"Hello world", false},
        {"", false},         {"12345", false},        {"Word مرحبا", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedbackTextDirection::isRightToLeft(c.text), c.rightToLeft) << c.text;
}
