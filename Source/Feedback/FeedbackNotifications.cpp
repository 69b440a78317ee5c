/*
 * Shows developer replies as notifications and turns a click back into a conversation. announce()
 * builds the notification from message and thread; the thread's id travels in userInfo, where
 * handleClick() finds it and passes it to openConversation through the main queue.
 */
#include "Feedback/FeedbackNotifications.h"

#include "Foundation/Graphemes.h"
#include "Foundation/MainQueue.h"

namespace harbex {

// Characters are user-perceived ones, so an emoji or an accented letter is never cut in two.
std::string FeedbackNotifications::bodyText(const std::string& body) {
    std::string flat = body;
    for (char& c : flat)
        if (c == '\n')
            c = ' ';
    if (Graphemes::count(flat) <= 160)
        return flat;
    // 157 characters plus the ellipsis make 158, so a text of 161 is shortened while one of 160 is
    // returned whole.
    return Graphemes::prefix(flat, 157) + "…";
}

LocalNotification FeedbackNotifications::notification(const FeedbackMessage& message, const FeedbackThread& thread) {
    LocalNotification notification;
    // announce() and clear() remove delivered notifications by this same identifier, so all three
    // must keep using one scheme.
    notification.identifier = identifier(thread);
    notification.title = "Developer replied to your feedback";
    notification.subtitle = thread.title();
    notification.body = bodyText(message.body);
    notification.threadIdentifier = identifier(thread);
    notification.userInfo = {{FeedbackSettings::feedbackThread.name, thread.id}};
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
    auto it = clicked.userInfo.find(FeedbackSettings::feedbackThread.name);
    if (it == clicked.userInfo.end())
        return;
    std::string threadId = it->second;
    // The callback and the id are copied into the task, so it doesn't depend on this object when
    // it runs.
    MainQueue::shared().post([open = openConversation, threadId] {
        if (open)
            open(threadId);
    });
}

} // namespace harbex
