#pragma once

#include "Feedback/FeedbackDiagnostics.h"
#include "Foundation/Date.h"
#include "Foundation/Http/HttpClient.h"
#include "Foundation/Json.h"
#include "Foundation/Published.h"
#include "Foundation/UUID.h"
#include "Platform/Keychain.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harbex {

// What the feedback form holds and does, apart from how it looks: one request
// to "api/feedback" per press of Send, and what the answer means.
class FeedbackForm {
public:
    enum class Kind { feedback, bug, feature };
    static constexpr Kind allKinds[] = {Kind::feedback, Kind::bug, Kind::feature};

    struct SendState {
        enum class Case { editing, sending, sent, failed };
        Case state = Case::editing;
        std::string message; // for failed
        bool operator==(const SendState&) const = default;
        static SendState failed(std::string text) { return {Case::failed, std::move(text)}; }
    };

    struct Environment {
        std::function<std::optional<std::string>()> site;
        Keychain keychain = Keychain::user();
        HttpClient* http = nullptr;
        std::function<void()> didStartConversation;
        std::function<Json()> diagnostics;
        // The bundle's "CFBundleShortVersionString", display version and build.
        std::function<std::string()> versionNumber;
        std::function<std::string()> versionDisplay;
        std::function<int()> build;
        std::function<std::string()> versionDescribed; // "Harbex 2.4.1 · Build 312"

        // The application's site, keychain, HTTP client and reply store, with
        // the diagnostics collected from `diagnostics`.
        static Environment standard(FeedbackDiagnostics::Sources diagnostics = FeedbackDiagnostics::standardSources());
    };

    static constexpr const char* unreachable =
        "Couldn’t reach Harbex’s website. Check the internet connection and try again.";
    static constexpr const char* refused = "Feedback couldn’t be sent. Please try again.";

    explicit FeedbackForm(Environment environment);
    ~FeedbackForm();

    static std::string rawValue(Kind kind);
    static std::string segmentTitle(Kind kind);
    static std::string noun(Kind kind);
    static std::string subjectPrompt(Kind kind); // "Optional: what went wrong?"
    static std::string messagePlaceholder(Kind kind);

    Published<Kind> kind{Kind::feedback};
    Published<std::string> subject;
    Published<std::string> message;
    Published<std::string> contact;
    Published<bool> includeDiagnostics{false};
    Published<SendState> state;
    Published<bool> hasReplies{false};
    Date opened;
    UUID thread;

    // White space and line breaks taken from both ends.
    static std::string trimmed(const std::string& text);
    // The conversation this feedback starts, as the request carries it: lower case.
    std::string threadID() const;

    // Not while sending; else at least three characters once trimmed.
    bool canSend() const;
    void send();
    // After a sent form: empty subject and message, a new start and thread.
    void sendMore();
    // The diagnostics as the disclosure shows them: pretty, sorted keys.
    std::string diagnosticsText() const;

    std::string versionDescribed() const {
        return environment.versionDescribed ? environment.versionDescribed() : "Version unavailable";
    }
    // Off in the window; renders of the form show the diagnostics unfolded.
    bool diagnosticsShownAtFirst = false;

    // The request the last send made (tests read it back).
    const std::optional<HttpRequest>& lastRequest() const { return sentRequest; }

    struct Outcome {
        SendState state;
        bool replies = false;
    };
    // What an answer (or its absence) means for the form.
    static Outcome interpret(const HttpClient::Result& result);

private:
    Environment environment;
    std::optional<HttpRequest> sentRequest;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
