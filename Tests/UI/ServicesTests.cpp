/*
 * Code that asks the user something or touches the desktop goes through the shared Services
 * object, and here that object answers from test doubles. A test queues answers, calls the service
 * as the application would, then reads what the double recorded. Services is one shared instance,
 * so the fixture installs the doubles before each of its tests. The popover test is pure geometry
 * and uses none of this.
 */
#include "UI/Qt/Windows.h"
#include "UI/Services.h"

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override { Services::shared().useTestDoubles(); }
};

TEST_F(ServicesTest, AlertsAreAnsweredFromTheQueueAndRecorded) {
    scriptedAlerts().enqueue({1, true});
    const Alert alert{"Remove “Notes” from the dock?",
                      "You can add it again from the launcher.",
                      AlertStyle::warning,
                      {"Remove", "Cancel"},
                      true};
    const AlertResponse first = Services::shared().alerts().runModal(alert);
    EXPECT_EQ(first.button, 1);
    EXPECT_TRUE(first.suppressed);
    const AlertResponse second = Services::shared().alerts().runModal(alert);
    EXPECT_EQ(second.button, 0); // an empty queue answers with the default button
    // The alert answered by default is recorded as well, so the count follows the calls and not
    // the queued answers.
    ASSERT_EQ(scriptedAlerts().shown().size(), 2u);
    EXPECT_EQ(scriptedAlerts().shown()[0].messageText, alert.messageText);
}

TEST_F(ServicesTest, FilePanelsReturnScriptedChoicesOrCancel) {
    scriptedFilePanels().enqueueOpen({"/tmp/a.app", "/tmp/b.app"});
    OpenPanelOptions options;
    options.allowsMultipleSelection = true;
    options.allowedExtensions = {"app"};
    EXPECT_EQ(Services::shared().filePanels().runOpenPanel(options),
              (std::vector<std::string>{"/tmp/a.app", "/tmp/b.app"}));
    // The one queued choice is used up by the first call, so this one reads as a cancel: an empty
    // list for opening, no value for saving. It still counts as a request.
    EXPECT_TRUE(Services::shared().filePanels().runOpenPanel(options).empty());
    EXPECT_EQ(scriptedFilePanels().openRequests().size(), 2u);
    scriptedFilePanels().enqueueSave(std::string("/tmp/settings.plist"));
    EXPECT_EQ(Services::shared().filePanels().runSavePanel({"Export", "/tmp", "settings.plist", {"plist"}}),
              "/tmp/settings.plist");
    EXPECT_EQ(Services::shared().filePanels().runSavePanel({}), std::nullopt);
}

TEST_F(ServicesTest, PasteboardKeepsOneKindAtATimeAfterClearing) {
    Pasteboard& board = Services::shared().pasteboard();
    const long start = board.changeCount();
    board.setText("hello");
    EXPECT_EQ(board.text(), "hello");
    board.clearContents();
    board.setFileUrls({"/tmp/x"});
    EXPECT_FALSE(board.text());
    EXPECT_EQ(board.fileUrls(), std::vector<std::string>{"/tmp/x"});
    // Setting the text, clearing and setting the files each count as one change. Comparing with
    // the starting count keeps the test independent of earlier writes.
    EXPECT_EQ(board.changeCount(), start + 3);
}

TEST_F(ServicesTest, StatusItemBuildsItsMenuWhenClicked) {
    auto item = Services::shared().makeStatusItem();
    int builds = 0;
    bool quit = false;
    item->setSymbol("dock.rectangle");
    item->setMenu([&] {
        ++builds;
        return std::vector<MenuItem>{
            {"Settings…", [] {}}, MenuItem::separator(), {"Quit Harbex", [&] { quit = true; }}};
    });
    EXPECT_EQ(builds, 0);
    // The cast to a reference throws if the service handed out anything but the recording double,
    // so the test cannot pass against a real status item.
    dynamic_cast<RecordingStatusItem&>(*item).click();
    EXPECT_EQ(builds, 1);
    EXPECT_TRUE(recordedMenus().choose("Quit Harbex"));
    EXPECT_TRUE(quit);
}

// The edge is passed in as a wish and overwritten with the one used, hence the reset before each
// call. Below, x is 120 - 100 = 20 and y is 120 plus a gap of 6. At y 760 the popover would end at
// 886, past 800, so it flips and ends at 754. The last anchor would give x -95, which is held at
// 0.
TEST(Popover, FlipsToTheOtherEdgeNearTheScreenEdgeAndStaysOnScreen) {
    const Rect screen{0, 0, 1000, 800};
    Edge edge = Edge::bottom;
    const Rect below = popoverFrame({100, 100, 40, 20}, {200, 100}, screen, edge);
    EXPECT_EQ(edge, Edge::bottom);
    EXPECT_EQ(below, Rect(20, 126, 200, 100));
    edge = Edge::bottom;
    const Rect above = popoverFrame({100, 760, 40, 20}, {200, 100}, screen, edge);
    EXPECT_EQ(edge, Edge::top);
    EXPECT_DOUBLE_EQ(above.maxY(), 754);
    edge = Edge::bottom;
    EXPECT_DOUBLE_EQ(popoverFrame({0, 100, 10, 10}, {200, 100}, screen, edge).minX(), 0);
}
