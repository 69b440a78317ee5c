/*
 * Drives the assembled application through windows a user opens: the feedback form, the profile
 * rule sheet and the overview of an app's windows. The tests send real key and mouse events, let
 * the application settle, then look elements up by test id or title in the window's scene. Results
 * are read from where they end up: the laid-out frames, the keyboard focus, the stored settings or
 * a window's visibility. Settling comes between an input and its check, because the scene must
 * catch up first.
 */
#include "App/Dock/AppSettingsWindow.h"
#include "AssembledApp.h"
#include "Dock/Layout/DockSlot.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Profiles/ProfileAutoSwitch.h"
#include "Dock/Profiles/ProfileRules.h"
#include "Dock/Window/Views/WindowOverviewController.h"
#include "Feedback/FeedbackForm.h"
#include "Feedback/FeedbackSite.h"
#include "Feedback/Views/FeedbackWindows.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "UI/Qt/Layout.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harbex::testing {

namespace {

// Tells whether two element keys lie on one path, whichever of them is the outer one. The added
// slash keeps siblings apart: "form/message" matches "form/message/text" and "form", but not
// "form/message2".
bool within(const std::string& key, const std::string& ancestor) {
    return key == ancestor || key.starts_with(ancestor + "/") || ancestor.starts_with(key + "/");
}

// Hidden windows of the same name are passed over, and the result is null when none is visible, so
// callers must check it.
QWidget* shownWindowNamed(const char* name) {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String(name) && window->isVisible())
            return window;
    return nullptr;
}

// A port on this computer that nothing listens on: a connection is refused at once.
int refusingPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one at bind.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 9; // discard: nothing listens there either
    // The steps run in order and stop at the first failure: getsockname can report the chosen port
    // only once bind has succeeded. If either fails, the fallback of 9 stands.
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd); // bound, never listening: the port is free and refuses
    return port;
}

} // namespace

// ---- The feedback form offline ----------------------------------------------------------

// What the user types reaches the form; sent with the service out of reach,
// the form says so in full, on as many lines as the words need.
TEST_F(AssembledApp, FeedbackSentWithoutANetworkShowsTheWholeError) {
    // Set before the form opens, so that sending goes to a loopback address that refuses at once
    // and the test needs no network.
    settings()->set(FeedbackSettings::feedbackTestSite.name,
                    "http://127.0.0.1:" + std::to_string(refusingPort()) + "/");
    FeedbackWindow::show();
    settle(0.5);
    // The cast gives null both when no such window is shown and when it is of another type, so one
    // assertion covers both.
    auto* window = dynamic_cast<ui::LeveledWindow*>(shownWindowNamed("feedback"));
    ASSERT_NE(window, nullptr);
    clickOn(ui::TestId{"feedback.message"});
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr) << "the message editor takes the keys";
    EXPECT_EQ(editor->window(), window);
    // A QPointer turns null when its widget is destroyed, which shows whether the typing made the
    // form rebuild its editor. The raw pointer is compared only after this check.
    QPointer<QWidget> typedInto = editor;
    QTest::keyClicks(editor, "The dock hides behind full-screen windows.");
    settle(0.3);
    ASSERT_TRUE(typedInto) << "the editor was replaced while typing";
    EXPECT_EQ(QApplication::focusWidget(), editor) << "the editor keeps the keyboard";
    ui::Inspector inspector(window->scene());
    ASSERT_TRUE(inspector.isEnabled(inspector.get(ui::TestId{"feedback.send"})))
        << "the typed message reached the form";
    clickOn(ui::TestId{"feedback.send"});
    ASSERT_TRUE(settleUntil([&] { return pointOf(std::string(FeedbackForm::unreachable)).has_value(); }, 30))
        << "no error shown";

    const auto error = inspector.get(std::string(FeedbackForm::unreachable));
    const Rect frame = inspector.frame(error);
    // Measures the same words in the same font at the width the label was given, with the height
    // left open. If they need 32 points and the frame has 16, then 16.5 is less than 32 and the
    // test fails; the half point absorbs rounding.
    const Size needed = ui::sizeThatFits(ui::Text(FeedbackForm::unreachable).font(inspector.font(error)),
                                         ui::Proposal{frame.width(), std::nullopt});
    EXPECT_GE(frame.height() + 0.5, needed.height)
        << "the error is cut to " << frame.height() << " of " << needed.height << " at " << frame.width() << " wide";
    EXPECT_GE(frame.minX(), 0);
    EXPECT_LE(frame.maxX(), window->width());
    EXPECT_LE(frame.maxY(), window->height());
    EXPECT_LE(frame.maxX(), inspector.frame(inspector.get("Cancel")).minX()) << "the error runs under the buttons";
    // Beside two lines of error, both buttons keep their whole titles.
    for (const char* title : {"Cancel", "Send"}) {
        const auto text = inspector.get(std::string(title));
        // An empty proposal sets no width limit, so this is the title's natural size.
        const Size whole = ui::sizeThatFits(ui::Text(title).font(inspector.font(text)), ui::Proposal{});
        EXPECT_GE(inspector.frame(text).width() + 0.5, whole.width)
            << "\"" << title << "\" is squeezed to " << inspector.frame(text).width() << " of " << whole.width;
    }
}

// The form opens with the keyboard in the message editor: typing at once
// writes the message.
TEST_F(AssembledApp, TheFeedbackFormOpensWithTheKeyboardInTheMessage) {
    FeedbackWindow::show();
    settle(0.5);
    auto* window = dynamic_cast<ui::LeveledWindow*>(shownWindowNamed("feedback"));
    ASSERT_NE(window, nullptr);
    window->activateWindow();
    settle(0.2);
    // The focus may sit on a node inside the message element or on one around it, so either
    // nesting counts.
    EXPECT_TRUE(
        within(window->scene().keyboardFocus(), ui::Inspector(window->scene()).get(ui::TestId{"feedback.message"}).key))
        << "the keyboard is at " << window->scene().keyboardFocus();
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    // Nothing is clicked beforehand: the keys go to whichever widget took the focus when the
    // window opened.
    QTest::keyClicks(editor, "Hello");
    settle(0.3);
    ui::Inspector inspector(window->scene());
    EXPECT_TRUE(inspector.isEnabled(inspector.get(ui::TestId{"feedback.send"}))) << "the typed words went elsewhere";
    EXPECT_TRUE(inspector.find(ui::TestId{"feedback.subject"}));
}

// ---- The rule sheet with the keyboard alone ----------------------------------------------

// Tab reaches the sheet's "Use Profile" pop-up; Down chooses the next profile
// and Return adds the rule with it.
TEST_F(AssembledApp, TheRuleSheetsProfilePopUpTakesTheKeyboard) {
    // Taken before the second profile is added; it serves only the failure message at the end.
    const UUID personal = DockProfileStore::shared().activeID.get();
    const DockProfile work = DockProfileStore::shared().add("Work", "briefcase", ProfileColor::orange, {});
    AppSettingsWindow::open("profiles");
    settle(0.5);
    ui::LeveledWindow* window = SettingsWindowController::window();
    ASSERT_NE(window, nullptr);
    clickOn("Add Rule");
    settle(0.3);
    ASSERT_TRUE(pointOf(ui::TestId{"rule.editor"})) << "the sheet opens";
    window->activateWindow();
    ui::Inspector inspector(window->scene());
    const auto popUp = inspector.find(ui::TestId{"rule.profile"});
    ASSERT_TRUE(popUp);
    bool reached = false;
    // The limit makes an unreachable pop-up fail the test instead of looping forever: 60 presses
    // at 0.05 s settle for 3 s at most.
    for (int presses = 0; presses < 60 && !reached; ++presses) {
        // Sent to the native window, not to a chosen widget, so the application's own focus
        // handling decides who receives the key.
        QTest::keyClick(window->windowHandle(), Qt::Key_Tab);
        settle(0.05);
        reached = within(window->scene().keyboardFocus(), popUp->key);
    }
    ASSERT_TRUE(reached) << "Tab never reaches the pop-up";
    QTest::keyClick(window->windowHandle(), Qt::Key_Down);
    settle(0.2);
    EXPECT_TRUE(pointOf(ui::TestId{"rule.editor"})) << "the sheet stays";
    QTest::keyClick(window->windowHandle(), Qt::Key_Return);
    settle(0.3);
    EXPECT_FALSE(pointOf(ui::TestId{"rule.editor"})) << "Return adds the rule";
    const auto stored = settings()->data(DockSettings::profileRules.name);
    ASSERT_TRUE(stored);
    // The view borrows the bytes held by `stored`, which has to outlive the decoding.
    const auto rules =
        ProfileRules::decodeList(std::string_view(reinterpret_cast<const char*>(stored->data()), stored->size()));
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->size(), 1u);
    EXPECT_EQ(rules->front().profile, work.id) << "the profile after " << personal.uuidString() << " was chosen";
}

// ---- Show All Windows ----------------------------------------------------------------

struct OverviewClick {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    // Called only once the overview is open, since its geometry is needed to work out the point on
    // screen.
    std::function<QPoint(AssembledApp&)> where;
};
// GoogleTest finds this by its name and prints the row's name where it would otherwise dump the
// bytes of the struct.
[[maybe_unused]] void PrintTo(const OverviewClick& row, std::ostream* out) { *out << row.name; }

class OverviewClosing : public AssembledApp, public ::testing::WithParamInterface<OverviewClick> {};

// The overview of Notes goes with a click anywhere but on a window's picture:
// its own background, or another of our windows.
TEST_P(OverviewClosing, AClickElsewhereClosesIt) {
    const auto notes = appSlot("Notes");
    ASSERT_TRUE(notes);
    rightClick(slotPoint(notes->id));
    ASSERT_TRUE(DockMenuPresenter::shared().isOpen.get());
    const auto row = pointOf("Show All Windows");
    ASSERT_TRUE(row);
    movePointer(*row);
    click(*row);
    settle(0.5);
    auto& overview = dock().overview();
    ASSERT_TRUE(overview.isVisible());
    // The point is worked out here, after the overview has been seen to be visible.
    click(GetParam().where(*this));
    settle(0.5);
    EXPECT_FALSE(overview.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Places, OverviewClosing,
                         ::testing::Values(OverviewClick{"ItsBackground",
                                                         [](AssembledApp& t) {
                                                             const QRect shown = t.dock().overview().panel().geometry();
                                                             // Twelve points in from the lower left corner.
                                                             // QRect's bottom is top + height - 1, so a panel at
                                                             // (100, 100) sized 400 by 300 gives (112, 387).
                                                             return QPoint(shown.left() + 12, shown.bottom() - 12);
                                                         }},
                                           OverviewClick{"TheDock", [](AssembledApp& t) { return t.barPoint(); }}),
                         [](const ::testing::TestParamInfo<OverviewClick>& info) {
                             // Ends the test names in "ItsBackground" or "TheDock" instead of an
                             // index.
                             return std::string(info.param.name);
                         });

} // namespace harbex::testing
