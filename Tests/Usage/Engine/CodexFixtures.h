/*
 * Builds single lines of a Codex session log as text, each ending in a line feed, so that a test
 * can join them into a whole file. Arguments are put into the JSON as they are, without escaping,
 * so they must not hold quotes, backslashes or line feeds.
 */
#pragma once

#include <string>

// Lines of a Codex CLI session log, as the CLI writes them.
namespace codexfixture {

inline const char* sessionID = "0199a213-81c0-7800-8aa1-bbab2a035a53";

inline std::string sessionMeta() {
    // The std::string is needed: a literal and the sessionID pointer can't be joined with + on
    // their own.
    return std::string(R"({"timestamp":"2026-03-03T09:00:00.000Z","type":"session_meta","payload":{"id":")") +
           sessionID +
           R"(","cwd":"/Users/u/src","originator":"codex_cli_rs","cli_version":"0.46.0"}})"
           "\n";
}

// Sets the model for the token counts that follow it in the file.
inline std::string turnContext(const std::string& model) {
    return R"({"timestamp":"2026-03-03T09:00:01.000Z","type":"turn_context","payload":{"cwd":"/Users/u/src","model":")" +
           model +
           R"(","effort":"medium"}})"
           "\n";
}

inline std::string message(const std::string& text) {
    return R"({"timestamp":"2026-03-03T09:00:02.000Z","type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":")" +
           text +
           R"("}]}})"
           "\n";
}

// One token-count event: `input` and `output` of the last request, `total` the session's running total.
inline std::string tokenCount(const std::string& time, int input, int cached, int output, int reasoning, int total) {
    // Cached tokens are part of the input and reasoning tokens part of the output, so neither is
    // added to the sum: 1000 input and 50 output give 1050.
    const std::string last = R"({"input_tokens":)" + std::to_string(input) + R"(,"cached_input_tokens":)" +
                             std::to_string(cached) + R"(,"output_tokens":)" + std::to_string(output) +
                             R"(,"reasoning_output_tokens":)" + std::to_string(reasoning) + R"(,"total_tokens":)" +
                             std::to_string(input + output) + "}";
    // The running total comes from the caller, who can repeat it to imitate an event sent twice.
    return R"({"timestamp":")" + time +
           R"(","type":"event_msg","payload":{"type":"token_count","info":{"total_token_usage":{"total_tokens":)" +
           std::to_string(total) + R"(},"last_token_usage":)" + last +
           R"(,"model_context_window":272000},"rate_limits":{"primary":{"used_percent":3.0}}}})"
           "\n";
}

// An event of the right type with no counts in it, which a reader must pass over.
inline std::string emptyTokenCount() {
    return R"({"timestamp":"2026-03-03T09:00:00.500Z","type":"event_msg","payload":{"type":"token_count","info":null,"rate_limits":{}}})"
           "\n";
}

} // namespace codexfixture
