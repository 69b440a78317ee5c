/*
 * Turns the form's fields into one POST and its answer into the state the user sees. send() checks
 * that it may run, moves state to sending, builds the body, adds a reply identity when the
 * keychain yields one, and hands the request to the HTTP client; interpret() then reads the answer
 * and the completion applies it. The members opened and thread belong to one conversation, and
 * sendMore() renews both. Callbacks in Environment may be empty, but http must be set before
 * send().
 */
#include "Feedback/FeedbackForm.h"

#include "Feedback/FeedbackConversations.h"
#include "Feedback/FeedbackKeychain.h"
#include "Feedback/FeedbackSite.h"
#include "Foundation/MainQueue.h"
#include "Shell/AppVersion.h"

#include <algorithm>
#include <cmath>

namespace harbex {

std::string FeedbackForm::trimmed(const std::string& text) {
    constexpr const char* space = " \t\n\r\v\f";
    auto start = text.find_first_not_of(space);
    if (start == std::string::npos)
        return {};
    auto end = text.find_last_not_of(space);
    return text.substr(start, end - start + 1);
}

std::string FeedbackForm::threadID() const {
    std::string text = thread.uuidString();
    // The parameter is unsigned because tolower is undefined for negative values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

FeedbackForm::Environment FeedbackForm::Environment::standard(FeedbackDiagnostics::Sources diagnostics) {
    Environment environment;
    environment.site = [] { return FeedbackSite::current(); };
    environment.keychain = Keychain::user();
    environment.http = &HttpClient::shared();
    environment.didStartConversation = [] { FeedbackConversations::shared().didStartConversation(); };
    // The settings are read where they are at the time of sending.
    environment.diagnostics = [sources = std::move(diagnostics)] {
        FeedbackDiagnostics::Sources now = sources;
        now.defaults = UserDefaults::standard();
        return FeedbackDiagnostics::collect(now);
    };
    environment.versionNumber = [] { return AppVersion::number(); };
    environment.versionDisplay = [] { return AppVersion::display(); };
    environment.build = [] { return AppVersion::build(); };
    environment.versionDescribed = [] { return AppVersion::described(); };
    return environment;
}

FeedbackForm::FeedbackForm(Environment environmentIn)
    : opened(MainQueue::shared().now()), environment(std::move(environmentIn)) {}

// Releasing alive with the form is what lets a completion still under way notice that it must not
// touch the members.
FeedbackForm::~FeedbackForm() { *alive = false; }

std::string FeedbackForm::rawValue(Kind kind) {
    switch (kind) {
    case Kind::feedback: return "feedback";
    case Kind::bug: return "bug";
    case Kind::feature: return "feature";
    }
    return "feedback";
}

std::string FeedbackForm::segmentTitle(Kind kind) {
    switch (kind) {
    case Kind::feedback: return "Feedback";
    case Kind::bug: return "Bug Report";
    case Kind::feature: return "Feature Request";
    }
    return "Feedback";
}

std::string FeedbackForm::noun(Kind kind) {
    switch (kind) {
    case Kind::feedback: return "feedback";
    case Kind::bug: return "bug report";
    case Kind::feature: return "feature request";
    }
    return "feedback";
}

std::string FeedbackForm::subjectPrompt(Kind kind) {
    switch (kind) {
    case Kind::feedback: return "Optional: what’s it about?";
    case Kind::bug: return "Optional: what went wrong?";
    case Kind::feature: return "Optional: what would you like Harbex to do?";
    }
    return "";
}

std::string FeedbackForm::messagePlaceholder(Kind kind) {
    switch (kind) {
    case Kind::feedback: return "Tell us what you think.";
    case Kind::bug: return "What did you do, what happened, and what did you expect instead?";
    case Kind::feature: return "Describe the idea, and what it would help with.";
    }
    return "";
}

bool FeedbackForm::canSend() const {
    if (state.get().state == SendState::Case::sending)
        return false;
    // Characters, not bytes: "éé" is two.
    const auto text = trimmed(message.get());
    std::size_t characters = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes of "é", C3
    // A9, count once. This counts code points: a letter followed by a separate combining accent
    // counts as two.
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    return characters >= 3;
}

std::string FeedbackForm::diagnosticsText() const {
    return environment.diagnostics ? prettySortedText(environment.diagnostics()) : std::string();
}

void FeedbackForm::send() {
    if (state.get().state == SendState::Case::sending || !canSend())
        return;
    auto site = environment.site ? environment.site() : std::nullopt;
    // Without a site the call ends before anything has changed, so state and the typed text stay
    // as they were.
    if (!site)
        return;
    // Set before the request goes out, so a second call returns at the guard above.
    state.set({SendState::Case::sending, {}});

    const std::string number = environment.versionNumber ? environment.versionNumber() : "";
    const int build = environment.build ? environment.build() : 0;
    const std::string display = environment.versionDisplay ? environment.versionDisplay() : "";
    const double elapsed = MainQueue::shared().now() - opened;

    Json body = Json::object();
    body["kind"] = rawValue(kind.get());
    // The version is filled in only with a known number and a build of at least 1; otherwise it is
    // empty, though the X-Harbex-App header still carries display and build.
    body["version"] = !number.empty() && build >= 1 ? display : std::string();
    body["build"] = build;
    body["subject"] = trimmed(subject.get());
    body["message"] = trimmed(message.get());
    body["contact"] = trimmed(contact.get());
    // Seconds become whole milliseconds, cut rather than rounded: 12.3456 gives 12345.
    body["elapsed"] = static_cast<std::int64_t>(std::trunc(elapsed * 1000));
    if (includeDiagnostics.get() && environment.diagnostics)
        body["diagnostics"] = environment.diagnostics();

    HttpRequest request;
    request.method = "POST";
    request.url = FeedbackSite::appending(*site, "api/feedback");
    request.timeoutSeconds = 20;
    const std::string appHeader = display + " (Build " + std::to_string(build) + ")";
    request.headers = {{"Content-Type", "application/json"}, {"X-Harbex-App", appHeader}};

    // Without an identity the feedback still goes out, just without authorization and "thread".
    // The thread has to be added before the body is serialized below.
    auto identity = FeedbackKeychain::loadOrCreate(environment.keychain);
    if (identity) {
        FeedbackConversations::authorize(request, identity->identity, appHeader);
        body["thread"] = threadID();
    }
    request.body = compactText(body);
    sentRequest = request;

    // Only an identity this send made may go when replies can't reach us: one
    // that served earlier conversations keeps them reachable.
    const bool createdHere = identity && identity->created;
    // The completion owns copies of the keychain and the callback, so it can use them after the
    // form is gone; the weak pointer tells it whether the form's members may still be used.
    std::weak_ptr<bool> weak = alive;
    // The outcome's effects on the reply channel and the identity hold even
    // when the window closed while the request was under way.
    auto finish = [this, weak, createdHere, keychain = environment.keychain,
                   didStart = environment.didStartConversation](HttpClient::Result result) {
        auto outcome = interpret(result);
        if (outcome.state.state == SendState::Case::sent) {
            if (outcome.replies) {
                if (didStart)
                    didStart();
            } else if (createdHere) {
                // A failed send reaches neither branch, so a new identity stays stored for the
                // next attempt.
                FeedbackKeychain::remove(keychain);
            }
        }
        if (!weak.lock())
            return;
        // Set before state, so whoever reacts to sent finds hasReplies already updated.
        if (outcome.state.state == SendState::Case::sent)
            hasReplies.set(outcome.replies);
        state.set(outcome.state);
    };
    environment.http->send(std::move(request), finish);
}

FeedbackForm::Outcome FeedbackForm::interpret(const HttpClient::Result& result) {
    if (!result)
        return {SendState::failed(unreachable), false};
    const auto& response = result.value();
    // A body that isn't a JSON object becomes an empty one and so counts as a failure. Success
    // takes a 2xx status and a boolean true: status 200 with {"ok": 1} fails.
    auto object = parseJsonObject(response.body).value_or(Json::object());
    auto ok = object.find("ok");
    const bool success = response.status >= 200 && response.status <= 299 && !object.empty() && ok != object.end() &&
                         ok->is_boolean() && ok->get<bool>();
    if (!success) {
        auto error = object.find("error");
        return {SendState::failed(error != object.end() && error->is_string() ? error->get<std::string>() : refused),
                false};
    }
    auto replies = object.find("replies");
    return {{SendState::Case::sent, {}}, replies != object.end() && replies->is_boolean() && replies->get<bool>()};
}

// Kind, contact and the diagnostics choice stay for the next message. The new thread keeps it
// apart from the earlier conversation, and state changes last, once the fields are ready.
void FeedbackForm::sendMore() {
    subject.set("");
    message.set("");
    opened = MainQueue::shared().now();
    thread = UUID::random();
    state.set({SendState::Case::editing, {}});
}

} // namespace harbex
