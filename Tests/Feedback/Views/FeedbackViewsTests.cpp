/*
 * Drives the feedback form and the tickets window as a user would, against a local HTTP server and
 * in-memory settings. A scene lays a view out, an inspector finds, taps and types in it, and the
 * form or store behind it sends real requests whose results the next layout shows. After a change
 * of state a test calls layout before it looks again. Many steps also write a PNG for a person to
 * look at. The window tests go through the process-wide shared store, so they set it first, close
 * the window, and then clear it.
 */
#include "Feedback/FeedbackKeychain.h"
#include "Feedback/FeedbackServer.h"
#include "Feedback/Views/FeedbackViews.h"
#include "Feedback/Views/FeedbackWindows.h"
#include "Foundation/Calendar.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Support/TemporaryFolder.h"
#include "UI/Qt/Host.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

const std::string pngDir = HARBEX_PNG_DIR;

// The at argument counts seconds back from a fixed moment, so 3600 is later than 7200 and the
// dates do not depend on when the tests run.
FeedbackMessage message(std::int64_t id, FeedbackMessage::Sender from, std::string body, double at) {
    return {id, from, std::move(body), Date(1797811200.0 - at)};
}

// Like at above, updatedAgo counts backwards: the smaller it is, the nearer the thread comes to
// the top of its section.
FeedbackThread thread(std::string id, std::string subject, FeedbackThreadStatus status, double updatedAgo,
                      std::vector<FeedbackMessage> messages) {
    FeedbackThread t;
    t.id = std::move(id);
    t.kind = "bug";
    t.kindTitle = "Bug Report";
    t.subject = std::move(subject);
    t.build = 412;
    t.status = status;
    t.createdAt = Date(1797811200.0 - 3 * 86400);
    t.updatedAt = Date(1797811200.0 - updatedAgo);
    t.messages = std::move(messages);
    return t;
}

// Members are built from top to bottom, and the keychain needs the path of the temporary folder
// above it. The forms and stores made here hold a pointer to http and lambdas over this, so they
// must not outlive the fixture.
struct FeedbackViewsTest : ::testing::Test {
    ManualClock clock;
    TemporaryFolder home;
    HttpClient http{2};
    FeedbackServer server;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    Keychain keychain{home.path + "/Keychains"};
    int started = 0;

    void SetUp() override {
        // Code that asks for the standard settings gets the same in-memory object that the stores
        // are given, so no test writes the user's settings.
        UserDefaults::setStandard(defaults);
        EXPECT_TRUE(FileSystem::createDirectories(pngDir));
    }
    void TearDown() override {
        // Queued work may still refer to a form, a store or this fixture, so it is dropped before
        // they go away.
        MainQueue::shared().removeAllWork();
        UserDefaults::resetStandard();
    }

    std::unique_ptr<FeedbackForm> makeForm() {
        FeedbackForm::Environment environment;
        environment.site = [this] { return std::optional<std::string>(server.site()); };
        environment.keychain = keychain;
        environment.http = &http;
        environment.didStartConversation = [this] { ++started; };
        // Fixed answers in place of the machine's own keep the diagnostics the same wherever the
        // tests run.
        environment.diagnostics = [this] {
            return FeedbackDiagnostics::collect(
                {defaults, [] { return std::string("15.5"); }, {}, [] { return 2; }, {}});
        };
        environment.versionNumber = [] { return std::string("2.4.1"); };
        environment.versionDisplay = [] { return std::string("2.4.1"); };
        environment.build = [] { return 312; };
        environment.versionDescribed = [] { return std::string("Harbex 2.4.1 · Build 312"); };
        return std::make_unique<FeedbackForm>(environment);
    }

    // Returns a store that is not yet the shared one. Tests of a bare view use it directly; tests
    // of a window hand it to setShared, after which it is reached through shared().
    std::unique_ptr<FeedbackConversations> makeStore() {
        FeedbackConversations::Environment environment;
        environment.defaults = defaults;
        environment.http = &http;
        environment.site = [this] { return std::optional<std::string>(server.site()); };
        environment.keychain = keychain;
        environment.appHeader = [] { return std::string("2.4.1 (Build 312)"); };
        return std::make_unique<FeedbackConversations>(environment);
    }

    // Checks only that the image could be written; it is not compared with an earlier one. The
    // assertion ends this helper, not the test that called it.
    void render(const ui::View& view, Size size, const std::string& name) {
        ASSERT_TRUE(ui::writePng(view, size, 2, pngDir + "/" + name));
    }
};

} // namespace

TEST_F(FeedbackViewsTest, TheFormFollowsItsStateFromEditingToTheConfirmation) {
    auto form = makeForm();
    bool closed = false;
    std::string viewed;
    // The scene takes a function instead of a finished view, so a layout can build the form again
    // from its current state. The two callbacks record what the confirmation asks its window to
    // do.
    ui::Scene scene(
        [&] {
            return FeedbackFormView(
                *form, [&] { closed = true; }, [&](const std::string& t) { viewed = t; });
        },
        {520, 600});
    ui::Inspector inspector(scene);
    EXPECT_TRUE(inspector.find("Tell us what you think."));
    EXPECT_FALSE(inspector.isEnabled(inspector.get(ui::TestId{"feedback.send"})));
    render(FeedbackFormView(*form, [] {}, {}), {520, 600}, "feedback-form-empty.png");

    form->kind.set(FeedbackForm::Kind::bug);
    // A chosen kind and two characters are not yet enough to send, but they already hide the
    // placeholder.
    form->message.set("ab");
    scene.layout();
    EXPECT_FALSE(inspector.find("What did you do, what happened, and what did you expect instead?"))
        << "the placeholder shows only over an empty message";
    EXPECT_FALSE(inspector.isEnabled(inspector.get(ui::TestId{"feedback.send"})));
    form->message.set("The dock jumps when I plug in a second display.");
    form->subject.set("Dock jumps");
    form->includeDiagnostics.set(true);
    scene.layout();
    EXPECT_TRUE(inspector.isEnabled(inspector.get(ui::TestId{"feedback.send"})));
    // The diagnostics text is looked up only after this tap has opened it.
    inspector.tap(inspector.get("What’s included"));
    scene.layout();
    auto diagnostics = inspector.find(ui::TestId{"feedback.diagnostics"});
    ASSERT_TRUE(diagnostics);
    EXPECT_TRUE(
        inspector.find("macOS’s version and which Harbex features are on — exactly what’s shown above. Never your "
                       "files, conversations, passwords or anything else."));
    // The snapshot is a new view that knows nothing of the tap made in the scene, so this flag
    // makes it start with the diagnostics open. It is reset so that later snapshots start closed.
    form->diagnosticsShownAtFirst = true;
    render(FeedbackFormView(*form, [] {}, {}), {520, 600}, "feedback-form-bug-with-diagnostics.png");
    form->diagnosticsShownAtFirst = false;

    // The error text in the body, not the status, is what the user gets to read, so the same
    // sentence is expected in the form.
    server.answer("POST /api/feedback", 503, R"({"error":"The feedback service is resting. Try again in a minute."})");
    inspector.tap(inspector.get(ui::TestId{"feedback.send"}));
    // The answer arrives asynchronously: the test lets the clock run until the state changes, and
    // only then lays out the scene.
    ASSERT_TRUE(clock.runUntil([&] { return form->state.get().state == FeedbackForm::SendState::Case::failed; }));
    scene.layout();
    EXPECT_TRUE(inspector.find("The feedback service is resting. Try again in a minute."));
    render(FeedbackFormView(*form, [] {}, {}), {520, 600}, "feedback-form-failed.png");

    // Takes the place of the 503 for the same path. The second tap sends from the failed state,
    // without anything being entered again.
    server.answer("POST /api/feedback", 200, R"({"ok":true,"replies":true})");
    inspector.tap(inspector.get(ui::TestId{"feedback.send"}));
    ASSERT_TRUE(clock.runUntil([&] { return form->state.get().state == FeedbackForm::SendState::Case::sent; }));
    scene.layout();
    EXPECT_TRUE(inspector.find("Your bug report was sent."));
    EXPECT_TRUE(inspector.find("Replies appear in Tickets, and Harbex lets you know when one arrives."));
    render(FeedbackFormView(*form, [] {}, {}), {520, 320}, "feedback-form-sent.png");
    inspector.advance(1); // the switch to the confirmation animates
    inspector.tap(inspector.get("View Conversation"));
    EXPECT_TRUE(closed);
    // The server's answer carries no thread id, so the id handed to the window must be the one the
    // form itself put in the request body. The last request seen is the successful one.
    ASSERT_EQ(viewed.size(), 36u);
    EXPECT_EQ(parseJson(server.seen().back().body).value()["thread"], viewed)
        << "the window opens at the thread that was sent";
}

TEST_F(FeedbackViewsTest, TheTicketsWindowSelectsShowsAndMarksRepliesSeen) {
    auto store = makeStore();
    ConversationSelection selection;
    // Built while the store has no threads, to show the empty state; the filled list gets a scene
    // of its own below.
    ui::Scene empty([&] { return FeedbackConversationsView(selection, *store, [] {}); }, {780, 560});
    ui::Inspector emptyInspector(empty);
    EXPECT_TRUE(emptyInspector.find("No Tickets Yet"));
    render(FeedbackConversationsView(selection, *store, [] {}), {780, 560}, "feedback-tickets-empty.png");

    using S = FeedbackMessage::Sender;
    // A has two replies, 7 and 9, and was updated an hour before the fixed moment; B has reply 10
    // and was updated ten minutes before it. C is resolved and far older, so it cannot be the
    // first choice.
    store->threads.set({
        thread("A", "Dock jumps on a second display", FeedbackThreadStatus::replied, 3600,
               {message(0, S::user, "The dock jumps when I plug in a second display.\n\nIt happens every time.",
                        3 * 86400),
                message(7, S::developer, "Thanks! Which display is the main one?", 7200),
                message(8, S::user, "The external one, on the left.", 5000),
                message(9, S::developer, "Fixed in the next build.\nשלום, ותודה על הדיווח!", 3600)}),
        thread("B", "", FeedbackThreadStatus::waiting, 600,
               {message(0, S::user, "Widgets flicker.", 86400),
                message(10, S::developer, "Could you send a screenshot?", 600)}),
        thread("C", "Old request", FeedbackThreadStatus::resolved, 40 * 86400,
               {message(0, S::user, "Please add weather.", 50 * 86400)}),
    });
    // Selecting also tells the store which thread is visible, and that marks its replies as seen.
    selectFirst(selection, *store);
    EXPECT_EQ(selection.thread.get(), "B") << "the newest open thread comes first";
    EXPECT_EQ(store->visibleThread, "B");
    EXPECT_EQ(store->unread(*store->thread("B")), 0) << "a shown thread's replies are seen";
    // Seen replies are tracked for each thread: B is seen up to 10, yet A's lower ids 7 and 9
    // still count as unread.
    EXPECT_EQ(store->unread(*store->thread("A")), 2);

    ui::Scene scene([&] { return FeedbackConversationsView(selection, *store, [] {}); }, {780, 560});
    ui::Inspector inspector(scene);
    EXPECT_TRUE(inspector.find("Open"));
    EXPECT_TRUE(inspector.find("Resolved"));
    EXPECT_TRUE(inspector.find("Bug Report · Build 412 · Waiting for You"));
    inspector.tap(inspector.get(ui::TestId{"tickets.row.A"}));
    scene.layout();
    EXPECT_EQ(selection.thread.get(), "A");
    EXPECT_EQ(store->unread(*store->thread("A")), 0);
    // The expected text is formatted with the current calendar too, so the check holds in any time
    // zone. The first message is labelled as the report, the reply with its sender.
    EXPECT_TRUE(inspector.find("Developer · " +
                               Calendar::current().format(Date(1797811200.0 - 3600), "MMM d, yyyy 'at' h:mm a")));
    EXPECT_TRUE(inspector.find("Your report · " +
                               Calendar::current().format(Date(1797811200.0 - 3 * 86400), "MMM d, yyyy 'at' h:mm a")));
    // Set for the snapshot that follows, which then includes this notice above or beside the
    // conversation.
    store->problem.set(std::string("Couldn’t reach Harbex’s website. Harbex tries again later."));
    render(FeedbackConversationsView(selection, *store, [] {}), {780, 560}, "feedback-tickets-conversation.png");

    // A failed reply keeps the draft and shows why.
    FeedbackKeychain::loadOrCreate(keychain);
    // The path names thread A, the selected one, so a reply sent to another thread would get a 404
    // without this text.
    server.answer("POST /api/conversations/A/messages", 409,
                  R"({"error":"This conversation was closed by the developer."})");
    inspector.type(inspector.get(ui::TestId{"conversation.editor"}), "Thanks, works now!");
    scene.layout();
    ASSERT_TRUE(inspector.isEnabled(inspector.get(ui::TestId{"conversation.send"})));
    inspector.tap(inspector.get(ui::TestId{"conversation.send"}));
    // Lays out on each pass, because the inspector can find the error only once a layout has put
    // it on screen.
    ASSERT_TRUE(clock.runUntil([&] {
        scene.layout();
        return inspector.find("This conversation was closed by the developer.").has_value();
    }));
    EXPECT_EQ(inspector.node(inspector.get(ui::TestId{"conversation.editor"})).node->control->text,
              "Thanks, works now!")
        << "the draft stays";
    render(FeedbackConversationsView(selection, *store, [] {}), {780, 560}, "feedback-tickets-failed-reply.png");
}

// The window itself, as the user sees it: the developer's reply, the labels
// and the header lie on the window's background and stand out from it.
TEST_F(FeedbackViewsTest, TheTicketsWindowPaintsItsBackgroundAndItsRepliesCanBeRead) {
    auto store = makeStore();
    using S = FeedbackMessage::Sender;
    store->threads.set({thread("A", "Dock jumps on a second display", FeedbackThreadStatus::replied, 3600,
                               {message(0, S::user, "The dock jumps when I plug in a second display.", 7200),
                                message(7, S::developer, "Thanks! Which display is the main one?", 3600)})});
    // The window reads the shared store, so the store is handed over before show; the local
    // pointer is empty from here on.
    FeedbackConversations::setShared(std::move(store));
    FeedbackConversationsWindow::show("A");
    // show returns no window, so it is looked up among Qt's top-level widgets by object name. The
    // visibility check passes over a hidden one of the same name.
    QWidget* window = nullptr;
    for (QWidget* candidate : QApplication::topLevelWidgets())
        if (candidate->objectName() == "tickets" && candidate->isVisible())
            window = candidate;
    ASSERT_NE(window, nullptr);
    auto& scene = static_cast<ui::Host*>(window)->scene();
    scene.layout();
    const QImage image = window->grab().toImage();
    ASSERT_TRUE(image.save(QString::fromStdString(pngDir + "/feedback-tickets-window.png")));
    // Samples a point near the right edge at half height as the background. An alpha of 255 shows
    // that the window painted itself there and did not leave it transparent.
    const QColor background = image.pixelColor(image.width() - 3, image.height() / 2);
    EXPECT_EQ(background.alpha(), 255);
    const int backgroundGray = qGray(background.rgb());
    // Light and dark appearance both pass, a middle gray does not. The contrast check below needs
    // that room: from a gray of 128 no pixel can differ by more than 128.
    EXPECT_TRUE(backgroundGray > 200 || backgroundGray < 60)
        << "painted " << background.name(QColor::HexArgb).toStdString();

    ui::Inspector inspector(scene);
    for (const std::string& text :
         {std::string("Thanks! Which display is the main one?"), std::string("Dock jumps on a second display")}) {
        SCOPED_TRACE(text);
        const auto element = inspector.find(text);
        ASSERT_TRUE(element);
        const Rect box = inspector.frame(*element);
        // The grabbed image is in device pixels, the inspector's frames are in window units. For
        // instance, an image 1560 wide of a window 780 wide gives 2, and an edge at 10 is read at
        // pixel 20.
        const double scale = double(image.width()) / window->width();
        // Keeps the largest difference from the background inside the text's box, so the soft
        // edges of letters do not matter. On a background of 255, some pixel must be darker than
        // 127.
        int strongest = 0;
        for (int y = int(box.minY() * scale); y < int(box.maxY() * scale); ++y)
            for (int x = int(box.minX() * scale); x < int(box.maxX() * scale); ++x)
                if (image.rect().contains(x, y))
                    strongest = std::max(strongest, std::abs(qGray(image.pixel(x, y)) - backgroundGray));
        EXPECT_GT(strongest, 128) << "the text does not stand out from the window";
    }
    // The window goes before the store it shows.
    FeedbackConversationsWindow::close();
    FeedbackConversations::setShared(nullptr);
}

TEST_F(FeedbackViewsTest, TheMessageBubblesSplitParagraphsAndAlignEachByItsDirection) {
    using S = FeedbackMessage::Sender;
    // One message with a line break becomes two elements, so each line can be found and measured
    // separately.
    auto bubble = MessageBubble(message(9, S::developer, "مرحبا بكم\nHello there", 60), false);
    ui::Inspector inspector(bubble, {520, 200});
    auto arabic = inspector.get("مرحبا بكم");
    auto english = inspector.get("Hello there");
    // The Arabic line reaches at least as far right as the English one, with one unit of
    // tolerance, and the English line starts clearly further left. Together this shows opposite
    // alignment.
    EXPECT_GT(inspector.frame(arabic).maxX(), inspector.frame(english).maxX() - 1);
    EXPECT_LT(inspector.frame(english).minX() + 1, inspector.frame(arabic).minX());
    ui::Inspector blank(MessageBubble(message(1, S::user, "one\n\ntwo", 60), true), {520, 200});
    EXPECT_GT(blank.frame(blank.get("two")).minY() - blank.frame(blank.get("one")).maxY(), 8)
        << "a blank line keeps its height";
    // The separator dot takes two bytes in UTF-8, so "You · " is seven bytes long.
    EXPECT_EQ(messageLabel(message(1, S::user, "x", 0), false).substr(0, 7), "You · ");
}

TEST_F(FeedbackViewsTest, EachWindowExistsOnceAndKeepsItsSelection) {
    auto store = makeStore();
    store->threads.set({thread("A", "One", FeedbackThreadStatus::open, 60, {})});
    FeedbackConversations::setShared(std::move(store));
    FeedbackConversationsWindow::show("A");
    // Showing again without an id must neither open a second window nor drop the selected thread
    // A.
    FeedbackConversationsWindow::show();
    EXPECT_TRUE(FeedbackConversationsWindow::isOpen());
    EXPECT_EQ(FeedbackConversations::shared().visibleThread, "A");
    FeedbackConversationsWindow::close();
    EXPECT_FALSE(FeedbackConversations::shared().visibleThread) << "closing forgets what was on screen";
    // Shown twice and closed once: if show made a second window, isOpen could stay true after the
    // close.
    FeedbackWindow::show();
    FeedbackWindow::show();
    EXPECT_TRUE(FeedbackWindow::isOpen());
    FeedbackWindow::close();
    EXPECT_FALSE(FeedbackWindow::isOpen());
    FeedbackConversations::setShared(nullptr);
}
