/*
 * Builds the feedback form and the tickets screen. FeedbackFormView shows the form's sections
 * until its state is sent, then the confirmation; FeedbackConversationsView sets a sidebar of
 * threads beside the selected conversation. Clicking a row goes through select, which updates the
 * selection and the store together and marks the thread as seen. Many button and text callbacks
 * keep references to the form, the selection or the store, so those objects must outlive the
 * views. Drafts, send flags and failures live in State under keys that contain the thread's id,
 * which keeps conversations apart.
 */
#include "Feedback/Views/FeedbackViews.h"

#include "Foundation/Calendar.h"
#include "Foundation/MainQueue.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "UI/State.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;
using SettingsRows::labelledRow;
using SettingsRows::section;

namespace {

// The quotes make "at" plain text; without them its "a" would be read as the AM/PM field used at
// the end of the pattern.
std::string shortDateTime(Date date) { return Calendar::current().format(date, "MMM d, yyyy 'at' h:mm a"); }

// "now", "5m ago", "3h ago", "2d ago", "6w ago".
std::string narrowAge(Date then, Date now) {
    // A time ahead of the clock would give a negative age; it is raised to zero and shows as
    // "now".
    const double seconds = std::max(0.0, now - then);
    if (seconds < 60)
        return "now";
    // The largest unit comes first because the loop takes the first one that fits. The count is
    // cut, not rounded: 13 days is 1.86 weeks and shows as "1w ago", and 119 seconds shows as "1m
    // ago".
    struct Unit {
        double seconds;
        const char* suffix;
    } units[] = {{7 * 86400, "w"}, {86400, "d"}, {3600, "h"}, {60, "m"}};
    for (const auto& unit : units)
        if (seconds >= unit.seconds)
            return std::to_string(static_cast<long>(seconds / unit.seconds)) + unit.suffix + " ago";
    return "now";
}

// conversationHeader uses the colour twice, in full for the label and faintly for the capsule
// behind it.
Color statusColor(FeedbackThreadStatus status) {
    switch (status) {
    case FeedbackThreadStatus::open: return Color::gray;
    case FeedbackThreadStatus::replied: return Color::blue;
    case FeedbackThreadStatus::waiting: return Color::orange;
    case FeedbackThreadStatus::resolved: return Color::green;
    }
    return Color::gray;
}

// The font and the orange are set on the whole row, so the symbol and the text both take them.
// Callers choose the font: callout in the form, caption in the narrower places.
View warningLabel(const std::string& text, Font font) {
    return HStack(Alignment::firstTextBaseline, 4,
                  {Symbol("exclamationmark.triangle.fill"),
                   // Up to two lines, taken in height rather than cut off in width.
                   Text(text).lineLimit(2).multilineTextAlignment(TextAlignment::leading).fixedSize(false, true)})
        .font(font)
        .foregroundStyle(Paint(Color::orange));
}

// A placeholder over an editor's top-leading corner while its text is empty;
// clicks go through to the editor. The editor keeps its place in the tree
// with or without the placeholder: moved, it would be a new editor, and the
// keyboard would leave it at the first letter typed.
View editorWithPlaceholder(View editor, const std::string& text, const std::string& placeholder, double top,
                           double leading) {
    // An empty overlay instead of none gives both branches the same shape around the editor.
    if (!text.empty())
        return editor.overlay(Alignment::topLeading, EmptyView());
    return editor.overlay(Alignment::topLeading, Text(placeholder)
                                                     .foregroundStyle(Paint(Style::tertiary))
                                                     .padding(EdgeInsets{top, leading, 0, 0})
                                                     .allowsHitTesting(false));
}

// Shown in place of the form once its state is sent. What it offers depends on hasReplies: without
// it there is no "View Conversation" button and no sentence about Tickets.
View confirmation(FeedbackForm& form, const std::function<void()>& close,
                  const std::function<void(const std::string&)>& viewConversation) {
    // sendMore runs inside withAnimation, as send does in formBar, so the change between
    // confirmation and form is animated both ways.
    std::vector<View> buttons{
        Button("Send More", [&form] { withAnimation(Animation::spring(0.3, 1.0), [&] { form.sendMore(); }); })};
    if (form.hasReplies.get()) {
        // The id is copied while the view is built, so the button opens the thread of this message
        // and does not read the form after close() has run.
        const std::string thread = form.threadID();
        buttons.push_back(Button("View Conversation", [close, viewConversation, thread] {
            close();
            if (viewConversation)
                viewConversation(thread);
        }));
    }
    // Return presses this button, as it presses "Send" in the form; the two are not shown
    // together, because FeedbackFormView returns one or the other.
    buttons.push_back(
        Button("Done", close, ButtonStyle::borderedProminent).keyboardShortcut({"return", KeyModifier::none}));
    std::vector<View> parts{
        Symbol("checkmark.circle.fill").symbolSize(44).foregroundStyle(Paint(Color::green)),
        Text("Thank You").font(Font::system(17, Weight::semibold)),
        Text("Your " + FeedbackForm::noun(form.kind.get()) + " was sent.").foregroundStyle(Paint(Style::secondary)),
    };
    if (form.hasReplies.get())
        parts.push_back(Text("Replies appear in Tickets, and Harbex lets you know when one arrives.")
                            .font(Font::callout())
                            .foregroundStyle(Paint(Style::secondary))
                            .multilineTextAlignment(TextAlignment::center)
                            .frame(Frame{.maxWidth = 360}));
    parts.push_back(HStack(Alignment::center, 10, buttons).padding(Edge::top, 6));
    // The width equals the form's 520, so only the height differs between the two, 320 against
    // 600.
    return VStack(Alignment::center, 14, parts).frame(Frame{.width = 520, .height = 320});
}

} // namespace

// These words are for the screen only. Stored data uses those of rawValue, so the wording here can
// change without touching saved conversations.
std::string statusLabel(FeedbackThreadStatus status) {
    switch (status) {
    case FeedbackThreadStatus::open: return "Open";
    case FeedbackThreadStatus::replied: return "Replied";
    case FeedbackThreadStatus::waiting: return "Waiting for You";
    case FeedbackThreadStatus::resolved: return "Resolved";
    }
    return "Open";
}

namespace {

// The kind, subject and version, with what sending means.
View aboutSection(FeedbackForm& form) {
    std::vector<std::string> kinds;
    for (auto kind : FeedbackForm::allKinds)
        kinds.push_back(FeedbackForm::segmentTitle(kind));
    // The picker works with positions in allKinds, and the cast uses the kind's number as its
    // position. The enumerators must therefore run from 0 in the same order as allKinds, or the
    // picker marks one kind and sets another.
    const int selected = static_cast<int>(form.kind.get());
    return section(
        "",
        {labelledRow("Type",
                     Picker(kinds, selected, [&form](int index) { form.kind.set(FeedbackForm::allKinds[index]); })),
         labelledRow("Subject", TextField(FeedbackForm::subjectPrompt(form.kind.get()), form.subject.get(),
                                          [&form](const std::string& text) { form.subject.set(text); })
                                    .frameWidth(330)
                                    .testId("feedback.subject")),
         labelledRow("Version", Text(form.versionDescribed()).foregroundStyle(Paint(Style::secondary)))},
        "Goes straight to Harbex’s developer, with the version you’re running. Developer replies can be delivered "
        "anonymously to this Harbex installation. No account or personal information is required.");
}

// The message editor has the keyboard when the form first shows: what a user
// came to write goes there.
View messageSection(FeedbackForm& form) {
    return Stateful<bool>("feedback.messageFocused", true, [&form](State<bool> focused) {
        // The editor's text goes straight into the form, where canSend and the placeholder test
        // below read it; this view keeps no copy. Focus is the one thing held in the State.
        View editor = TextEditor(form.message.get(), [&form](const std::string& text) { form.message.set(text); })
                          .focused(*focused, focused.setter())
                          .testId("feedback.message")
                          .font(Font::body())
                          .frame(Frame{.minHeight = 150});
        return section("Message", {editorWithPlaceholder(editor, form.message.get(),
                                                         FeedbackForm::messagePlaceholder(form.kind.get()), 1, 5)});
    });
}

// "What’s included", folded open or shut, over the diagnostics' text.
View whatsIncluded(FeedbackForm& form) {
    // diagnosticsShownAtFirst is just the starting value; after that the button below turns the
    // state over.
    return Stateful<bool>("feedback.whatsIncluded", form.diagnosticsShownAtFirst, [&form](State<bool> open) {
        // The Spacer stretches the label across the row, so the empty part to the right belongs to
        // the button as well. The chevron points right when shut and is turned 90 degrees to point
        // down when open.
        std::vector<View> parts{Button(
            HStack(Alignment::center, 6,
                   {Symbol("chevron.right").font(Font::system(11, Weight::semibold)).rotationEffect(*open ? 90 : 0),
                    Text("What’s included"), Spacer()}),
            [open] { open.set(!*open); })};
        // The form is asked for the text while the section is open, so a shut section does no work
        // for it.
        if (*open)
            parts.push_back(Text(form.diagnosticsText())
                                .font(Font::monospaced(10))
                                .foregroundStyle(Paint(Style::secondary))
                                .maxWidth(Alignment::leading)
                                .testId("feedback.diagnostics"));
        return VStack(Alignment::leading, 6, parts);
    });
}

// The contact and the diagnostics switch, with what is sent; `turnedOn` counts the switch's turns on.
View privacySection(FeedbackForm& form, const State<int>& turnedOn, const std::string& id) {
    // The rows and the footer both follow includeDiagnostics: the foldable text is there only
    // while the switch is on, and the footer's "shown above" refers to it.
    std::vector<View> rows{
        labelledRow("Contact",
                    TextField("Optional: an email address, if you’d rather get replies by email", form.contact.get(),
                              [&form](const std::string& text) { form.contact.set(text); })
                        .frameWidth(330)),
        Toggle("Include app diagnostics", form.includeDiagnostics.get(),
               [&form, turnedOn](bool on) {
                   // The form is set before the counter. The counter goes up on a turn on and is
                   // left alone on a turn off: on, off, on from 0 leaves it at 2, and
                   // FeedbackFormView builds the section's id from that number.
                   form.includeDiagnostics.set(on);
                   if (on)
                       turnedOn.set(*turnedOn + 1);
               }),
    };
    if (form.includeDiagnostics.get())
        rows.push_back(whatsIncluded(form));
    return section("", rows,
                   form.includeDiagnostics.get()
                       ? "macOS’s version and which Harbex features are on — exactly what’s shown above. Never "
                         "your files, conversations, passwords or anything else."
                       : "Only what you write here is sent. Diagnostics help with bugs, but stay off unless you "
                         "turn them on.")
        .id(id)
        .testId("feedback.privacy");
}

// The failed and sending states have something to show; the others get an empty view. The sent
// state does not come here, since FeedbackFormView returns the confirmation before it builds the
// bar.
View sendStatus(const FeedbackForm::SendState& state) {
    if (state.state == FeedbackForm::SendState::Case::failed)
        // Before the flexible space, so that the whole sentence fits in its two lines.
        return warningLabel(state.message, Font::callout()).layoutPriority(1).testId("feedback.status");
    // The spinner's 14 by 14 frame is the same size the composer and the tickets header use.
    if (state.state == FeedbackForm::SendState::Case::sending)
        return HStack(Alignment::center, 6,
                      {ProgressView(std::nullopt, ProgressStyle::spinner).frame(14, 14),
                       Text("Sending…").foregroundStyle(Paint(Style::secondary))});
    return EmptyView();
}

// Cancel just calls close; nothing here clears what was written. Send stays disabled until
// form.canSend() agrees, which blocks its Return shortcut along with the click.
View formBar(FeedbackForm& form, const std::function<void()>& close, View status) {
    return HStack(Alignment::center, 10,
                  {status, Spacer(),
                   // The buttons keep their whole titles; the status wraps in what is left.
                   Button("Cancel", close).keyboardShortcut({"escape", KeyModifier::none}).fixedSize(),
                   Button(
                       "Send", [&form] { withAnimation(Animation::spring(0.3, 1.0), [&] { form.send(); }); },
                       ButtonStyle::borderedProminent)
                       .keyboardShortcut({"return", KeyModifier::none})
                       .fixedSize()
                       .disabled(!form.canSend())
                       .testId("feedback.send")})
        .padding(EdgeInsets{4, 20, 18, 20});
}

} // namespace

View FeedbackFormView(FeedbackForm& form, std::function<void()> close,
                      std::function<void(const std::string& threadId)> viewConversation) {
    const auto& state = form.state.get();
    // Tested before any section is built, so the confirmation replaces the whole form, bar
    // included.
    if (state.state == FeedbackForm::SendState::Case::sent)
        return confirmation(form, close, viewConversation).testId("feedback.confirmation");
    View first = aboutSection(form);
    View message = messageSection(form);
    // Each time the diagnostics are turned on, the section grows under the
    // switch: the form scrolls once so that its footer shows whole.
    const auto turnedOn = State<int>::at("feedback.diagnosticsTurnedOn", 0);
    // The count makes the id differ after each turn on: "feedback.privacy.1", then
    // "feedback.privacy.2". With a fixed id the scroll target would be the same the second time.
    const std::string thirdId = "feedback.privacy." + std::to_string(*turnedOn);
    View third = privacySection(form, turnedOn, thirdId);
    View bar = formBar(form, close, sendStatus(state));
    View fields = ScrollView(Axis::vertical, VStack(Alignment::leading, 18, {first, message, third}).padding(20));
    // While the count is 0, diagnostics that were already on do not move the form, so it shows
    // from its top. Turning the switch off removes the target as well.
    if (form.includeDiagnostics.get() && *turnedOn > 0)
        fields = fields.scrollPosition(ScrollPosition::to(thirdId, Alignment::bottom));
    // The bar sits outside the scroll view, so Cancel, Send and the status stay in sight however
    // long the fields grow.
    return VStack(Alignment::leading, 0, {fields, bar})
        .frame(Frame{.width = 520, .height = 600})
        .testId("feedback.form");
}

// The one place where the selection and store.visibleThread change together; setting just one
// would let them disagree. None clears both. An id the store does not have is still selected, but
// nothing is marked as seen and ticketDetail shows its placeholder.
void select(ConversationSelection& selection, FeedbackConversations& store, std::optional<std::string> thread) {
    selection.thread.set(thread);
    store.visibleThread = thread;
    if (thread)
        if (auto shown = store.thread(*thread))
            store.markSeen(*shown);
}

void selectFirst(ConversationSelection& selection, FeedbackConversations& store) {
    // A selection the store still has is kept, so the user stays in the same conversation. The
    // selection needs no change then, but the store's visibleThread is set again and the thread
    // marked as seen.
    if (const auto& current = selection.thread.get())
        if (auto shown = store.thread(*current)) {
            store.visibleThread = *current;
            store.markSeen(*shown);
            return;
        }
    // Uses the same sections as ticketList, so the thread picked is the top row of the sidebar:
    // the newest open one, else the newest resolved one.
    auto sections = FeedbackConversationRules::sections(store.threads.get());
    std::optional<std::string> first;
    if (!sections.open.empty())
        first = sections.open.front().id;
    else if (!sections.resolved.empty())
        first = sections.resolved.front().id;
    // With no threads at all, first is still empty and select clears the selection.
    select(selection, store, first);
}

// The sender is tested first, so isReport changes the wording for the user's messages alone.
// messageList passes it as true for the message with id 0.
std::string messageLabel(const FeedbackMessage& message, bool isReport) {
    std::string prefix = message.from == FeedbackMessage::Sender::developer ? "Developer · "
                         : isReport                                         ? "Your report · "
                                                                            : "You · ";
    return prefix + shortDateTime(message.at);
}

View MessageBubble(const FeedbackMessage& message, bool isReport) {
    // One flag decides the side, the fill colour and the alignment, so that the user's bubbles sit
    // on the right in the accent colour and the developer's on the left in grey.
    const bool fromUser = message.from == FeedbackMessage::Sender::user;
    // Each paragraph keeps its own direction: a right-to-left one lines up on the right.
    std::vector<View> paragraphs;
    // Splits at line breaks and keeps empty pieces: "a\n\nb" gives three paragraphs, the middle
    // one blank. An empty body still gives one.
    std::size_t start = 0;
    while (true) {
        auto end = message.body.find('\n', start);
        std::string piece = message.body.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // Judged piece by piece, so a Hebrew paragraph and an English one in the same message line
        // up on opposite sides. A blank piece counts as left to right.
        const bool rightToLeft = FeedbackTextDirection::isRightToLeft(piece);
        // A single space stands in for an empty piece so that the blank line keeps its height in
        // the bubble.
        paragraphs.push_back(Text(piece.empty() ? " " : piece)
                                 .multilineTextAlignment(rightToLeft ? TextAlignment::trailing : TextAlignment::leading)
                                 .maxWidth(rightToLeft ? Alignment::trailing : Alignment::leading));
        if (end == std::string::npos)
            break;
        // After a final line break, start equals the body's length. substr and find both allow
        // that, so the last piece is empty and the loop ends.
        start = end + 1;
    }
    // Fixed in height but not in width: long lines wrap, and the bubble grows to show them all.
    View bubble = VStack(Alignment::leading, 0, paragraphs)
                      .fixedSize(false, true)
                      .padding(EdgeInsets{9, 12, 9, 12})
                      .background(RoundedRectangle(12, CornerStyle::continuous)
                                      .fill(fromUser ? Paint(Style::accent).opacity(0.16)
                                                     : Paint(Style::quaternary).opacity(0.7)));
    View column = VStack(fromUser ? Alignment::trailing : Alignment::leading, 4,
                         {Text(messageLabel(message, isReport))
                              .font(Font::system(10, Weight::medium))
                              .foregroundStyle(Paint(Style::secondary)),
                          bubble})
                      .frame(Frame{.maxWidth = 460, .alignment = fromUser ? Alignment::trailing : Alignment::leading});
    // The spacer on the far side keeps at least 60 points free, so a bubble does not reach across
    // the whole list even in a narrow window.
    return fromUser ? HStack(Alignment::top, 0, {Spacer(60), column}) : HStack(Alignment::top, 0, {column, Spacer(60)});
}

namespace {

// A reply's send: once at a time, the draft cleared when it went, the failure kept when it did not.
std::function<void()> replySender(FeedbackConversations& store, const FeedbackThread& thread, State<std::string> draft,
                                  State<bool> sending, State<std::optional<std::string>> failure) {
    // The thread is copied and the states are held by value, so the closure does not depend on the
    // arguments it was made from. The store is a reference and must outlive it.
    return [&store, thread, draft, sending, failure] {
        const std::string text = FeedbackForm::trimmed(*draft);
        // The same two conditions disable the composer's button. They are tested again here
        // because the button shows the state of the last build, and a second press could come
        // before the next one.
        if (text.empty() || *sending)
            return;
        // Set before the call to the store: if the completion ran at once, setting it afterwards
        // would leave the flag on and the button disabled. Clearing the failure removes the last
        // attempt's warning.
        sending.set(true);
        failure.set(std::nullopt);
        // The flag is cleared nowhere else, so the composer waits until the store calls this. On
        // an error the draft is left alone and the user can send it again.
        store.send(text, thread, [draft, sending, failure](std::optional<FeedbackError> error) {
            if (error) {
                failure.set(error->message);
            } else {
                draft.set("");
            }
            sending.set(false);
        });
    };
}

// The date here is when the conversation was created, while the age in ticketRow counts from its
// last change, so the two can differ.
View conversationHeader(const FeedbackThread& thread) {
    return HStack(Alignment::center, 10,
                  {VStack(Alignment::leading, 3,
                          {Text(thread.title()).font(Font::system(15, Weight::semibold)).lineLimit(2),
                           Text(thread.detail() + " · Sent " + shortDateTime(thread.createdAt))
                               .font(Font::callout())
                               .foregroundStyle(Paint(Style::secondary))}),
                   Spacer(),
                   Text(statusLabel(thread.status))
                       .font(Font::system(10, Weight::semibold))
                       .foregroundStyle(Paint(statusColor(thread.status)))
                       .padding(EdgeInsets{3, 8, 3, 8})
                       .background(Capsule().fill(Paint(statusColor(thread.status)).opacity(0.14)))
                       .testId("conversation.status")})
        .padding(EdgeInsets{12, 18, 12, 18});
}

View messageList(const FeedbackThread& thread) {
    std::vector<View> bubbles;
    // The id serves as the scroll target below, so message ids must be unique within a thread. Id
    // 0 marks the report that began the conversation.
    for (const auto& message : thread.messages)
        bubbles.push_back(MessageBubble(message, message.id == 0).id("message." + std::to_string(message.id)));
    // back() needs at least one message, hence the test before the scroll position is set. The
    // animation is tied to the number of messages, so an arrival moves the list and other rebuilds
    // leave it still.
    View list = ScrollView(Axis::vertical, VStack(Alignment::center, 14, bubbles).padding(18));
    // The newest message's bottom edge stays in view as messages arrive.
    if (!thread.messages.empty())
        list = list.scrollPosition(
                       ScrollPosition::to("message." + std::to_string(thread.messages.back().id), Alignment::bottom))
                   .animation(Animation::spring(0.5, 1.0), std::to_string(thread.messages.size()));
    return list;
}

// The reply's editor and send button, with the resolved note above and a failure below.
View composer(const FeedbackThread& thread, const State<std::string>& draft, const State<bool>& sending,
              const State<std::optional<std::string>>& failure, const std::function<void()>& send) {
    std::vector<View> parts;
    if (thread.status == FeedbackThreadStatus::resolved)
        parts.push_back(Text("This conversation is resolved. Replying opens it again.")
                            .font(Font::caption())
                            .foregroundStyle(Paint(Style::secondary)));
    // The editor grows with its lines from 40 to 110 points, then scrolls.
    const auto lines = static_cast<double>(std::count(draft->begin(), draft->end(), '\n') + 1);
    // The height is 17 points a line plus 12, held within the limits: one line gives 29, raised to
    // 40; two give 46; five give 97; six give 114, cut to 110. Only line breaks are counted, so a
    // long line that wraps is still one.
    View editor =
        TextEditor(*draft, draft.setter())
            .testId("conversation.editor")
            .font(Font::body())
            .frame(Frame{.height = std::clamp(lines * 17 + 12, 40.0, 110.0)})
            .maxWidth()
            .padding(6)
            .background(RoundedRectangle(8, CornerStyle::continuous).fill(Paint(Style::quaternary).opacity(0.5)));
    // Command-Return sends, which leaves plain Return to the editor for new lines. A draft of
    // blanks alone disables the button, by the same trimming that replySender applies.
    View sendButton = Button(*sending ? ProgressView(std::nullopt, ProgressStyle::spinner).frame(14, 14) : Text("Send"),
                             send, ButtonStyle::borderedProminent)
                          .keyboardShortcut({"return", KeyModifier::command})
                          .help("Send (⌘↩)")
                          .disabled(*sending || FeedbackForm::trimmed(*draft).empty())
                          .testId("conversation.send");
    // The placeholder is laid over the editor with its 6 points of padding, so its leading inset
    // is 11 where the form's unpadded editor uses 5. Change the padding and these offsets have to
    // follow.
    parts.push_back(
        HStack(Alignment::bottom, 10, {editorWithPlaceholder(editor, *draft, "Write a reply…", 6, 11), sendButton}));
    // Stays until the next attempt, when replySender clears it.
    if (*failure)
        parts.push_back(warningLabel(**failure, Font::caption()).testId("conversation.failure"));
    return VStack(Alignment::leading, 8, parts).padding(14);
}

} // namespace

View ConversationView(const FeedbackThread& thread, FeedbackConversations& store) {
    // The thread's id is part of the three state keys, so a draft, a running send or a failure in
    // one conversation does not show up in another. The builder copies the thread, because it may
    // run after the reference has gone, and keeps the store by reference.
    return Stateful<std::string>("conversation.draft." + thread.id, "", [&store, thread](State<std::string> draft) {
        auto sending = State<bool>::at("conversation.sending." + thread.id, false);
        auto failure = State<std::optional<std::string>>::at("conversation.failure." + thread.id, std::nullopt);
        const auto send = replySender(store, thread, draft, sending, failure);
        View header = conversationHeader(thread);
        View list = messageList(thread);
        View reply = composer(thread, draft, sending, failure, send);
        // The list's limits of 1e9 are larger than any window, so it takes all the height that is
        // left and the reply box stays at the bottom.
        return VStack(Alignment::leading, 0,
                      {header, Divider(),
                       list.frame(Frame{.maxWidth = 1e9, .maxHeight = 1e9, .alignment = Alignment::top}), Divider(),
                       reply});
    });
}

namespace {

View ticketsHeader(FeedbackConversations& store, const std::function<void()>& showFeedbackForm) {
    // While a check runs, the spinner takes the button's place, so a second one cannot be started
    // from here.
    View refresh = store.isChecking.get()
                       ? ProgressView(std::nullopt, ProgressStyle::spinner).frame(14, 14)
                       : Button(
                             Symbol("arrow.clockwise"), [&store] { store.refresh(); }, ButtonStyle::borderless)
                             .help("Check for Replies")
                             .testId("tickets.refresh");
    return HStack(Alignment::center, 8,
                  {Text("Tickets").font(Font::headline()), Spacer(), refresh,
                   Button(Symbol("square.and.pencil"), showFeedbackForm, ButtonStyle::borderless).help("Feedback")})
        .padding(EdgeInsets{10, 14, 10, 14});
}

// A thread in the sidebar: the unread dot, its title and status, its age; a click selects it.
View ticketRow(const FeedbackThread& thread, ConversationSelection& selection, FeedbackConversations& store, Date now) {
    // Comes from the store, not from the thread alone, because FeedbackThread::unread needs to be
    // told how far the user has read.
    const int unread = store.unread(thread);
    // With nothing selected, the comparison with an empty optional is false for every row.
    const bool isSelected = selection.thread.get() == thread.id;
    // A read thread still gets its circle, in a clear colour, so titles line up whether or not
    // there is a dot. The text column has priority over the spacer, and the age keeps its full
    // width, so a long title is cut first.
    View content = HStack(Alignment::firstTextBaseline, 8,
                          {Circle().fill(unread > 0 ? Paint(Style::accent) : Paint(Color::clear)).frame(7, 7),
                           VStack(Alignment::leading, 2,
                                  {Text(thread.title())
                                       .font(Font::system(13, unread > 0 ? Weight::semibold : Weight::regular))
                                       .lineLimit(1),
                                   Text(thread.detail() + " · " + statusLabel(thread.status))
                                       .font(Font::caption())
                                       .foregroundStyle(Paint(Style::secondary))
                                       .lineLimit(1)})
                               .layoutPriority(1),
                           Spacer(0),
                           Text(narrowAge(thread.updatedAt, now))
                               .font(Font::caption2())
                               .foregroundStyle(Paint(Style::tertiary))
                               .fixedSize()})
                       .paddingVertical(3)
                       .paddingHorizontal(8)
                       .maxWidth(Alignment::leading)
                       .background(RoundedRectangle(6, CornerStyle::continuous)
                                       .fill(isSelected ? Paint(Style::accent).opacity(0.18) : Paint(Color::clear)));
    // The click keeps a copy of the id and looks the thread up again through select, so it does
    // not act on an old copy of the thread.
    return Button(content, [&selection, &store, id = thread.id] { select(selection, store, id); })
        .testId("tickets.row." + thread.id);
}

// The open threads, then the resolved ones, each under its title when it has any.
std::vector<View> ticketList(ConversationSelection& selection, FeedbackConversations& store, Date now) {
    // sections returns sorted copies, and this variable must last through the loop below, which
    // points into it.
    auto sections = FeedbackConversationRules::sections(store.threads.get());
    std::vector<View> list;
    // The pairs hold pointers because an initializer list with the vectors themselves would copy
    // all the threads again.
    for (const auto& [title, threads] :
         {std::pair<const char*, const std::vector<FeedbackThread>*>{"Open", &sections.open},
          {"Resolved", &sections.resolved}}) {
        if (threads->empty())
            continue;
        list.push_back(Text(title)
                           .font(Font::system(11, Weight::semibold))
                           .foregroundStyle(Paint(Style::secondary))
                           .padding(EdgeInsets{8, 8, 2, 8}));
        // All rows get the same `now`, so two threads changed at the same moment show the same
        // age.
        for (const auto& thread : *threads)
            list.push_back(ticketRow(thread, selection, store, now));
    }
    return list;
}

std::vector<View> ticketsFooter(FeedbackConversations& store) {
    std::vector<View> footer;
    // A problem goes above the standing note and is shown for as long as the store holds one.
    if (const auto& problem = store.problem.get())
        footer.push_back(warningLabel(*problem, Font::caption()).testId("tickets.problem"));
    footer.push_back(
        Text("Developer replies are delivered anonymously to this Harbex installation. No account or personal "
             "information is required.")
            .font(Font::caption())
            .foregroundStyle(Paint(Style::secondary)));
    return footer;
}

// The header and the footer stay outside the scroll view, so the refresh button and any problem
// remain visible with a long list. The width is fixed at 260, and the detail beside it takes the
// rest.
View ticketsSidebar(ConversationSelection& selection, FeedbackConversations& store,
                    const std::function<void()>& showFeedbackForm, Date now) {
    View header = ticketsHeader(store, showFeedbackForm);
    std::vector<View> list = ticketList(selection, store, now);
    std::vector<View> footer = ticketsFooter(store);
    return VStack(Alignment::leading, 0,
                  {header,
                   ScrollView(Axis::vertical, VStack(Alignment::leading, 2, list).padding(6))
                       .frame(Frame{.maxWidth = 1e9, .maxHeight = 1e9, .alignment = Alignment::top}),
                   VStack(Alignment::leading, 6, footer).padding(14).maxWidth(Alignment::leading)})
        .frame(Frame{.width = 260, .maxHeight = 1e9, .alignment = Alignment::top})
        .background(Paint(Style::primary).opacity(0.03));
}

// Meant for a store with no threads at all; ticketDetail shows a different text when there are
// some but none is chosen.
View noTickets(const std::function<void()>& showFeedbackForm) {
    return VStack(Alignment::center, 10,
                  {Symbol("bubble.left.and.bubble.right").symbolSize(36).foregroundStyle(Paint(Style::secondary)),
                   Text("No Tickets Yet").font(Font::system(15, Weight::semibold)),
                   Text("Feedback you send from Harbex appears here, with the developer’s replies.")
                       .foregroundStyle(Paint(Style::secondary))
                       .multilineTextAlignment(TextAlignment::center),
                   Button("Feedback…", showFeedbackForm).padding(Edge::top, 4)})
        .padding(40);
}

// The selected conversation, else a word to choose one, else the empty state.
View ticketDetail(ConversationSelection& selection, FeedbackConversations& store,
                  const std::function<void()>& showFeedbackForm) {
    View detail = EmptyView();
    Alignment detailAlignment = Alignment::center;
    const auto& selectedId = selection.thread.get();
    // The selection may name a thread the store no longer has. That is handled like no selection,
    // so the detail falls back to one of the two texts below.
    if (auto shown = selectedId ? store.thread(*selectedId) : std::nullopt) {
        // The id changes with the thread, so choosing another conversation gives a new view and
        // does not carry over the old one's scroll position.
        detail = ConversationView(*shown, store).id("conversation." + shown->id);
        // A conversation is pinned to the top; the two placeholder texts keep the centre set
        // above.
        detailAlignment = Alignment::top;
    } else if (!store.threads.get().empty())
        detail = Text("Choose a conversation.").foregroundStyle(Paint(Style::secondary));
    else
        detail = noTickets(showFeedbackForm);
    return detail.frame(Frame{.maxWidth = 1e9, .maxHeight = 1e9, .alignment = detailAlignment});
}

} // namespace

View FeedbackConversationsView(ConversationSelection& selection, FeedbackConversations& store,
                               std::function<void()> showFeedbackForm) {
    // Read once for each build and handed down, so the ages in the sidebar are measured from one
    // instant. They move on when the view is next built.
    const Date now = MainQueue::shared().now();
    View sidebar = ticketsSidebar(selection, store, showFeedbackForm, now);
    View detail = ticketDetail(selection, store, showFeedbackForm);
    return HStack(Alignment::top, 0, {sidebar, Divider(), detail});
}

} // namespace harbex
