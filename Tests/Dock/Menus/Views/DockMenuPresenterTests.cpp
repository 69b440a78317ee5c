/*
 * Drives a DockMenuPresenter through whole menu sessions: opening at a tile, hovering and key
 * presses that open submenus, choosing a row, and closing. The menus come from DockMenus, and
 * their actions land in a list of requests instead of being carried out. A ManualClock stands in
 * for time, so delays and queued actions take effect when a test advances it. Window positions are
 * compared in screen coordinates with y growing downwards, and two tests also save pictures of the
 * windows as PNG files.
 */
#include "Dock/Menus/DockMenuPlacement.h"
#include "Dock/Menus/DockMenus.h"
#include "Dock/Menus/Views/DockMenuContent.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Foundation/MainQueue.h"
#include "UI/Qt/Windows.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace harbex;

namespace {

// A tile of a bottom dock in the middle of a 1440 × 900 screen.
const Rect screen{0, 0, 1440, 900};
const Rect tile{700, 830, 60, 60};

} // namespace

class DockMenuPresenterTests : public ::testing::Test {
protected:
    ManualClock clock;
    // Held by pointer so that TearDown can destroy it at a chosen moment, before the other members
    // go.
    std::unique_ptr<DockMenuPresenter> presenter = std::make_unique<DockMenuPresenter>();
    std::vector<DockMenuRequest> requests;

    void SetUp() override { presenter->visibleFrame = screen; }
    void TearDown() override {
        // The presenter goes while the request list its menu actions write to still exists. Next
        // come the objects it left for deferred deletion, and last the shared queue is emptied so
        // that no work reaches the following test.
        presenter.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        MainQueue::shared().removeAllWork();
    }

    DockMenuContext context() {
        // Commands are recorded here, so choosing a row such as "Show in Finder" has no effect
        // outside the test.
        return DockMenuContext{[this](const DockMenuRequest& request) { requests.push_back(request); },
                               [] { return false; }};
    }
    // The tests rely on the row order this produces: the two windows come first, then "Options",
    // with "Indicator" below it and "Quit" as the last row. Changing the facts can break the key
    // tests, which count presses.
    DockMenu appMenu() {
        AppMenuFacts facts;
        facts.id = "/Applications/Notes.app";
        facts.name = "Notes";
        facts.localizedName = "Notes";
        facts.isPinned = true;
        facts.isRunning = true;
        facts.windows = {{"Groceries", true, false}, {"Recipes", false, false}};
        DockMenuItem indicator;
        indicator.title = "Indicator";
        // The submenu makes "Indicator" a sibling of "Options" that can open a level of its own,
        // which the grace test needs.
        indicator.submenu.push_back(DockMenuItem{.title = "Show Running Indicator"});
        facts.indicatorItem = indicator;
        // Each entry is one profile; they fill the "Keep in Profile" submenu, the third level in
        // the drawing test.
        facts.profiles = {{"a", "Work", "circle.fill", true, true, Color::rgb255(0x0A, 0x84, 0xFF)},
                          {"b", "Home", "circle.fill", false, false, Color::rgb255(0xFF, 0x9F, 0x0A)}};
        return DockMenus::appMenu(facts, context());
    }

    // The pointer is dereferenced without a check, so the level must be open. Tests that need a
    // submenu assert openLevels() before they come here.
    DockMenuModel& model(int level) { return *presenter->state().model(level); }
    // Rows without an item are skipped, and the first matching title wins. A missing title fails
    // the test and yields -1, which is not a usable row.
    int rowID(int level, const std::string& title) {
        for (const auto& row : model(level).rows())
            if (row.item && row.item->title == title)
                return row.id;
        ADD_FAILURE() << "no row " << title;
        return -1;
    }
    // The row's frame on the screen.
    Rect rowOnScreen(int level, const std::string& title) {
        // Row frames are relative to their window, so the window's position is added to get the
        // place on the screen.
        const Rect frame = model(level).rowFrames.at(rowID(level, title));
        ui::Panel* window = presenter->window(level);
        return frame.offsetBy(window->x(), window->y());
    }
    // The pointer moves onto a row, as the window's own mouse move would bring it.
    void hover(int level, const std::string& title) {
        const Rect onScreen = rowOnScreen(level, title);
        // The presenter takes the screen point, from which it follows the pointer's direction, and
        // the window's scene takes the same point in its own coordinates, which moves the
        // highlight. Both are needed to imitate one real move.
        presenter->pointerMoved(onScreen.center());
        ui::Panel* window = presenter->window(level);
        window->scene().pointerMoved({onScreen.midX() - window->x(), onScreen.midY() - window->y()});
    }
    // Gives nullopt both when no row is highlighted and when the highlighted row carries no item.
    std::optional<std::string> highlightedTitle(int level) {
        const DockMenuRow* row = model(level).highlightedRow();
        return row && row->item ? std::optional<std::string>(row->item->title) : std::nullopt;
    }
};

TEST_F(DockMenuPresenterTests, theRootOpensAboveABottomTileAtThePopUpMenuLevel) {
    presenter->show(appMenu(), tile, DockPlacement::bottom);
    ASSERT_EQ(presenter->openLevels(), 1);
    EXPECT_TRUE(presenter->isOpen.get());
    ui::Panel* root = presenter->window(0);
    EXPECT_EQ(root->level(), ui::WindowLevel::popUpMenu);
    EXPECT_EQ(presenter->shownEdge(), ui::Edge::top);
    EXPECT_LE(root->frame().maxY(), tile.minY());
    EXPECT_NEAR(root->frame().midX(), tile.midX(), 1);

    // The level keeper puts a window that slipped down back at its level.
    root->setLevel(ui::WindowLevel::dock);
    // One full interval of the manual clock is enough for the level check to run once.
    clock.advance(DockMenuPresenter::levelKeeperInterval);
    EXPECT_EQ(root->level(), ui::WindowLevel::popUpMenu);

    // A menu with nothing to show closes the open one and shows nothing.
    presenter->show({DockMenuItem::separator()}, tile, DockPlacement::bottom);
    EXPECT_EQ(presenter->openLevels(), 0);
    EXPECT_FALSE(presenter->isOpen.get());
}

TEST_F(DockMenuPresenterTests, besideALeftDockTheFirstRowIsLevelWithTheTile) {
    // The tile spans 0 to 60 across and 400 to 460 down, so the menu must start at 60 or further
    // right, and the middle of its first row must lie within a point of 430.
    const Rect leftTile{0, 400, 60, 60};
    presenter->show(appMenu(), leftTile, DockPlacement::left);
    ui::Panel* root = presenter->window(0);
    EXPECT_EQ(presenter->shownEdge(), ui::Edge::trailing);
    EXPECT_GE(root->frame().minX(), leftTile.maxX());
    EXPECT_NEAR(rowOnScreen(0, "Groceries").midY(), leftTile.midY(), 1);
    const std::string folder = HARBEX_PNG_DIR;
    // Creating a folder that already exists is not an error, so the tests can share it and run in
    // any order.
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(root->grabContents().save(QString::fromStdString(folder + "/DockMenuPresenter-leftDock.png")));
}

TEST_F(DockMenuPresenterTests, hoveringASubmenuRowOpensItAfterTheDelayBesideItsRow) {
    presenter->show(appMenu(), tile, DockPlacement::bottom);
    hover(0, "Options");
    // Stops 0.01 s short of the delay, when the submenu must still be closed; the next advance of
    // 0.02 s ends 0.01 s past it.
    clock.advance(DockMenuPresenterState::openDelay - 0.01);
    EXPECT_EQ(presenter->openLevels(), 1);
    clock.advance(0.02);
    ASSERT_EQ(presenter->openLevels(), 2);
    ui::Panel* submenu = presenter->window(1);
    EXPECT_EQ(submenu->level(), ui::WindowLevel::popUpMenu);
    EXPECT_NEAR(submenu->frame().minX(), presenter->window(0)->frame().maxX() + DockMenuPlacement::submenuGap, 1);
    // Its first row lines up with the parent row.
    EXPECT_NEAR(rowOnScreen(1, "Keep in Dock").minY(), rowOnScreen(0, "Options").minY(), 1);
    EXPECT_EQ(highlightedTitle(0), "Options");

    // Moving away (not towards the submenu) closes it at once.
    presenter->pointerMoved(rowOnScreen(0, "Groceries").center());
    hover(0, "Groceries");
    EXPECT_EQ(presenter->openLevels(), 1);
    // No event loop is running here, so windows released with deleteLater would linger until
    // TearDown without this call.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DockMenuPresenterTests, headingIntoTheSubmenuAcrossASiblingKeepsItOpenForTheGrace) {
    presenter->show(appMenu(), tile, DockPlacement::bottom);
    hover(0, "Options");
    clock.advance(DockMenuPresenterState::openDelay + 0.01);
    ASSERT_EQ(presenter->openLevels(), 2);
    ASSERT_EQ(model(1).rows().front().item->title, "Keep in Dock");

    // Down and to the right, over "Indicator", towards the submenu's near edge.
    const Rect options = rowOnScreen(0, "Options");
    const Rect indicator = rowOnScreen(0, "Indicator");
    // A point 12 points inside the row's right end, close to where the submenu opens. The hover
    // helper would aim at the row's centre instead, so the moves are written out by hand.
    const Point onTheWay{indicator.maxX() - 12, indicator.midY()};
    // This first report gives the presenter a starting point; the direction of travel comes from
    // comparing the next one with it.
    presenter->pointerMoved(options.center());
    presenter->pointerMoved(onTheWay);
    ui::Panel* root = presenter->window(0);
    root->scene().pointerMoved({onTheWay.x - root->x(), onTheWay.y - root->y()});
    // Ends 0.05 s before the grace runs out. Two levels are open both before and after the switch,
    // so the submenu's first row is what tells which one is showing.
    clock.advance(DockMenuPresenterState::closeGrace - 0.05);
    EXPECT_EQ(presenter->openLevels(), 2);
    EXPECT_EQ(model(1).rows().front().item->title, "Keep in Dock");

    // The pointer stopped on the sibling: its own submenu replaces the first.
    clock.advance(0.1);
    ASSERT_EQ(presenter->openLevels(), 2);
    EXPECT_EQ(model(1).rows().front().item->title, "Show Running Indicator");
    EXPECT_NEAR(rowOnScreen(1, "Show Running Indicator").minY(), indicator.minY(), 1);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(DockMenuPresenterTests, aSubmenuThatWouldLeaveTheScreenOpensToTheLeft) {
    // The tile touches the right edge of the 1440-point screen, which leaves no room for a submenu
    // to the right of the root.
    presenter->show(appMenu(), Rect{1380, 830, 60, 60}, DockPlacement::bottom);
    hover(0, "Options");
    clock.advance(DockMenuPresenterState::openDelay + 0.01);
    ASSERT_EQ(presenter->openLevels(), 2);
    EXPECT_NEAR(presenter->window(1)->frame().maxX(),
                presenter->window(0)->frame().minX() - DockMenuPlacement::submenuGap, 1);
    // Opening on the other side must not cost the bottom margin; half a point is allowed for
    // rounding.
    EXPECT_LE(presenter->window(1)->frame().maxY(), screen.maxY() - DockMenuPlacement::screenMargin + 0.5);
}

TEST_F(DockMenuPresenterTests, keysMoveOpenChooseAndClose) {
    presenter->show(appMenu(), tile, DockPlacement::bottom);
    EXPECT_TRUE(presenter->keyPressed(Qt::Key_Return)); // nothing highlighted: consumed, nothing happens
    EXPECT_TRUE(presenter->keyPressed(Qt::Key_Left));   // at the root: consumed
    EXPECT_FALSE(presenter->keyPressed(Qt::Key_A));     // letters pass through
    EXPECT_TRUE(presenter->keyPressed(Qt::Key_Down));
    EXPECT_EQ(highlightedTitle(0), "Groceries");
    EXPECT_TRUE(presenter->keyPressed(Qt::Key_Up));
    EXPECT_EQ(highlightedTitle(0), "Quit"); // wraps
    // The highlight starts on "Quit", so the three presses wrap to "Groceries", then reach
    // "Recipes" and "Options".
    for (int i = 0; i < 3; ++i)
        presenter->keyPressed(Qt::Key_Down);
    EXPECT_EQ(highlightedTitle(0), "Options");
    // The Right key opens the submenu at once, with no clock advance, and highlights its first
    // row, unlike hovering, which waits for the delay.
    EXPECT_TRUE(presenter->keyPressed(Qt::Key_Right));
    ASSERT_EQ(presenter->openLevels(), 2);
    EXPECT_EQ(highlightedTitle(1), "Keep in Dock");
    EXPECT_TRUE(presenter->keyPressed(Qt::Key_Left));
    EXPECT_EQ(presenter->openLevels(), 1);

    // The reopened submenu starts again at "Keep in Dock", so two presses of Down lead to "Show in
    // Finder".
    presenter->keyPressed(Qt::Key_Right);
    presenter->keyPressed(Qt::Key_Down); // Keep in Profile
    presenter->keyPressed(Qt::Key_Down); // Show in Finder
    EXPECT_TRUE(presenter->keyPressed(Qt::Key_Return));
    // The menu closes first; the action runs on the next turn of the main queue.
    EXPECT_EQ(presenter->openLevels(), 0);
    EXPECT_FALSE(presenter->isOpen.get());
    EXPECT_TRUE(requests.empty());
    // Advancing by zero runs the work that is already due without letting time pass.
    clock.advance(0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(rawValue(requests[0].command), "revealInFinder");

    presenter->show(appMenu(), tile, DockPlacement::bottom);
    EXPECT_TRUE(presenter->keyPressed(Qt::Key_Escape));
    EXPECT_FALSE(presenter->isOpen.get());
}

TEST_F(DockMenuPresenterTests, aClickElsewhereClosesTheMenuAndStillReachesItsTarget) {
    QWidget elsewhere;
    elsewhere.resize(100, 100);
    int clicks = 0;
    // Counts presses that arrive at the widget and returns false so that they travel on. A count
    // of 1 at the end shows that closing the menu did not swallow the click.
    struct Counter : QObject {
        int& count;
        explicit Counter(int& count) : count(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::MouseButtonPress)
                ++count;
            return false;
        }
    } counter(clicks);
    elsewhere.installEventFilter(&counter);

    presenter->show(appMenu(), tile, DockPlacement::bottom);
    // A click in the menu's own window keeps it open.
    QMouseEvent inside(QEvent::MouseButtonPress, QPointF(20, 20), QPointF(20, 20), Qt::LeftButton, Qt::LeftButton,
                       Qt::NoModifier);
    QApplication::sendEvent(presenter->window(0), &inside);
    EXPECT_TRUE(presenter->isOpen.get());

    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // The widget is never shown; sendEvent hands it the press directly, passing through the
    // application's own event filters first, as a real click would.
    QApplication::sendEvent(&elsewhere, &press);
    EXPECT_FALSE(presenter->isOpen.get());
    EXPECT_EQ(clicks, 1);
}

TEST_F(DockMenuPresenterTests, optionSwapsAlternatesAndKeepsTheHighlightInPlace) {
    presenter->show(appMenu(), tile, DockPlacement::bottom);
    hover(0, "Quit");
    // Taken before the swap, since "Force Quit" is a longer title than "Quit"; after Option is
    // released the width must be back within half a point.
    const double width = presenter->window(0)->frame().width();
    presenter->optionChanged(true);
    EXPECT_EQ(highlightedTitle(0), "Force Quit");
    // A missing row already fails inside rowID, so this line checks that the alternate title is
    // present while Option is held.
    EXPECT_EQ(rowID(0, "Hide Others") >= 0, true);
    presenter->optionChanged(false);
    EXPECT_EQ(highlightedTitle(0), "Quit");
    EXPECT_NEAR(presenter->window(0)->frame().width(), width, 0.5);
}

TEST_F(DockMenuPresenterTests, theOpenMenuDrawsItsWindows) {
    presenter->show(appMenu(), tile, DockPlacement::bottom);
    hover(0, "Options");
    clock.advance(DockMenuPresenterState::openDelay + 0.01);
    // The third level hangs off a row of the second, so the first submenu has to be open before
    // this hover, and the delay has to pass again.
    hover(1, "Keep in Profile");
    clock.advance(DockMenuPresenterState::openDelay + 0.01);
    ASSERT_EQ(presenter->openLevels(), 3);
    const std::string folder = HARBEX_PNG_DIR;
    std::filesystem::create_directories(folder);
    for (int level = 0; level < 3; ++level) {
        const QImage image = presenter->window(level)->grabContents();
        // Stops the test at an empty picture, before an attempt to save it.
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(
            image.save(QString::fromStdString(folder + "/DockMenuPresenter-level" + std::to_string(level) + ".png")));
    }
}

// The same path a person's pointer takes: Qt's mouse events into the windows.
TEST_F(DockMenuPresenterTests, realPointerEventsOpenASubmenuAndChooseARow) {
    presenter->show(appMenu(), tile, DockPlacement::bottom);
    ui::Panel* root = presenter->window(0);
    const Rect options = rowOnScreen(0, "Options");
    const QPointF inRoot(options.midX() - root->x(), options.midY() - root->y());
    // Qt mouse events carry the position twice, relative to the window and on the screen, and both
    // must describe the same point.
    QMouseEvent move(QEvent::MouseMove, inRoot, QPointF(options.midX(), options.midY()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(root, &move);
    EXPECT_EQ(highlightedTitle(0), "Options");
    clock.advance(DockMenuPresenterState::openDelay + 0.01);
    ASSERT_EQ(presenter->openLevels(), 2);

    ui::Panel* submenu = presenter->window(1);
    const Rect reveal = rowOnScreen(1, "Show in Finder");
    const QPointF inSubmenu(reveal.midX() - submenu->x(), reveal.midY() - submenu->y());
    const QPointF global(reveal.midX(), reveal.midY());
    QMouseEvent enter(QEvent::MouseMove, inSubmenu, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The move comes before the press so that the row under the pointer is highlighted, as it
    // would be with a real mouse.
    QApplication::sendEvent(submenu, &enter);
    QMouseEvent press(QEvent::MouseButtonPress, inSubmenu, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(submenu, &press);
    EXPECT_TRUE(presenter->isOpen.get()); // a press in the menu's own window keeps it
    // The row is chosen on release, not on press: the menu is still open after the press and
    // closed after this.
    QMouseEvent release(QEvent::MouseButtonRelease, inSubmenu, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(submenu, &release);
    EXPECT_FALSE(presenter->isOpen.get());
    // The closed windows are destroyed before the queue turns, so the chosen action must work
    // without them.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    clock.advance(0);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(rawValue(requests[0].command), "revealInFinder");
}
