/*
 * Runs the reply channel between this installation and the feedback service. Stored threads and
 * seen marks are loaded on construction; start() then arms a one-shot timer, whose refresh fetches
 * the threads, saves them, announces unread replies and arms the next timer. Sending a reply ends
 * in the same refresh. The active flag in the defaults gates the timer, and the identity in the
 * keychain gates the requests. Asynchronous callbacks that use the store hold a weak pointer to
 * its alive member and do nothing once it is gone.
 */
#include "Feedback/FeedbackConversations.h"

#include "Feedback/FeedbackKeychain.h"
#include "Feedback/FeedbackSite.h"
#include "Platform/URLComponents.h"
#include "Platform/Workspace.h"
#include "Platform/WorkspaceNotification.h"
#include "Shell/AppVersion.h"

#include <algorithm>

namespace harbex {

namespace {

constexpr const char* unreachableCheck = "Couldn’t reach Harbex’s website. Harbex tries again later.";
constexpr const char* failedCheck = "Couldn’t check for replies. Harbex tries again later.";
constexpr const char* refusedIdentity = "Replies can’t reach this Harbex any more.";
constexpr const char* missingIdentity = "Earlier conversations aren’t available on this computer any more.";
constexpr const char* noIdentityToSend = "Replies can’t be sent from this computer any more.";
constexpr const char* unreachableSend = "Couldn’t reach Harbex’s website. Check the internet connection and try again.";
constexpr const char* refusedSend = "Your reply couldn’t be sent. Please try again.";

std::unique_ptr<FeedbackConversations>& sharedSlot() {
    static std::unique_ptr<FeedbackConversations> slot;
    return slot;
}

// Missing, unparsable or undecodable data gives an empty list, so a damaged local copy costs no
// more than the wait for the next successful check.
std::vector<FeedbackThread> storedThreads(const UserDefaults& defaults) {
    auto data = FeedbackSettings::feedbackConversations.data(defaults);
    if (!data)
        return {};
    auto json = parseJson(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    if (!json)
        return {};
    auto threads = FeedbackConversationRules::decodeThreads(json.value());
    return threads ? threads.value() : std::vector<FeedbackThread>{};
}

std::map<std::string, std::int64_t> storedSeen(const UserDefaults& defaults) {
    auto dictionary = FeedbackSettings::feedbackSeenReplies.dictionary(defaults);
    if (!dictionary)
        return {};
    std::map<std::string, std::int64_t> seen;
    for (const auto& [key, value] : *dictionary) {
        auto number = value.asInteger();
        // One value that is not an integer discards the whole map, and replies then count as
        // unread from 0 again.
        if (!number)
            return {};
        seen[key] = *number;
    }
    return seen;
}

} // namespace

FeedbackConversations::Environment FeedbackConversations::Environment::standard() {
    // Static because the environment holds a plain pointer to it, which must outlive the store
    // that uses it.
    static FeedbackNotifications notifications;
    Environment environment;
    environment.defaults = UserDefaults::standard();
    environment.http = &HttpClient::shared();
    // A function rather than a value: the site is looked up again for each request instead of
    // being fixed at launch.
    environment.site = [] { return FeedbackSite::current(); };
    environment.keychain = Keychain::user();
    environment.notifications = &notifications;
    environment.workspaceNotifications = &Workspace::shared().notificationCenter;
    environment.appHeader = [] {
        return AppVersion::display() + " (Build " + std::to_string(AppVersion::build()) + ")";
    };
    return environment;
}

FeedbackConversations& FeedbackConversations::shared() {
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<FeedbackConversations>(Environment::standard());
    return *slot;
}

// The previous store is destroyed here, so references from an earlier shared() call must not be
// used afterwards. With null, the next shared() call builds a standard store.
void FeedbackConversations::setShared(std::unique_ptr<FeedbackConversations> store) { sharedSlot() = std::move(store); }

FeedbackConversations::FeedbackConversations(Environment environmentIn) : environment(std::move(environmentIn)) {
    // The environment must carry non-null defaults, as they are dereferenced here and throughout.
    // Nothing is polled until start() is called.
    threads.set(storedThreads(*environment.defaults));
    seen.set(storedSeen(*environment.defaults));
}

// Pending callbacks check whether their weak pointer can still be locked, not the flag's value;
// that stops working once the alive member itself is destroyed.
FeedbackConversations::~FeedbackConversations() {
    *alive = false;
    timer.cancel();
}

bool FeedbackConversations::isActive() const {
    return FeedbackSettings::feedbackConversationsActive.boolValue(*environment.defaults);
}

void FeedbackConversations::authorize(HttpRequest& request, const FeedbackIdentity& identity,
                                      const std::string& appHeader) {
    auto set = [&](const std::string& name, const std::string& value) {
        // Removing a header of the same name first keeps a second call from sending it twice. The
        // name comparison is case-sensitive.
        std::erase_if(request.headers, [&](const auto& header) { return header.first == name; });
        request.headers.emplace_back(name, value);
    };
    set("X-Harbex-App", appHeader);
    set("X-Harbex-Installation", identity.installation);
    set("Authorization", "Bearer " + identity.secret);
    // The secret must never go out in the clear, wherever a redirect points.
    request.redirects = HttpRedirects::httpsOnly;
}

// Builds an authorized GET, or a JSON POST when a body is given. Without a site the request comes
// back with no URL set and hasSite false, so callers must test hasSite before sending.
HttpRequest FeedbackConversations::request(const std::string& path, const FeedbackIdentity& identity,
                                           std::optional<std::string> body, double timeout, bool& hasSite) const {
    HttpRequest request;
    auto site = environment.site ? environment.site() : std::nullopt;
    hasSite = site.has_value();
    if (site)
        request.url = FeedbackSite::appending(*site, path);
    request.timeoutSeconds = timeout;
    authorize(request, identity, appHeader());
    if (body) {
        request.method = "POST";
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = std::move(*body);
    }
    return request;
}

// May be called repeatedly: the observers are installed once, while the pending check is scheduled
// afresh. didStartConversation() relies on this when it turns the channel on after launch.
void FeedbackConversations::start() {
    assertMainThread();
    // Comes before the active test so that clicks on notifications are handled even while polling
    // is off. The handler captures the notifications object rather than the store.
    if (environment.notifications && !clickObserver.isActive()) {
        auto* notifications = environment.notifications;
        clickObserver = notifications->notificationCenter().didActivate.connect(
            [notifications](const LocalNotification& clicked) { notifications->handleClick(clicked); });
    }
    if (!isActive())
        return;
    if (environment.workspaceNotifications && !wakeObserver.isActive()) {
        std::weak_ptr<bool> weak = alive;
        wakeObserver = environment.workspaceNotifications->observe(
            WorkspaceNotification::didWake,
            [this, weak](const Notification&) {
                // Replaces the pending timer instead of adding a second one, as scheduleCheck
                // cancels it first.
                if (weak.lock())
                    scheduleCheck(30);
            },
            NotificationCenter::Delivery::mainQueue);
    }
    scheduleCheck(20);
}

// Arms the single timer for the next check, replacing the one pending. While the channel is
// inactive it just cancels, so polling stops.
void FeedbackConversations::scheduleCheck(double minimumDelay) {
    timer.cancel();
    pendingDue.reset();
    if (!isActive())
        return;
    auto& queue = MainQueue::shared();
    const Date now = queue.now();
    // Without a recorded check the date lies so far back that the check is overdue and
    // minimumDelay decides.
    const Date lastCheck = FeedbackSettings::feedbackLastCheck.date(*environment.defaults).value_or(Date(-1e12));
    const Date due = lastCheck + FeedbackConversationRules::checkInterval(threads.get());
    // With an interval of 900 s and a last check 100 s ago, the delay is 800 s and the tolerance
    // 80 s. If the check is overdue, the difference is negative and minimumDelay applies.
    const double delay = std::max(minimumDelay, due - now);
    // The queue has no coalescing of one-shot work; the tolerance is kept for
    // a loop that can use it.
    pendingTolerance = std::min(delay * 0.1, 600.0);
    pendingDue = now + delay;
    std::weak_ptr<bool> weak = alive;
    timer = queue.postAfter(delay, [this, weak] {
        if (weak.lock())
            refresh();
    });
}

// Ends a check, whether it succeeded or not, with its problem text or none. Failures are stamped
// as checks too, so a service that is down is retried at the normal interval rather than at once.
void FeedbackConversations::finishCheck(std::optional<std::string> problemText) {
    problem.set(std::move(problemText));
    isChecking.set(false);
    // Must precede scheduleCheck, which reads this date; with the old one the next check would
    // look overdue and come after just 60 s.
    FeedbackSettings::feedbackLastCheck.set(*environment.defaults, PlistValue(MainQueue::shared().now()));
    scheduleCheck(60);
}

void FeedbackConversations::refresh(std::function<void()> done) {
    assertMainThread();
    // One check runs at a time. A caller that arrives meanwhile gets done immediately, before the
    // running check has delivered its threads.
    if (isChecking.get()) {
        if (done)
            done();
        return;
    }
    auto identity = FeedbackKeychain::load(environment.keychain);
    // Without an identity there is nothing to ask for. This path skips finishCheck, so it neither
    // stamps a check nor arms the timer again. The problem is shown only if the channel was in
    // use.
    if (!identity) {
        if (isActive())
            problem.set(std::string(missingIdentity));
        if (done)
            done();
        return;
    }
    // From here on each path that still has a store must reach finishCheck, or isChecking stays
    // true and later refreshes return at once.
    isChecking.set(true);
    bool hasSite = false;
    auto list = request("api/conversations", *identity, std::nullopt, 20, hasSite);
    if (!hasSite) {
        finishCheck(std::string(unreachableCheck));
        if (done)
            done();
        return;
    }
    std::weak_ptr<bool> weak = alive;
    environment.http->send(std::move(list), [this, weak, done = std::move(done)](HttpClient::Result result) {
        // The store is gone, so its members must not be touched; done is dropped as well.
        if (!weak.lock())
            return;
        if (!result) {
            finishCheck(std::string(unreachableCheck));
        } else if (result.value().status == 200) {
            auto object = parseJsonObject(result.value().body);
            // Stays empty if the body is not a JSON object, lacks "threads" or fails to decode.
            // The stored threads are then left as they were and the check is reported as a
            // failure.
            std::optional<std::vector<FeedbackThread>> received;
            if (object)
                if (auto list = object->find("threads"); list != object->end())
                    if (auto decoded = FeedbackConversationRules::decodeThreads(*list))
                        received = std::move(decoded.value());
            if (received) {
                problem.set(std::nullopt);
                // Comes before finishCheck because the next interval is computed from the current
                // threads.
                update(std::move(*received));
                finishCheck(std::nullopt);
            } else {
                finishCheck(std::string(unreachableCheck));
            }
        } else if (result.value().status == 401) {
            finishCheck(std::string(refusedIdentity));
        } else {
            finishCheck(std::string(failedCheck));
        }
        if (done)
            done();
    });
}

// Replaces the threads with the service's list, saves them and announces new replies. The received
// list is taken whole, so a conversation absent from it disappears locally too.
void FeedbackConversations::update(std::vector<FeedbackThread> received) {
    threads.set(std::move(received));
    const auto text = compactText(FeedbackConversationRules::encode(threads.get()));
    FeedbackSettings::feedbackConversations.set(*environment.defaults,
                                                PlistValue(PlistValue::Data(text.begin(), text.end())));
    // Runs before the announcements: marking the open conversation as seen brings its new replies
    // to an unread count that suppresses their notification.
    if (visibleThread)
        if (auto shown = thread(*visibleThread))
            markSeen(*shown);

    const std::int64_t marker = FeedbackSettings::feedbackNotifiedReply.integer(*environment.defaults);
    auto pairs = FeedbackConversationRules::newReplies(threads.get(), marker);
    if (pairs.empty())
        return;
    // Advances the marker even when the replies turn out to be read already, so they are not
    // considered again at the next check. Taking the last pair counts on newReplies putting the
    // newest reply at the end.
    FeedbackSettings::feedbackNotifiedReply.set(*environment.defaults, PlistValue(pairs.back().message.id));
    // At most one notification per conversation, for its newest new reply.
    std::map<std::string, FeedbackConversationRules::NewReply> latest;
    // Later pairs overwrite earlier ones of the same thread. With unread replies 11 and 12 in one
    // thread and 13 in another, 12 and 13 are announced and the marker becomes 13.
    for (auto& pair : pairs)
        if (unread(pair.thread) > 0)
            latest.insert_or_assign(pair.thread.id, pair);
    if (environment.notifications)
        for (const auto& [id, pair] : latest)
            environment.notifications->announce(pair.message, pair.thread);
}

// Records the thread's last reply as seen, in memory and in the defaults, and withdraws its
// notification. A thread without replies is left alone.
void FeedbackConversations::markSeen(const FeedbackThread& thread) {
    auto replies = thread.replies();
    if (replies.empty())
        return;
    const auto last = replies.back().id;
    auto map = seen.get();
    auto it = map.find(thread.id);
    // The mark moves forward only: with 12 stored, a stale copy of the thread ending at 11 changes
    // nothing.
    if (it != map.end() && it->second >= last)
        return;
    map[thread.id] = last;
    PlistValue::Dictionary stored;
    for (const auto& [id, reply] : map)
        stored[id] = PlistValue(reply);
    seen.set(std::move(map));
    FeedbackSettings::feedbackSeenReplies.set(*environment.defaults, PlistValue(std::move(stored)));
    if (environment.notifications)
        environment.notifications->clear(thread);
}

int FeedbackConversations::unread(const FeedbackThread& thread) const {
    const auto& map = seen.get();
    auto it = map.find(thread.id);
    // A thread without a mark counts from reply id 0.
    return thread.unread(it == map.end() ? 0 : it->second);
}

int FeedbackConversations::unreadCount() const {
    int total = 0;
    for (const auto& thread : threads.get())
        total += unread(thread);
    return total;
}

// Returns a copy, so it stays valid when a later check replaces the list.
std::optional<FeedbackThread> FeedbackConversations::thread(const std::string& id) const {
    for (const auto& candidate : threads.get())
        if (candidate.id == id)
            return candidate;
    return std::nullopt;
}

void FeedbackConversations::didStartConversation() {
    if (!isActive()) {
        // Must be set before start(), which would otherwise return before observing wake-ups and
        // scheduling a check.
        FeedbackSettings::feedbackConversationsActive.set(*environment.defaults, PlistValue(true));
        start();
    }
    if (environment.notifications)
        environment.notifications->requestPermission();
    std::weak_ptr<bool> weak = alive;
    // Posted, so the refresh begins after this call has returned. It does not wait for the 20 s
    // minimum of the timer, which its finishCheck then replaces.
    MainQueue::shared().post([this, weak] {
        if (weak.lock())
            refresh();
    });
}

// Posts one reply and reports through done: nullopt for success, otherwise an error whose text can
// be shown. Failures found before sending are reported synchronously, the others from the HTTP
// callback. If the store is destroyed while the request is under way, done is not called.
void FeedbackConversations::send(const std::string& text, const FeedbackThread& conversation,
                                 std::function<void(std::optional<FeedbackError>)> done) {
    auto finish = [done](std::optional<FeedbackError> error) {
        if (done)
            done(std::move(error));
    };
    auto identity = FeedbackKeychain::load(environment.keychain);
    if (!identity)
        return finish(FeedbackError{noIdentityToSend});
    bool hasSite = false;
    // The id is encoded because it becomes part of the URL path.
    auto reply = request("api/conversations/" + URLText::percentEncoded(conversation.id, "") + "/messages", *identity,
                         compactText(Json{{"message", text}}), 20, hasSite);
    if (!hasSite)
        return finish(FeedbackError{unreachableSend});
    std::weak_ptr<bool> weak = alive;
    environment.http->send(std::move(reply), [this, weak, finish](HttpClient::Result result) {
        if (!weak.lock())
            return;
        if (!result)
            return finish(FeedbackError{unreachableSend});
        if (result.value().status == 201) {
            // Success is reported after the refresh ends, normally with the reply already in
            // threads. A failing refresh does not turn the result into an error, since the service
            // has accepted the reply; it shows up in problem instead.
            refresh([finish] { finish(std::nullopt); });
            return;
        }
        auto object = parseJsonObject(result.value().body);
        // The service's own sentence is preferred; without a string under "error" the general one
        // is used.
        if (object)
            if (auto error = object->find("error"); error != object->end() && error->is_string())
                return finish(FeedbackError{error->get<std::string>()});
        finish(FeedbackError{refusedSend});
    });
}

// Closing is best effort, while deleting the identity is not: it is removed whatever the service
// answers. Without an identity, then runs synchronously; otherwise it runs later.
void FeedbackConversations::forget(std::function<void()> then) {
    auto identity = FeedbackKeychain::load(environment.keychain);
    if (!identity) {
        if (then)
            then();
        return;
    }
    bool hasSite = false;
    auto close = request("api/conversations/close", *identity, std::string("{}"), 4, hasSite);
    auto keychain = environment.keychain;
    // Captures the keychain by value and not the store, so the identity is deleted and then runs
    // even if the store is destroyed during the request.
    auto finish = [keychain, then = std::move(then)] {
        FeedbackKeychain::remove(keychain);
        if (then)
            then();
    };
    if (!hasSite) {
        // Posted to keep the completion asynchronous here too, as it is after a request.
        MainQueue::shared().post(finish);
        return;
    }
    environment.http->send(std::move(close), [finish](HttpClient::Result) { finish(); });
}

} // namespace harbex
