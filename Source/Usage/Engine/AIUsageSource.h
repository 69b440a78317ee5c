#pragma once

namespace harbex {

// The data sources of the scan, as the usage database names them in
// `plan_samples` and `source_status`.
namespace AIUsageSource {
inline constexpr const char* claudeStatusLine = "claude-code.status-line";
inline constexpr const char* claudeTranscripts = "claude-code.transcripts";
inline constexpr const char* claudeDesktop = "claude-desktop.plan-usage";
inline constexpr const char* codex = "codex.sessions";
} // namespace AIUsageSource

} // namespace harbex
