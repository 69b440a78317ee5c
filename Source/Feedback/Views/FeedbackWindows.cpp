/*
 * Keeps one "Send Feedback" window and one "Tickets" window, each held in a state object that
 * lasts as long as the process. The first show() builds a window, and later calls reapply its
 * level and bring the same one forward. Closing drops the window, after which show() builds a new
 * one. The content builders and handlers capture nothing and fetch the state again when they run,
 * so they see its current members. The two windows reach each other through callbacks: the form
 * can open a conversation, and the conversations can open the form. startFeedback() routes
 * notification clicks here as well.
 */
#include "Feedback/Views/FeedbackWindows.h"

#include "Feedback/Views/FeedbackViews.h"
#include "Foundation/UserDefaults.h"
#include "Shell/ShellSettings.h"
#include "UI/Qt/Windows.h"

#include <QGuiApplication>
#include <QScreen>

#include <memory>

namespace harbex {

namespace {

// The settings window's level rule: above other windows while "settingsOnTop" is on.
void follow(ui::Window& window) {
    // The setting is read at the moment of the call, so a window that is already open keeps its
    // level until it is next shown.
    window.setLevel(ShellSettings::settingsOnTop.get(*UserDefaults::standard()) ? ui::WindowLevel::dock + 2
                                                                                : ui::WindowLevel::normal);
}

// A window paints nothing of its own: without this its form would lie on black.
ui::View onWindowBackground(ui::View content) {
    using namespace ui;
    return ZStack({Rectangle().fill(Paint(Style::windowBackground)), std::move(content)});
}

void centreOnScreen(QWidget& window) {
    // Uses the area left free by panels and docks, and leaves the window where it is when there is
    // no primary screen. A 520 by 600 window in a free area of 1920 by 1040 at the origin lands at
    // (700, 220).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window.geometry();
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

struct FeedbackWindowState {
    // Empty until install() is called; show() then falls back to the standard sources.
    std::optional<FeedbackDiagnostics::Sources> diagnostics;
    // Must exist before the window, whose content builder dereferences it.
    std::unique_ptr<FeedbackForm> form;
    std::unique_ptr<ui::Window> window;
};

FeedbackWindowState& feedbackWindow() {
    // Allocated once and never deleted, so no window is destroyed during static destruction, when
    // Qt may already be gone.
    static auto* state = new FeedbackWindowState();
    return *state;
}

struct ConversationsWindowState {
    ConversationSelection selection;
    std::unique_ptr<ui::Window> window;
    std::vector<Subscription> observers;
    // The list the selection rule last ran on, kept to tell a real change from a repeated
    // notification.
    std::vector<FeedbackThread> lastThreads;
};

ConversationsWindowState& conversationsWindow() {
    static auto* state = new ConversationsWindowState();
    return *state;
}

} // namespace

namespace FeedbackWindow {

// Counts from the next form that show() creates; a form already open keeps the sources it was
// built with.
void install(FeedbackDiagnostics::Sources diagnostics) { feedbackWindow().diagnostics = std::move(diagnostics); }

void show() {
    auto& state = feedbackWindow();
    if (!state.window) {
        state.form = std::make_unique<FeedbackForm>(FeedbackForm::Environment::standard(
            state.diagnostics ? *state.diagnostics : FeedbackDiagnostics::standardSources()));
        state.window = std::make_unique<ui::Window>("Send Feedback", [] {
            auto& s = feedbackWindow();
            return onWindowBackground(FeedbackFormView(
                *s.form, [] { FeedbackWindow::close(); },
                [](const std::string& thread) { FeedbackConversationsWindow::show(thread); }));
        });
        state.window->setObjectName("feedback");
        state.window->resize(520, 600);
        centreOnScreen(*state.window);
        state.window->onClose = [] {
            auto& s = feedbackWindow();
            // The window is still inside its own close handling here, so ownership is released and
            // Qt deletes it once control is back in the event loop.
            if (s.window)
                s.window.release()->deleteLater();
            s.form.reset();
        };
    }
    follow(*state.window);
    state.window->show();
    state.window->orderFront();
}

void close() {
    auto& state = feedbackWindow();
    if (!state.window)
        return;
    state.window->close();
    // The onClose handler may have released the window during close(), so the pointer is tested
    // again before it is used.
    if (state.window)
        state.window.release()->deleteLater();
    state.form.reset();
}

bool isOpen() { return feedbackWindow().window != nullptr; }

} // namespace FeedbackWindow

namespace FeedbackConversationsWindow {

void show(std::optional<std::string> thread) {
    auto& state = conversationsWindow();
    auto& store = FeedbackConversations::shared();
    // Comes before the window is built, so that selectFirst() below finds this thread selected and
    // keeps it if the store has it.
    if (thread)
        select(state.selection, store, *thread);
    if (!state.window) {
        state.window = std::make_unique<ui::Window>("Tickets", [] {
            auto& s = conversationsWindow();
            return FeedbackConversationsView(s.selection, FeedbackConversations::shared(),
                                             [] { FeedbackWindow::show(); });
        });
        state.window->setObjectName("tickets");
        state.window->setMinimumSize(620, 400);
        state.window->resize(780, 560);
        state.window->setFrameAutosaveName("FeedbackConversations");
        state.window->onClose = [] {
            auto& s = conversationsWindow();
            // With the window gone no thread is on screen; the selection itself stays for the next
            // show().
            FeedbackConversations::shared().visibleThread = std::nullopt;
            s.observers.clear();
            if (s.window)
                s.window.release()->deleteLater();
        };
        // The selection rule runs when the window appears and whenever the list changes.
        state.lastThreads = store.threads.get();
        state.observers.push_back(store.threads.observeDidChange([](const std::vector<FeedbackThread>& threads) {
            auto& s = conversationsWindow();
            if (threads == s.lastThreads)
                return;
            // Recorded before selectFirst(), so a nested notification carrying this same list
            // returns at the test above instead of running the rule again.
            s.lastThreads = threads;
            selectFirst(s.selection, FeedbackConversations::shared());
        }));
        selectFirst(state.selection, store);
    }
    follow(*state.window);
    state.window->show();
    state.window->orderFront();
    store.refresh();
}

void close() {
    auto& state = conversationsWindow();
    if (state.window)
        state.window->close();
}

bool isOpen() { return conversationsWindow().window != nullptr; }

} // namespace FeedbackConversationsWindow

void startFeedback() {
    auto& store = FeedbackConversations::shared();
    // The click handler is set before the store starts, so it is in place for whatever start()
    // sets off. The notification service may be absent, and the store starts without it.
    if (auto* notifications = store.services().notifications)
        notifications->openConversation = [](const std::string& thread) { FeedbackConversationsWindow::show(thread); };
    store.start();
}

} // namespace harbex
