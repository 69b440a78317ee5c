/*
 * Drives the feedback form from typing to the service's answer and checks what is sent, which
 * state the form ends in and what stays in the keychain. The form's environment calls back into
 * the fixture, so a test can change a setting between filling in and sending, and count the
 * conversations started. send only begins a request, and sendAndWait runs the manual clock until
 * the form leaves the sending state. The body of the newest request is then read back from the
 * server.
 */
#include "Feedback/FeedbackForm.h"
#include "Feedback/FeedbackKeychain.h"
#include "FeedbackServer.h"
#include "Foundation/MainQueue.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

class FeedbackFormTest : public ::testing::Test {
protected:
    // number and build are copied into their callbacks, while the others read the fixture when
    // they're called. The fixture therefore has to outlive the form and its requests.
    std::unique_ptr<FeedbackForm> makeForm(bool withSite = true, std::string number = "2.4.1", int build = 312) {
        FeedbackForm::Environment environment;
        if (withSite)
            environment.site = [this] { return std::optional<std::string>(server.site()); };
        else
            environment.site = [] { return std::optional<std::string>(); };
        environment.keychain = keychain;
        environment.http = &http;
        environment.didStartConversation = [this] { ++conversationsStarted; };
        environment.diagnostics = [this] { return Json{{"alwaysOnTop", onTop}}; };
        environment.versionNumber = [number] { return number; };
        environment.versionDisplay = [number] { return number; };
        environment.build = [build] { return build; };
        return std::make_unique<FeedbackForm>(environment);
    }
    // The wait ends on success and failure alike, so callers check which one it was. It also ends
    // at once if send did nothing, because the form is then still editing.
    void sendAndWait(FeedbackForm& form) {
        form.send();
        ASSERT_TRUE(clock.runUntil([&] { return form.state.get().state != FeedbackForm::SendState::Case::sending; }));
    }
    // Needs at least one received request, and its body must be JSON.
    Json sentBody() { return parseJson(server.seen().back().body).value(); }

    ManualClock clock;
    TemporaryFolder home;
    HttpClient http{2};
    FeedbackServer server;
    Keychain keychain{home.path + "/Keychains"};
    int conversationsStarted = 0;
    bool onTop = false;
};

TEST_F(FeedbackFormTest, SendNeedsThreeCharactersAndAnAddress) {
    auto form = makeForm();
    // Blanks at the ends don't count: "  ab \n" is six characters long, but only two remain after
    // trimming.
    for (auto [text, allowed] : std::vector<std::pair<std::string, bool>>{
             {"ab", false}, {"  ab \n", false}, {"   ", false}, {"abc", true}, {"éèê", true}}) {
        form->message.set(text);
        EXPECT_EQ(form->canSend(), allowed) << text;
    }
    form->message.set("ab");
    // Goes past canSend on purpose: send must refuse a short message by itself.
    form->send();
    EXPECT_EQ(form->state.get().state, FeedbackForm::SendState::Case::editing);

    auto offline = makeForm(false);
    offline->message.set("Hello there");
    offline->send();
    EXPECT_EQ(offline->state.get().state, FeedbackForm::SendState::Case::editing) << "no address: Send does nothing";
    // Covers both forms above, the short message and the missing address.
    EXPECT_TRUE(server.seen().empty());

    EXPECT_EQ(FeedbackForm::subjectPrompt(FeedbackForm::Kind::bug), "Optional: what went wrong?");
}

TEST_F(FeedbackFormTest, TheRequestCarriesTheFormTheIdentityAndDiagnosticsTakenAtSend) {
    server.answer("POST /api/feedback", 200, R"({"ok":true,"replies":true})");
    auto form = makeForm();
    form->kind.set(FeedbackForm::Kind::bug);
    form->subject.set("  Crash \n");
    form->message.set("\n It crashed when I dropped a folder. ");
    form->contact.set(" me@example.org ");
    form->includeDiagnostics.set(true);
    clock.advance(12.3456);
    onTop = true;
    sendAndWait(*form);

    auto body = sentBody();
    // Compares the text, since a lookup by key can't show the order. The opening {"kind":" is 9
    // characters long.
    EXPECT_EQ(compactText(body).substr(0, 9), R"({"kind":")") << "keys in their order";
    EXPECT_EQ(body["kind"], "bug");
    EXPECT_EQ(body["version"], "2.4.1");
    EXPECT_EQ(body["build"], 312);
    EXPECT_EQ(body["subject"], "Crash");
    EXPECT_EQ(body["message"], "It crashed when I dropped a folder.");
    EXPECT_EQ(body["contact"], "me@example.org");
    // 12.3456 s are 12345.6 ms, and the fraction is cut off, not rounded up to 12346.
    EXPECT_EQ(body["elapsed"], 12345);
    EXPECT_EQ(body["diagnostics"]["alwaysOnTop"], true) << "collected at the press of Send";
    auto identity = FeedbackKeychain::load(keychain);
    ASSERT_TRUE(identity);
    auto thread = body["thread"].get<std::string>();
    // A UUID with its hyphens has 36 characters. The next check makes sure its hex letters are
    // lower case.
    EXPECT_EQ(thread.size(), 36u);
    EXPECT_EQ(thread.find_first_of("ABCDEF"), std::string::npos);
    auto headers = server.seen().back().headers;
    EXPECT_EQ(headers["Authorization"], "Bearer " + identity->secret);
    EXPECT_EQ(headers["X-Harbex-App"], "2.4.1 (Build 312)");

    EXPECT_EQ(form->state.get().state, FeedbackForm::SendState::Case::sent);
    EXPECT_TRUE(form->hasReplies.get());
    EXPECT_EQ(conversationsStarted, 1);

    form->sendMore();
    EXPECT_EQ(form->kind.get(), FeedbackForm::Kind::bug);
    EXPECT_EQ(form->message.get(), "");
    // The contact stays as it was typed, spaces included. Trimming applies to the request, not to
    // the field.
    EXPECT_EQ(form->contact.get(), " me@example.org ");
    form->message.set("More words here");
    sendAndWait(*form);
    EXPECT_NE(sentBody()["thread"], thread) << "Send More starts a new conversation";
    // The count starts again with sendMore instead of going on from 12345.
    EXPECT_EQ(sentBody()["elapsed"], 0);
}

TEST_F(FeedbackFormTest, AnswersAndTheIdentityTheyLeave) {
    // A status of 200 isn't enough, as the answer must also say that ok is true. An error sentence
    // from the service is shown word for word, even with a 500. Without one, or with an unreadable
    // body, the form uses its own refused text.
    struct Case {
        int status;
        std::string body;
        FeedbackForm::SendState state;
    } cases[] = {
        {200, R"({"ok":false,"error":"Too many reports today."})",
         FeedbackForm::SendState::failed("Too many reports today.")},
        {200, R"({"ok":false})", FeedbackForm::SendState::failed(FeedbackForm::refused)},
        {200, "{}", FeedbackForm::SendState::failed(FeedbackForm::refused)},
        {200, "<html>", FeedbackForm::SendState::failed(FeedbackForm::refused)},
        {500, R"({"error":"Service is down for maintenance."})",
         FeedbackForm::SendState::failed("Service is down for maintenance.")},
    };
    for (const auto& c : cases) {
        server.answer("POST /api/feedback", c.status, c.body);
        auto form = makeForm();
        form->message.set("Hello there");
        sendAndWait(*form);
        EXPECT_EQ(form->state.get(), c.state) << c.body;
        EXPECT_EQ(form->message.get(), "Hello there");
        // The failed send left the message in the form, so it can be sent again without typing.
        // Keeping the thread id lets both requests be recognised as the same report.
        auto first = sentBody()["thread"];
        sendAndWait(*form);
        EXPECT_EQ(sentBody()["thread"], first) << "a retry sends the same thread";
    }

    // Without replies, only an identity this send made goes away.
    FeedbackKeychain::remove(keychain);
    // The report is accepted but no replies are offered, so the form counts as sent while
    // hasReplies stays false.
    server.answer("POST /api/feedback", 200, R"({"ok":true})");
    auto form = makeForm();
    form->message.set("Hello there");
    sendAndWait(*form);
    EXPECT_EQ(form->state.get().state, FeedbackForm::SendState::Case::sent);
    EXPECT_FALSE(form->hasReplies.get());
    EXPECT_FALSE(FeedbackKeychain::load(keychain)) << "a fresh identity the answer can't use is deleted";

    // The keychain is empty here, so this makes an identity outside the form. The next send finds
    // it instead of creating one, and so must not delete it.
    auto earlier = FeedbackKeychain::loadOrCreate(keychain);
    form->sendMore();
    form->message.set("Hello again");
    sendAndWait(*form);
    EXPECT_EQ(FeedbackKeychain::load(keychain), earlier->identity)
        << "an identity that served earlier conversations stays";
}

TEST_F(FeedbackFormTest, AFormClosedMidRequestStillTurnsTheChannelOn) {
    server.answer("POST /api/feedback", 200, R"({"ok":true,"replies":true})");
    auto form = makeForm();
    form->message.set("Hello there");
    form->send();
    // The form goes away while its request is under way, so the completion can't rely on the form
    // object. There is no state left to wait for either, which is why the next line watches the
    // fixture's counter.
    form.reset();
    ASSERT_TRUE(clock.runUntil([&] { return conversationsStarted == 1; }));
}

TEST_F(FeedbackFormTest, NoVersionOrBuildSendsEmptyVersionAndBuildZero) {
    server.answer("POST /api/feedback", 200, R"({"ok":true})");
    // In the second pair the number is there but the build is 0, and the body still gets an empty
    // version. The header keeps the number: "2.4.1 (Build 0)", or " (Build 0)" for the first pair.
    for (auto [number, build] : std::vector<std::pair<std::string, int>>{{"", 0}, {"2.4.1", 0}}) {
        auto form = makeForm(true, number, build);
        form->message.set("Hello there");
        sendAndWait(*form);
        EXPECT_EQ(sentBody()["version"], "");
        EXPECT_EQ(sentBody()["build"], 0);
        std::string header;
        for (const auto& [name, value] : form->lastRequest()->headers)
            if (name == "X-Harbex-App")
                header = value;
        EXPECT_EQ(header, number + " (Build 0)");
    }
}
