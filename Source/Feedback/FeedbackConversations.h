#pragma once

#include "Feedback/FeedbackNotifications.h"
#include "Feedback/FeedbackRecords.h"
#include "Feedback/FeedbackSettings.h"
#include "Foundation/Http/HttpClient.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/Published.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Keychain.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// A failed reply; its message is a sentence for the user.
struct FeedbackError {
    std::string message;
    bool operator==(const FeedbackError&) const = default;
};

// The one store of the anonymous reply channel: once the user has sent
// feedback the developer can answer, it polls the feedback service for this
// installation's conversations, keeps a local copy, tracks seen and announced
// replies, sends the user's replies, and closes the channel before a reset.
// Main thread only; network waits run off it and resume on it.
class FeedbackConversations {
public:
    struct Environment {
        std::shared_ptr<UserDefaults> defaults;
        HttpClient* http = nullptr;
        std::function<std::optional<std::string>()> site;
        Keychain keychain = Keychain::user();
        FeedbackNotifications* notifications = nullptr;
        NotificationCenter* workspaceNotifications = nullptr; // the did-wake notification
        std::function<std::string()> appHeader;               // "X-Harbex-App"

        // The application's defaults, HTTP client, feed-derived site, keychain and notification center.
        static Environment standard();
    };

    static FeedbackConversations& shared();
    // Tests install their own store as the shared one; none restores the application's.
    static void setShared(std::unique_ptr<FeedbackConversations> store);

    explicit FeedbackConversations(Environment environment);
    ~FeedbackConversations();
    FeedbackConversations(const FeedbackConversations&) = delete;
    FeedbackConversations& operator=(const FeedbackConversations&) = delete;

    Published<std::vector<FeedbackThread>> threads;
    Published<bool> isChecking{false};
    Published<std::optional<std::string>> problem;
    Published<std::map<std::string, std::int64_t>> seen;
    // The conversation the conversations window shows, whose replies count as seen.
    std::optional<std::string> visibleThread;

    // Installs the notification click handling and, while the channel is on, starts polling.
    void start();
    // One check against the service; `done` runs on the main thread when it ends.
    void refresh(std::function<void()> done = {});
    void send(const std::string& text, const FeedbackThread& thread,
              std::function<void(std::optional<FeedbackError>)> done);
    void didStartConversation();
    void markSeen(const FeedbackThread& thread);
    int unread(const FeedbackThread& thread) const;
    int unreadCount() const;
    std::optional<FeedbackThread> thread(const std::string& id) const;
    // Tells the service to close the channel (4 s at most), deletes the
    // identity, then runs `then` on the main thread.
    void forget(std::function<void()> then);

    // The identity headers every request of the channel carries.
    static void authorize(HttpRequest& request, const FeedbackIdentity& identity, const std::string& appHeader);
    std::string appHeader() const { return environment.appHeader ? environment.appHeader() : " (Build 0)"; }
    const Environment& services() const { return environment; }

    // The pending check, for the status menu and tests.
    bool hasPendingCheck() const { return timer.isPending(); }
    std::optional<Date> pendingCheckDate() const { return timer.isPending() ? pendingDue : std::nullopt; }
    double pendingCheckTolerance() const { return pendingTolerance; }

private:
    bool isActive() const;
    void scheduleCheck(double minimumDelay);
    void update(std::vector<FeedbackThread> received);
    void finishCheck(std::optional<std::string> problemText);
    HttpRequest request(const std::string& path, const FeedbackIdentity& identity, std::optional<std::string> body,
                        double timeout, bool& hasSite) const;

    Environment environment;
    TaskHandle timer;
    std::optional<Date> pendingDue;
    double pendingTolerance = 0;
    Subscription wakeObserver;
    Subscription clickObserver;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
