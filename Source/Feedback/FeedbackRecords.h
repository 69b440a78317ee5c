#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Foundation/Json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harbex {

// The installation's anonymous identity on the reply channel: a random id and
// a random secret the application makes for itself. The secret is a bearer
// credential: it never reaches a log, a diagnostic or the screen.
struct FeedbackIdentity {
    std::string installation; // 32 lower-case hexadecimal digits
    std::string secret;       // 43 URL-safe Base64 characters, no padding

    // None unless exactly 16 and 32 bytes are given.
    static std::optional<FeedbackIdentity> fromBytes(const std::vector<std::uint8_t>& installationBytes,
                                                     const std::vector<std::uint8_t>& secretBytes);
    bool isWellFormed() const;

    Json json() const;
    static std::optional<FeedbackIdentity> fromJson(std::string_view text);

    bool operator==(const FeedbackIdentity&) const = default;
};

enum class FeedbackThreadStatus { open, replied, waiting, resolved };

std::string_view rawValue(FeedbackThreadStatus status);
// Any unknown value reads as open.
FeedbackThreadStatus feedbackThreadStatus(std::string_view raw);

struct FeedbackMessage {
    enum class Sender { user, developer };

    std::int64_t id = 0;
    Sender from = Sender::user;
    std::string body;
    Date at;

    bool operator==(const FeedbackMessage&) const = default;
};

struct FeedbackThread {
    std::string id;
    std::string kind;
    std::string kindTitle;
    std::optional<std::string> subject;
    std::optional<std::string> version;
    std::optional<std::int64_t> build;
    FeedbackThreadStatus status = FeedbackThreadStatus::open;
    Date createdAt;
    Date updatedAt;
    std::vector<FeedbackMessage> messages;

    // The subject unless it is empty once spaces and tabs are trimmed; else the kind's title.
    std::string title() const;
    // "Bug Report · Build 412", or the kind's title without a build.
    std::string detail() const;
    // The developer's messages, in order.
    std::vector<FeedbackMessage> replies() const;
    int unread(std::int64_t seenThrough) const;

    bool operator==(const FeedbackThread&) const = default;
};

// The rules every part of the reply channel applies to its records.
namespace FeedbackConversationRules {

// Dates with or without fractional seconds; anything else fails the document
// with "Not a date: <text>".
Expected<Date> decodeDate(const Json& value);

Expected<FeedbackMessage> decodeMessage(const Json& value);
Expected<FeedbackThread> decodeThread(const Json& value);
Expected<std::vector<FeedbackThread>> decodeThreads(const Json& array);
// Second-precision dates in UTC with "Z"; absent optionals are left out.
Json encode(const FeedbackThread& thread);
Json encode(const std::vector<FeedbackThread>& threads);

struct Sections {
    std::vector<FeedbackThread> open;
    std::vector<FeedbackThread> resolved;
};
// Newest change first (stable), split into open and resolved.
Sections sections(const std::vector<FeedbackThread>& threads);

struct NewReply {
    FeedbackThread thread;
    FeedbackMessage message;
};
// Developer replies above the marker, by reply id (stable).
std::vector<NewReply> newReplies(const std::vector<FeedbackThread>& threads, std::int64_t notifiedThrough);

// 3600 s while any conversation is open, else 43200 s.
double checkInterval(const std::vector<FeedbackThread>& threads);

} // namespace FeedbackConversationRules

namespace FeedbackTextDirection {
// The first alphabetic character decides: right to left when it is in a
// Hebrew, Arabic, Syriac, Thaana, N'Ko, Samaritan, Mandaic or presentation-forms block.
bool isRightToLeft(std::string_view text);
} // namespace FeedbackTextDirection

} // namespace harbex
