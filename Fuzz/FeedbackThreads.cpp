// What the feedback reply service answers (the conversation list), the copy
// of it kept in the settings, and the identity record kept in the keychain.
// The first byte picks the reader; the rest is the answer or the stored bytes.
// Invariants: threads that read write a form that reads back to the same
// form; the window's sections hold every thread once; new replies are the
// developer's, above the marker; the polling interval is one of its two.

#include "Feedback/FeedbackRecords.h"
#include "FuzzSupport.h"

#include <algorithm>

using namespace harbex;
using namespace harbex::FeedbackConversationRules;

namespace {

void checkThreads(const std::vector<FeedbackThread>& threads) {
    const Json written = encode(threads);
    const auto back = decodeThreads(written);
    FUZZ_CHECK_MSG(back, written.dump());
    FUZZ_CHECK_MSG(encode(*back) == written, written.dump());

    const auto split = sections(threads);
    FUZZ_CHECK(split.open.size() + split.resolved.size() == threads.size());
    for (const auto& thread : split.resolved)
        FUZZ_CHECK(thread.status == FeedbackThreadStatus::resolved);

    const std::int64_t marker =
        threads.empty() || threads.front().messages.empty() ? 0 : threads.front().messages.front().id;
    for (const auto& reply : newReplies(threads, marker)) {
        FUZZ_CHECK(reply.message.from == FeedbackMessage::Sender::developer);
        FUZZ_CHECK(reply.message.id > marker);
    }
    const double interval = checkInterval(threads);
    FUZZ_CHECK(interval == 3600 || interval == 43200);
    for (const auto& thread : threads) {
        (void)thread.title();
        (void)thread.detail();
        FUZZ_CHECK(thread.unread(marker) >= 0);
        FUZZ_CHECK(thread.unread(marker) <= static_cast<int>(thread.replies().size()));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: // the service's answer
        if (const auto object = parseJsonObject(body))
            if (const auto list = object->find("threads"); list != object->end())
                if (const auto threads = decodeThreads(*list))
                    checkThreads(*threads);
        break;
    case 1: // the stored copy
        if (const auto json = parseJson(body))
            if (const auto threads = decodeThreads(*json))
                checkThreads(*threads);
        break;
    case 2:
        if (const auto identity = FeedbackIdentity::fromJson(body)) {
            const auto back = FeedbackIdentity::fromJson(identity->json().dump());
            FUZZ_CHECK(back && *back == *identity);
            (void)identity->isWellFormed();
        }
        break;
    }
    return 0;
}
