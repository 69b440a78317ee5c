#include "Feedback/FeedbackNotifications.h"

#include "Foundation/MainQueue.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>

namespace harbex {

namespace {

// Grapheme clusters, so an emoji or an accented letter is never cut in two.
std::string firstCharacters(const std::string& text, std::size_t limit, bool& cut) {
    cut = false;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status))
        return text;
    breaks->setText(unicode);
    std::size_t count = 0;
    int32_t end = breaks->first();
    int32_t limitEnd = -1;
    for (int32_t next = breaks->next(); next != icu::BreakIterator::DONE; next = breaks->next()) {
        ++count;
        if (count == limit)
            limitEnd = next;
        end = next;
    }
    (void)end;
    if (limitEnd < 0 || count <= limit)
        return text;
    cut = true;
    std::string prefix;
    unicode.tempSubString(0, limitEnd).toUTF8String(prefix);
    return prefix;
}

} // namespace

std::string FeedbackNotifications::bodyText(const std::string& body) {
    std::string flat = body;
    for (char& c : flat)
        if (c == '\n')
            c = ' ';
    bool longer = false;
    firstCharacters(flat, 160, longer);
    if (!longer)
        return flat;
    bool cut = false;
    return firstCharacters(flat, 157, cut) + "…";
}

LocalNotification FeedbackNotifications::notification(const FeedbackMessage& message, const FeedbackThread& thread) {
    LocalNotification notification;
    notification.identifier = identifier(thread);
    notification.title = "Developer replied to your feedback";
    notification.subtitle = thread.title();
    notification.body = bodyText(message.body);
    notification.threadIdentifier = identifier(thread);
    notification.userInfo = {{threadKey, thread.id}};
    return notification;
}

void FeedbackNotifications::announce(const FeedbackMessage& message, const FeedbackThread& thread) {
    // A newer reply replaces the older one of its conversation.
    center.removeDelivered({identifier(thread)});
    center.add(notification(message, thread));
}

void FeedbackNotifications::clear(const FeedbackThread& thread) { center.removeDelivered({identifier(thread)}); }

void FeedbackNotifications::requestPermission() {
    if (center.authorizationStatus() != PermissionStatus::notDetermined)
        return;
    center.requestAuthorization([](bool) {});
}

void FeedbackNotifications::handleClick(const LocalNotification& clicked) const {
    auto it = clicked.userInfo.find(threadKey);
    if (it == clicked.userInfo.end())
        return;
    std::string threadId = it->second;
    MainQueue::shared().post([open = openConversation, threadId] {
        if (open)
            open(threadId);
    });
}

} // namespace harbex
