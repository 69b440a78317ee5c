#pragma once

#include "Feedback/FeedbackConversations.h"
#include "Feedback/FeedbackForm.h"
#include "Foundation/Published.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// The form of the "Send Feedback" window; its confirmation once sent.
// `viewConversation` is offered only when replies can reach us.
ui::View FeedbackFormView(FeedbackForm& form, std::function<void()> close,
                          std::function<void(const std::string& threadId)> viewConversation);

// Which conversation the "Tickets" window shows; it outlives the window.
struct ConversationSelection {
    Published<std::optional<std::string>> thread;
};

// The selection rule: the selected thread when the store has it (marked
// seen), else the first open thread, else the first resolved one.
void selectFirst(ConversationSelection& selection, FeedbackConversations& store);
// A new selection: the store learns which thread is on screen and marks it seen.
void select(ConversationSelection& selection, FeedbackConversations& store, std::optional<std::string> thread);

// The "Tickets" window's content: the sidebar of conversations beside the selected one.
ui::View FeedbackConversationsView(ConversationSelection& selection, FeedbackConversations& store,
                                   std::function<void()> showFeedbackForm);

// One conversation: header, messages as bubbles, and the reply composer.
ui::View ConversationView(const FeedbackThread& thread, FeedbackConversations& store);
// "Developer · ", "Your report · " or "You · " and the time.
std::string messageLabel(const FeedbackMessage& message, bool isReport);
ui::View MessageBubble(const FeedbackMessage& message, bool isReport);

std::string statusLabel(FeedbackThreadStatus status);

} // namespace harbex
