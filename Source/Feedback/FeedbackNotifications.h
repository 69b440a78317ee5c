#pragma once

#include "Feedback/FeedbackRecords.h"
#include "Feedback/FeedbackSettings.h"
#include "Platform/UserNotifications.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// Announces the developer's replies as local notifications, one per
// conversation (a newer reply replaces the older one), and routes clicks.
class FeedbackNotifications {
public:
    explicit FeedbackNotifications(UserNotifications& center = UserNotifications::shared()) : center(center) {}

    static std::string identifier(const FeedbackThread& thread) { return "feedback-" + thread.id; }
    // Line feeds become spaces; beyond 160 characters, the first 157 and "…".
    static std::string bodyText(const std::string& body);
    static LocalNotification notification(const FeedbackMessage& message, const FeedbackThread& thread);

    void announce(const FeedbackMessage& message, const FeedbackThread& thread);
    void clear(const FeedbackThread& thread);
    // Asks for alerts and sounds only while the user hasn't decided.
    void requestPermission();

    // A click on any notification of the application: reply notifications
    // open their conversation; every other notification only completes.
    void handleClick(const LocalNotification& clicked) const;
    std::function<void(const std::string& threadId)> openConversation;

    UserNotifications& notificationCenter() { return center; }

private:
    UserNotifications& center;
};

} // namespace harbex
