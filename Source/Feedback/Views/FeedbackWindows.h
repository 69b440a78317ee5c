#pragma once

#include "Feedback/FeedbackDiagnostics.h"

#include <optional>
#include <string>

namespace harbex {

// The one "Send Feedback" window. show() opens it, or brings it forward with
// the draft intact; closing it discards the form.
namespace FeedbackWindow {
// The facts a form may send with the user's consent; until the application
// hands in its own, those this layer collects by itself.
void install(FeedbackDiagnostics::Sources diagnostics);
void show();
void close();
bool isOpen();
} // namespace FeedbackWindow

// The one "Tickets" window of conversations with the developer. show(thread)
// selects that conversation (the selection outlives the window), brings the
// window forward and checks for replies.
namespace FeedbackConversationsWindow {
void show(std::optional<std::string> thread = std::nullopt);
void close();
bool isOpen();
} // namespace FeedbackConversationsWindow

// Connects the reply store to the notification clicks that open the
// conversations window, and starts it: the last step of launching.
void startFeedback();

} // namespace harbex
