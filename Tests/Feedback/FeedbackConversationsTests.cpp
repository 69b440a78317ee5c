/*
 * Drives the conversation store against a test server and checks when it asks for replies, what
 * list it keeps, what it announces and sends, and how it forgets an identity. Stores made in one
 * test share defaults, keychain and server, which is how reopening is tested. Tests start an
 * operation with a callback, then run the manual clock until that callback has fired. A server
 * answer is set per method and path and serves repeated requests until it's replaced.
 */
#include "Feedback/FeedbackConversations.h"
#include "Feedback/FeedbackKeychain.h"
#include "FeedbackServer.h"
#include "Platform/Permissions.h"
#include "Platform/WorkspaceNotification.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

// Joins the JSON by hand without escaping, so the arguments must not contain quotes or
// backslashes. Each body is made from the message number: {42, "developer"} gets the body "reply
// 42", which the announcement test compares.
std::string threadJson(const std::string& id, const std::string& status,
                       const std::vector<std::pair<int, std::string>>& messages) {
    std::string list;
    for (const auto& [number, from] : messages)
        list += (list.empty() ? "" : ",") + std::string(R"({"id":)") + std::to_string(number) + R"(,"from":")" + from +
                R"(","body":"reply )" + std::to_string(number) + R"(","at":"2026-03-01T12:30:05Z"})";
    return R"({"id":")" + id + R"(","kind":"bug","kindTitle":"Bug Report","status":")" + status +
           R"(","createdAt":"2026-03-01T12:00:00Z","updatedAt":"2026-03-01T12:30:05Z","messages":[)" + list + "]}";
}

} // namespace

class FeedbackConversationsTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so world can be used. Permission is
    // granted up front because a test reads the delivered notifications.
    FeedbackConversationsTest() { world.setPermission(Permission::notifications, PermissionStatus::allowed); }

    // A second call acts like reopening the app, since what the first store saved is still there.
    // The environment points to fixture members, so a store must not outlive the fixture.
    std::unique_ptr<FeedbackConversations> makeStore(bool withSite = true) {
        FeedbackConversations::Environment environment;
        environment.defaults = defaults;
        environment.http = &http;
        if (withSite)
            environment.site = [this] { return std::optional<std::string>(server.site()); };
        else
            environment.site = [] { return std::optional<std::string>(); };
        environment.keychain = keychain;
        environment.notifications = &notifications;
        environment.workspaceNotifications = &workspace;
        environment.appHeader = [] { return std::string("2.4.1 (Build 312)"); };
        return std::make_unique<FeedbackConversations>(environment);
    }
    // Creates the identity on the first call and returns the stored one afterwards. Some tests
    // call it just for that effect and ignore the result.
    FeedbackIdentity identity() { return FeedbackKeychain::loadOrCreate(keychain)->identity; }
    // The assertion leaves only this helper. A refresh that doesn't finish marks the test as
    // failed, but the test body goes on.
    void refreshAndWait(FeedbackConversations& store) {
        bool done = false;
        store.refresh([&] { done = true; });
        ASSERT_TRUE(clock.runUntil([&] { return done; }));
    }

    // The order of these members matters: permissions is built from world, center from permissions
    // and notifications from center, so each must come after the one it uses.
    ManualClock clock;
    TemporaryFolder home;
    SimulatedWorld world;
    Permissions permissions{world};
    UserNotifications center{permissions};
    FeedbackNotifications notifications{center};
    NotificationCenter workspace;
    HttpClient http{2};
    FeedbackServer server;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("QZ.Harbex");
    Keychain keychain{home.path + "/Keychains"};
};

TEST_F(FeedbackConversationsTest, InactiveStoresNeverAskAndTheScheduleFollowsTheLastCheck) {
    auto store = makeStore();
    store->start();
    // A long stretch of virtual time gives a wrongly planned check the chance to run, so the empty
    // request list means something.
    clock.advance(100000);
    EXPECT_TRUE(server.seen().empty());
    EXPECT_FALSE(store->hasPendingCheck());

    defaults->set(FeedbackSettings::feedbackConversationsActive.name, PlistValue(true));
    // start may be called again on the same store, and it now finds the setting turned on.
    store->start();
    ASSERT_TRUE(store->pendingCheckDate());
    EXPECT_DOUBLE_EQ(*store->pendingCheckDate() - clock.now(), 20);
    EXPECT_DOUBLE_EQ(store->pendingCheckTolerance(), 2);

    // Last check ten minutes ago: an open conversation waits the rest of the hour,
    // resolved ones the rest of twelve hours.
    defaults->set(FeedbackSettings::feedbackLastCheck.name, PlistValue(clock.now() - 600));
    server.answer("GET /api/conversations", 200, R"({"threads":[)" + threadJson("A", "open", {}) + "]}");
    identity();
    refreshAndWait(*store);
    ASSERT_TRUE(store->pendingCheckDate());
    // The refresh itself counts as the latest check, so the full 3600 s lie ahead. The tolerance
    // is a tenth of that, 360 s.
    EXPECT_DOUBLE_EQ(*store->pendingCheckDate() - clock.now(), 3600);
    EXPECT_DOUBLE_EQ(store->pendingCheckTolerance(), 360);

    server.answer("GET /api/conversations", 200, R"({"threads":[)" + threadJson("A", "resolved", {}) + "]}");
    refreshAndWait(*store);
    EXPECT_DOUBLE_EQ(*store->pendingCheckDate() - clock.now(), 43200);
    // A tenth of 43200 s would be 4320 s, but the tolerance stops at 600 s.
    EXPECT_DOUBLE_EQ(store->pendingCheckTolerance(), 600);

    // A wake with an overdue check runs it 30 s later.
    clock.advance(50000);
    workspace.post(WorkspaceNotification::didWake);
    clock.runDue();
    EXPECT_TRUE(store->pendingCheckDate() && *store->pendingCheckDate() - clock.now() <= 30);
}

TEST_F(FeedbackConversationsTest, ChecksCarryTheIdentityAndFailuresKeepTheList) {
    defaults->set(FeedbackSettings::feedbackConversationsActive.name, PlistValue(true));
    auto store = makeStore();
    // The store is active but there is no identity yet. The refresh still calls back, with a
    // problem set, no request sent and no check date recorded.
    refreshAndWait(*store);
    EXPECT_EQ(store->problem.get(), "Earlier conversations aren’t available on this computer any more.");
    EXPECT_TRUE(server.seen().empty());
    EXPECT_FALSE(defaults->contains(FeedbackSettings::feedbackLastCheck.name));

    auto id = identity();
    server.answer("GET /api/conversations", 200, R"({"threads":[)" + threadJson("A", "open", {{1, "user"}}) + "]}");
    refreshAndWait(*store);
    EXPECT_FALSE(store->problem.get());
    ASSERT_EQ(store->threads.get().size(), 1u);
    auto request = server.seen().back();
    EXPECT_EQ(request.path, "/api/conversations");
    EXPECT_EQ(request.headers["Authorization"], "Bearer " + id.secret);
    EXPECT_EQ(request.headers["X-Harbex-Installation"], id.installation);
    EXPECT_EQ(request.headers["X-Harbex-App"], "2.4.1 (Build 312)");
    EXPECT_TRUE(defaults->data(FeedbackSettings::feedbackConversations.name)) << "the local copy is kept";

    // A server error, a refused identity, and two answers with status 200 that can't be used. The
    // third row is valid JSON, but its message comes from "bot", a sender that isn't accepted, and
    // that rejects the whole answer, so thread B never appears.
    struct Case {
        int status;
        std::string body;
        std::string problem;
    } cases[] = {
        {500, "<html>down</html>", "Couldn’t check for replies. Harbex tries again later."},
        {401, "{}", "Replies can’t reach this Harbex any more."},
        {200, R"({"threads":[)" + threadJson("B", "open", {{2, "bot"}}) + "]}",
         "Couldn’t reach Harbex’s website. Harbex tries again later."},
        {200, "not json", "Couldn’t reach Harbex’s website. Harbex tries again later."},
    };
    // One store goes through all the rows, so the list has to survive each failure in turn. A next
    // check stays planned even after the 401.
    for (const auto& c : cases) {
        server.answer("GET /api/conversations", c.status, c.body);
        refreshAndWait(*store);
        EXPECT_EQ(store->problem.get(), c.problem) << c.status << " " << c.body;
        ASSERT_EQ(store->threads.get().size(), 1u);
        EXPECT_EQ(store->threads.get()[0].id, "A") << "a failed check keeps the list";
        EXPECT_TRUE(store->hasPendingCheck());
    }

    // A fresh store shows the local copy before its first check.
    auto reopened = makeStore();
    ASSERT_EQ(reopened->threads.get().size(), 1u);
    EXPECT_EQ(reopened->threads.get()[0].id, "A");
}

TEST_F(FeedbackConversationsTest, NewRepliesAdvanceTheMarkerAndAnnounceOncePerConversation) {
    identity();
    defaults->set(FeedbackSettings::feedbackNotifiedReply.name, PlistValue(41));
    // With the marker at 41, the new replies are 42 and 44 in A and 43 in B. The highest id isn't
    // in the conversation listed last, so a marker taken from the last one would stop at 43.
    server.answer("GET /api/conversations", 200,
                  R"({"threads":[)" + threadJson("A", "replied", {{40, "user"}, {42, "developer"}, {44, "developer"}}) +
                      "," + threadJson("B", "replied", {{43, "developer"}}) + "]}");

    for (bool aIsShown : {false, true}) {
        SCOPED_TRACE(aIsShown ? "A on screen" : "nothing on screen");
        // Puts both passes on the same footing. Without this the first pass would leave the marker
        // at 44 and the second would find nothing new.
        defaults->set(FeedbackSettings::feedbackNotifiedReply.name, PlistValue(41));
        defaults->remove(FeedbackSettings::feedbackSeenReplies.name);
        center.removeAllDelivered();
        auto store = makeStore();
        if (aIsShown)
            store->visibleThread = "A";
        refreshAndWait(*store);
        // Runs what the refresh left due, so the announcements are delivered before they're read.
        clock.runDue();
        EXPECT_EQ(defaults->integer(FeedbackSettings::feedbackNotifiedReply.name), 44);
        std::map<std::string, std::string> bodies;
        for (const auto& delivered : center.delivered())
            bodies[delivered.userInfo.at("feedbackThread")] = delivered.body;
        // A has two new replies but is announced with the later one, 44. A conversation on screen
        // isn't announced at all.
        if (aIsShown)
            EXPECT_EQ(bodies, (std::map<std::string, std::string>{{"B", "reply 43"}}));
        else
            EXPECT_EQ(bodies, (std::map<std::string, std::string>{{"A", "reply 44"}, {"B", "reply 43"}}));
        // With nothing on screen, 42, 43 and 44 are unread, which makes 3. With A shown only 43 is
        // left. Message 40 is the user's own and doesn't count.
        EXPECT_EQ(store->unreadCount(), aIsShown ? 1 : 3);
    }

    auto store = makeStore();
    // No refresh is needed here: the new store finds A in the copy the earlier ones saved.
    auto a = *store->thread("A");
    store->markSeen(a);
    EXPECT_EQ(store->seen.get().at("A"), 44);
    // 50 lies above A's newest reply, 44, so marking A as seen offers a lower id than the stored
    // one.
    defaults->set(FeedbackSettings::feedbackSeenReplies.name,
                  PlistValue(PlistValue::Dictionary{{"A", PlistValue(50)}}));
    auto again = makeStore();
    again->markSeen(a);
    EXPECT_EQ(again->seen.get().at("A"), 50) << "a lower reply id never lowers what was seen";
}

TEST_F(FeedbackConversationsTest, RepliesReportTheServicesSentenceOrAPlainOne) {
    auto store = makeStore();
    FeedbackThread thread;
    // The id holds a space and a slash, which have a meaning of their own in a request. The
    // answers below are keyed by the plain path, so they match only if the id arrives whole.
    thread.id = "A 1/x";
    std::optional<FeedbackError> error;
    bool finished = false;
    // Resets only finished. error keeps the previous outcome until the callback replaces it, with
    // nothing after a success.
    auto send = [&] {
        finished = false;
        store->send("Thanks!", thread, [&](std::optional<FeedbackError> e) {
            error = e;
            finished = true;
        });
        ASSERT_TRUE(clock.runUntil([&] { return finished; }));
    };
    send();
    EXPECT_EQ(error->message, "Replies can’t be sent from this computer any more.");

    identity();
    server.answer("POST /api/conversations/A 1/x/messages", 422,
                  R"({"error":"That conversation is closed for replies."})");
    send();
    EXPECT_EQ(error->message, "That conversation is closed for replies.");
    EXPECT_EQ(server.seen().back().body, R"({"message":"Thanks!"})");
    // This body has no sentence to show, so the store uses its own wording, unlike the 422 above.
    server.answer("POST /api/conversations/A 1/x/messages", 500, "<html>oops</html>", "text/html");
    send();
    EXPECT_EQ(error->message, "Your reply couldn’t be sent. Please try again.");
    server.answer("POST /api/conversations/A 1/x/messages", 201, "");
    server.answer("GET /api/conversations", 200, R"({"threads":[]})");
    send();
    EXPECT_FALSE(error);
    EXPECT_EQ(server.seen().back().path, "/api/conversations") << "a sent reply is followed by a refresh";

    auto offline = makeStore(false);
    finished = false;
    offline->send("x", thread, [&](std::optional<FeedbackError> e) {
        error = e;
        finished = true;
    });
    // Checked without running the clock: with no address the callback comes from within send.
    ASSERT_TRUE(finished);
    EXPECT_EQ(error->message, "Couldn’t reach Harbex’s website. Check the internet connection and try again.");
}

TEST_F(FeedbackConversationsTest, ForgetClosesTheChannelThenDeletesTheIdentity) {
    auto store = makeStore();
    bool ran = false;
    store->forget([&] { ran = true; });
    EXPECT_TRUE(ran) << "without an identity the action runs at once";

    identity();
    ran = false;
    store->forget([&] {
        ran = true;
        EXPECT_FALSE(FeedbackKeychain::load(keychain)) << "the identity is gone before the action runs";
    });
    // With an identity the action has to wait for the close request. No answer is set up for that
    // request here, and the action still runs.
    EXPECT_FALSE(ran);
    ASSERT_TRUE(clock.runUntil([&] { return ran; }));
    ASSERT_FALSE(server.seen().empty());
    EXPECT_EQ(server.seen().back().path, "/api/conversations/close");
    EXPECT_EQ(server.seen().back().body, "{}");
}

TEST(FeedbackIdentityHeaders, ASecretIsSentOnOnlyOverHttps) {
    HttpRequest request{.url = "https://feedback.example/api/conversations/"};
    FeedbackConversations::authorize(request, FeedbackIdentity{"installation-1", "secret-2"}, "Harbex 1.0 (Build 3)");
    EXPECT_NE(std::find(request.headers.begin(), request.headers.end(),
                        std::pair<std::string, std::string>{"Authorization", "Bearer secret-2"}),
              request.headers.end());
    // A redirect to plain HTTP could carry the secret unencrypted, so following one is limited to
    // HTTPS.
    EXPECT_EQ(request.redirects, HttpRedirects::httpsOnly);
}
