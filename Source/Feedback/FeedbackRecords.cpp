/*
 * Turns the reply channel's conversations from JSON into typed records and back, and derives from
 * them what the rest of the program needs: sections, new replies, unread counts and the wait
 * between checks. Decoding runs down from decodeThreads through decodeThread to decodeMessage, and
 * the first error met ends it, so a caller gets a whole result or an error. Encoding leaves out
 * absent optionals, which decoding accepts. Message ids carry the order: unread and newReplies
 * compare them with a marker the caller passes in. Nothing here keeps state between calls.
 */
#include "Feedback/FeedbackRecords.h"

#include "Foundation/Base64.h"

#include <algorithm>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace harbex {

namespace {

bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isUrlSafeBase64(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The detail is set into a sentence and the full stop is added here, so `what` must be a clause
// without one.
Error decodingError(const std::string& what) { return makeError("The conversation data is damaged: " + what + "."); }

// A JSON null is the wrong type here and fails like a missing key; optionalString takes it as
// absent.
Expected<std::string> requiredString(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return decodingError(std::string("\"") + key + "\" is missing or not a string");
    return it->get<std::string>();
}

// The result has two layers: the outer one carries an error, the inner one says whether there is a
// value. A missing key and a null both give an empty inner optional, while a number or a list is
// an error and is not quietly dropped.
Expected<std::optional<std::string>> optionalString(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::optional<std::string>();
    if (!it->is_string())
        return decodingError(std::string("\"") + key + "\" is not a string");
    return std::optional<std::string>(it->get<std::string>());
}

Expected<std::int64_t> integerValue(const Json& value, const char* key) {
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX))
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    return decodingError(std::string("\"") + key + "\" is not a whole number");
}

// Tests for the key alone; a null or a number goes on to decodeDate, which refuses it because it
// is not a string.
Expected<Date> requiredDate(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end())
        return decodingError(std::string("\"") + key + "\" is missing");
    return FeedbackConversationRules::decodeDate(*it);
}

} // namespace

// MARK: Identity

std::optional<FeedbackIdentity> FeedbackIdentity::fromBytes(const std::vector<std::uint8_t>& installationBytes,
                                                            const std::vector<std::uint8_t>& secretBytes) {
    // These sizes give the lengths isWellFormed asks for: 16 bytes make 32 digits, and 32 bytes
    // make 44 Base64 characters, the last of them padding, which leaves 43.
    if (installationBytes.size() != 16 || secretBytes.size() != 32)
        return std::nullopt;
    static constexpr char digits[] = "0123456789abcdef";
    FeedbackIdentity identity;
    // The high half comes first, and a leading zero is kept: 0x3f gives "3f" and 0x05 gives "05".
    for (auto byte : installationBytes) {
        identity.installation += digits[byte >> 4];
        identity.installation += digits[byte & 0x0f];
    }
    // Moves from the standard Base64 alphabet to the URL-safe one and drops the padding;
    // isUrlSafeBase64 accepts none of "+", "/" and "=".
    for (char c : Base64::encode(secretBytes)) {
        if (c == '+')
            identity.secret += '-';
        else if (c == '/')
            identity.secret += '_';
        else if (c != '=')
            identity.secret += c;
    }
    return identity;
}

// The test of form that fromJson leaves out. Upper-case hexadecimal digits fail it, as fromBytes
// writes lower-case ones.
bool FeedbackIdentity::isWellFormed() const {
    return installation.size() == 32 && std::all_of(installation.begin(), installation.end(), isLowerHex) &&
           secret.size() == 43 && std::all_of(secret.begin(), secret.end(), isUrlSafeBase64);
}

// The object holds the secret in plain text, so the rule against logging covers it too. The key
// names must stay the ones fromJson reads.
Json FeedbackIdentity::json() const { return Json{{"installation", installation}, {"secret", secret}}; }

// Bad JSON, a missing key and a value that is not a string all give none, without saying which.
// The strings are not checked further: an empty one passes here and fails isWellFormed.
std::optional<FeedbackIdentity> FeedbackIdentity::fromJson(std::string_view text) {
    auto object = parseJsonObject(text);
    if (!object)
        return std::nullopt;
    auto installation = requiredString(*object, "installation");
    auto secret = requiredString(*object, "secret");
    if (!installation || !secret)
        return std::nullopt;
    return FeedbackIdentity{installation.value(), secret.value()};
}

// MARK: Status

std::string_view rawValue(FeedbackThreadStatus status) {
    // encode writes these words and feedbackThreadStatus reads them back. Change a word in both
    // places, or a saved resolved conversation comes back as open.
    switch (status) {
    case FeedbackThreadStatus::open: return "open";
    case FeedbackThreadStatus::replied: return "replied";
    case FeedbackThreadStatus::waiting: return "waiting";
    case FeedbackThreadStatus::resolved: return "resolved";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "open";
}

FeedbackThreadStatus feedbackThreadStatus(std::string_view raw) {
    // "open" has no test of its own and takes the last return together with unknown words. An
    // unknown word is not kept: encode writes that thread back as "open".
    if (raw == "replied")
        return FeedbackThreadStatus::replied;
    if (raw == "waiting")
        return FeedbackThreadStatus::waiting;
    if (raw == "resolved")
        return FeedbackThreadStatus::resolved;
    return FeedbackThreadStatus::open;
}

// MARK: Thread

std::string FeedbackThread::title() const {
    // Only spaces and tabs make a subject blank.
    if (subject && subject->find_first_not_of(" \t") != std::string::npos)
        return *subject;
    // Reached with no subject as well as with a blank one. A subject that is returned above keeps
    // its outer spaces.
    return kindTitle;
}

std::string FeedbackThread::detail() const {
    if (!build)
        return kindTitle;
    return kindTitle + " · Build " + std::to_string(*build);
}

std::vector<FeedbackMessage> FeedbackThread::replies() const {
    std::vector<FeedbackMessage> result;
    for (const auto& message : messages)
        if (message.from == FeedbackMessage::Sender::developer)
            result.push_back(message);
    return result;
}

// The marker itself counts as seen: with developer messages 3, 5 and 8 and seenThrough 5, the
// result is 1. The user's own messages do not count, whatever their ids.
int FeedbackThread::unread(std::int64_t seenThrough) const {
    int count = 0;
    for (const auto& message : messages)
        if (message.from == FeedbackMessage::Sender::developer && message.id > seenThrough)
            ++count;
    return count;
}

// MARK: Rules

namespace FeedbackConversationRules {

Expected<Date> decodeDate(const Json& value) {
    if (!value.is_string())
        return decodingError("a date is not a string");
    const auto text = value.get<std::string>();
    // Only the internet form with "Z" or an offset; a bare day is not a date.
    if (text.find('T') != std::string::npos)
        if (auto date = parseISO8601(text))
            return *date;
    return makeError("Not a date: " + text);
}

// Fields are tested in a fixed order and the first bad one is reported. An unknown sender is an
// error, unlike an unknown status, which decodeThread reads as open.
Expected<FeedbackMessage> decodeMessage(const Json& value) {
    if (!value.is_object())
        return decodingError("a message is not an object");
    FeedbackMessage message;
    auto id = value.find("id");
    if (id == value.end())
        return decodingError("a message has no \"id\"");
    auto number = integerValue(*id, "id");
    if (!number)
        return number.error();
    message.id = number.value();
    auto from = requiredString(value, "from");
    if (!from)
        return from.error();
    if (from.value() == "user")
        message.from = FeedbackMessage::Sender::user;
    else if (from.value() == "developer")
        message.from = FeedbackMessage::Sender::developer;
    else
        return decodingError("unknown sender \"" + from.value() + "\"");
    auto body = requiredString(value, "body");
    if (!body)
        return body.error();
    message.body = body.value();
    auto at = requiredDate(value, "at");
    if (!at)
        return at.error();
    message.at = at.value();
    return message;
}

Expected<FeedbackThread> decodeThread(const Json& value) {
    if (!value.is_object())
        return decodingError("a conversation is not an object");
    FeedbackThread thread;
    // The strings are read first and judged afterwards, before any value() is taken. The loop
    // handles the four that share a type; the two optional ones have another type, so they are
    // tested on their own.
    auto id = requiredString(value, "id");
    auto kind = requiredString(value, "kind");
    auto kindTitle = requiredString(value, "kindTitle");
    auto subject = optionalString(value, "subject");
    auto version = optionalString(value, "version");
    auto status = requiredString(value, "status");
    for (const auto* part : {&id, &kind, &kindTitle, &status})
        if (!*part)
            return part->error();
    if (!subject)
        return subject.error();
    if (!version)
        return version.error();
    thread.id = id.value();
    thread.kind = kind.value();
    thread.kindTitle = kindTitle.value();
    thread.subject = subject.value();
    thread.version = version.value();
    thread.status = feedbackThreadStatus(status.value());
    // A null build counts as absent, as it does in optionalString; a value integerValue refuses
    // fails the whole thread.
    if (auto build = value.find("build"); build != value.end() && !build->is_null()) {
        auto number = integerValue(*build, "build");
        if (!number)
            return number.error();
        thread.build = number.value();
    }
    auto created = requiredDate(value, "createdAt");
    if (!created)
        return created.error();
    thread.createdAt = created.value();
    auto updated = requiredDate(value, "updatedAt");
    if (!updated)
        return updated.error();
    thread.updatedAt = updated.value();
    // An empty list is accepted but a missing one is not, which is why encode writes "messages"
    // even when there are none.
    auto messages = value.find("messages");
    if (messages == value.end() || !messages->is_array())
        return decodingError("\"messages\" is missing or not a list");
    for (const auto& item : *messages) {
        auto message = decodeMessage(item);
        if (!message)
            return message.error();
        thread.messages.push_back(std::move(message.value()));
    }
    return thread;
}

// One bad conversation fails the list, so a caller cannot take a partial list for the full one.
Expected<std::vector<FeedbackThread>> decodeThreads(const Json& array) {
    if (!array.is_array())
        return decodingError("the conversations are not a list");
    std::vector<FeedbackThread> threads;
    for (const auto& item : array) {
        auto thread = decodeThread(item);
        if (!thread)
            return thread.error();
        threads.push_back(std::move(thread.value()));
    }
    return threads;
}

// The keys must stay the ones decodeThread reads. Dates lose their fractions of a second here, so
// a thread that had them does not compare equal after a trip through JSON.
Json encode(const FeedbackThread& thread) {
    Json object = Json::object();
    object["id"] = thread.id;
    object["kind"] = thread.kind;
    object["kindTitle"] = thread.kindTitle;
    if (thread.subject)
        object["subject"] = *thread.subject;
    if (thread.version)
        object["version"] = *thread.version;
    if (thread.build)
        object["build"] = *thread.build;
    object["status"] = std::string(rawValue(thread.status));
    object["createdAt"] = formatISO8601(thread.createdAt);
    object["updatedAt"] = formatISO8601(thread.updatedAt);
    Json messages = Json::array();
    for (const auto& message : thread.messages)
        messages.push_back(Json{{"id", message.id},
                                {"from", message.from == FeedbackMessage::Sender::user ? "user" : "developer"},
                                {"body", message.body},
                                {"at", formatISO8601(message.at)}});
    object["messages"] = std::move(messages);
    return object;
}

Json encode(const std::vector<FeedbackThread>& threads) {
    Json array = Json::array();
    for (const auto& thread : threads)
        array.push_back(encode(thread));
    return array;
}

Sections sections(const std::vector<FeedbackThread>& threads) {
    // Sorting a copy leaves the caller's list in its own order and lets the threads be moved out
    // below.
    auto sorted = threads;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const FeedbackThread& a, const FeedbackThread& b) { return a.updatedAt > b.updatedAt; });
    Sections result;
    // Walking in sorted order keeps both lists newest first. Replied and waiting threads go under
    // open; resolved ones alone are set apart.
    for (auto& thread : sorted)
        (thread.status == FeedbackThreadStatus::resolved ? result.resolved : result.open).push_back(std::move(thread));
    return result;
}

std::vector<NewReply> newReplies(const std::vector<FeedbackThread>& threads, std::int64_t notifiedThrough) {
    // Each pair holds its own copy of the thread and the reply, so it stays valid when the
    // caller's list changes.
    std::vector<NewReply> pairs;
    for (const auto& thread : threads)
        for (const auto& reply : thread.replies())
            if (reply.id > notifiedThrough)
                pairs.push_back({thread, reply});
    // Threads are walked one after another, so ids can come out of order. With notifiedThrough 4,
    // replies 3 and 9 in one thread and 6 in the next are gathered as 9, 6 and sorted to 6, 9; the
    // last pair then has the highest id.
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const NewReply& a, const NewReply& b) { return a.message.id < b.message.id; });
    return pairs;
}

double checkInterval(const std::vector<FeedbackThread>& threads) {
    // any_of is false for an empty list, so having no conversations gives the twelve-hour wait and
    // not the hourly one. Replied and waiting threads count as open.
    bool anyOpen = std::any_of(threads.begin(), threads.end(),
                               [](const FeedbackThread& t) { return t.status != FeedbackThreadStatus::resolved; });
    return anyOpen ? 3600 : 43200;
}

} // namespace FeedbackConversationRules

namespace FeedbackTextDirection {

bool isRightToLeft(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    // U8_NEXT moves offset forward even over a malformed sequence, for which it gives a negative
    // scalar, so the loop always ends.
    while (offset < length) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, offset, length, scalar);
        // Digits, spaces, punctuation and malformed bytes decide nothing: in "12. " followed by a
        // Hebrew word, the first Hebrew letter settles it.
        if (scalar < 0 || !u_isUAlphabetic(scalar))
            continue;
        return (scalar >= 0x0590 && scalar <= 0x08FF) || (scalar >= 0xFB1D && scalar <= 0xFDFF) ||
               (scalar >= 0xFE70 && scalar <= 0xFEFF);
    }
    // Empty text, and text without a letter such as "42!", counts as left to right.
    return false;
}

} // namespace FeedbackTextDirection

} // namespace harbex
