/*
 * Checks how rate limits are taken from Codex session logs, first from a single line and then from
 * a folder of sessions. fromLine turns one token-count event into up to two windows with their
 * length, use and reset time. newest has to choose among files and lines, so its test lays out an
 * older session, one with several events and a newer one without limits.
 */
#include "Foundation/FileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Usage/Engine/CodexSessionLimits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

using namespace harbex;

namespace {

// A token-count event as the Codex CLI writes it, with its limits.
std::string event(const std::string& time, const std::string& limits) {
    // The limits go in as raw JSON, so a caller can pass any shape of them.
    return R"({"timestamp":")" + time +
           R"(","type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":10}},)"
           R"("rate_limits":)" +
           limits + "}}\n";
}

// Sets access and modification time back, in whole seconds, so the order of the files by age
// doesn't depend on how fast the test writes them.
void age(const std::string& path, double secondsAgo) {
    const double at = Date::systemNow().secondsSince1970 - secondsAgo;
    const struct utimbuf times { time_t(at), time_t(at) };
    ::utime(path.c_str(), &times);
}

} // namespace

TEST(CodexSessionLimits, ALineGivesBothWindowsInEitherResetForm) {
    // The first window gives its reset as seconds from the event and the second as a fixed time.
    const auto found = CodexSessionLimits::fromLine(
        event("2026-12-21T13:00:00.000Z",
              R"({"primary":{"used_percent":12.5,"window_minutes":300,"resets_in_seconds":3600},)"
              R"("secondary":{"used_percent":40,"window_minutes":10080,"resets_at":1798200000}})"));
    ASSERT_TRUE(found);
    const Date at(1797858000.0); // 2026-12-21 13:00 UTC
    EXPECT_EQ(found->observedAt, at);
    ASSERT_TRUE(found->primary);
    EXPECT_EQ(found->primary->usedPercent, 12.5);
    // Minutes become seconds: 300 × 60 = 18000, and 10080 × 60 = 604800 for the other window.
    EXPECT_EQ(found->primary->seconds, std::optional<double>(18000));
    // Counted from the event's own time and not from the present: 13:00 plus 3600 seconds is
    // 14:00.
    EXPECT_EQ(found->primary->resetsAt, std::optional<Date>(at + 3600));
    ASSERT_TRUE(found->secondary);
    EXPECT_EQ(found->secondary->resetsAt, std::optional<Date>(Date(1798200000.0)));
    EXPECT_EQ(found->secondary->seconds, std::optional<double>(604800));

    // Lines that give no limits: another type of event, null limits, a window without any values,
    // and text that mentions rate_limits but isn't JSON.
    for (
        const char* other :
        {R"({"type":"turn_context","payload":{"model":"gpt-5"}})",
         R"({"timestamp":"2026-12-21T13:00:00Z","type":"event_msg","payload":{"type":"token_count","rate_limits":null}})",
         R"({"timestamp":"2026-12-21T13:00:00Z","type":"event_msg","payload":{"type":"token_count","rate_limits":{"primary":{}}}})",
         "not json \"rate_limits\""})
        EXPECT_FALSE(CodexSessionLimits::fromLine(other)) << other;
}

// The newest session's last limits win; a file cut in the middle of a line, a
// newer session without limits and older sessions are passed over.
TEST(CodexSessionLimits, TheNewestSessionsLastLimitsAreFound) {
    harbex::testing::TemporaryFolder folder;
    const std::string sessions = folder.path + "/sessions";
    // The sessions folder doesn't exist yet, which gives no result rather than an error.
    EXPECT_FALSE(CodexSessionLimits::newest(sessions));
    const std::string day = sessions + "/2026/12/21";
    ASSERT_TRUE(FileSystem::createDirectories(day));
    const std::string limits = R"({"primary":{"used_percent":%P,"window_minutes":300,"resets_in_seconds":60}})";
    // Fills the percentage into a fresh copy of the template, so each call still finds the
    // placeholder.
    auto with = [&](const std::string& percent) {
        std::string text = limits;
        text.replace(text.find("%P"), 2, percent);
        return text;
    };
    const std::string old = day + "/rollout-a.jsonl";
    // Its 90 percent would show up if an older session were chosen.
    ASSERT_TRUE(FileSystem::writeAtomically(old, event("2026-12-21T09:00:00Z", with("90"))));
    age(old, 3600);
    const std::string recent = day + "/rollout-b.jsonl";
    // Two events with limits, then a message without any and a line that breaks off. Reading from
    // the end has to pass the last two, and reading from the start must not stop at 20.
    ASSERT_TRUE(FileSystem::writeAtomically(recent, event("2026-12-21T12:00:00Z", with("20")) +
                                                        event("2026-12-21T12:30:00Z", with("25")) +
                                                        R"({"type":"event_msg","payload":{"type":"agent_message"}})"
                                                        "\n{\"timestamp\":\"2026-12-21T12:40"));
    age(recent, 60);
    const std::string empty = day + "/rollout-c.jsonl";
    // Written last and not set back in time, so it is the newest file, but it has no limits and
    // the search must go on to the one before.
    ASSERT_TRUE(FileSystem::writeAtomically(empty, R"({"type":"turn_context","payload":{"model":"gpt-5"}})"
                                                   "\n"));
    const auto found = CodexSessionLimits::newest(sessions);
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->primary);
    EXPECT_EQ(found->primary->usedPercent, 25);
}
