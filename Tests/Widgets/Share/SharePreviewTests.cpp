/*
 * Tests what happens between a drawn card and its use: redrawing after a changed option, copying,
 * sharing and saving. `ShareImage::present` draws the first picture and hands a
 * `SharePreviewModel` to a callback, and a `SharePreviewSession` wraps that model with the
 * services behind the buttons. The tests pass in recording or scripted services and run the manual
 * clock for work that is queued or delayed. `ShareSaving::saveCopy` is also tested alone, on plain
 * files.
 */
#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "ShareTestSupport.h"
#include "Support/TemporaryFolder.h"
#include "UI/Services.h"
#include "Widgets/Share/ShareImageFiles.h"
#include "Widgets/Share/SharePreview.h"
#include "Widgets/Share/ShareSaving.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace harbex;
using harbex::testing::TemporaryFolder;

namespace {

struct PreviewFixture : ::testing::Test {
    ManualClock clock;
    TemporaryFolder folder;
    ShareImageFiles files{folder.path + "/runtime"};
    // Read at each drawing, so a test can make a later redraw fail after the first one worked.
    bool drawable = true;
    std::vector<std::set<std::string>> drawnWith;

    // The drawing closure captures the fixture, so a configuration, and a model made from it, must
    // not outlive the test.
    ShareImage::Configuration configuration() {
        ShareImage::Configuration c;
        c.title = "Network Speed Test";
        c.selection = &WidgetSettings::shareOptionsSpeedTest;
        c.fileName = [] { return "Speed Test"; };
        c.options = {{"ping", "Ping", "", true}, {"server", "Server", "", false}};
        c.render = [this](const std::set<std::string>& on) -> std::optional<ShareImage::Bytes> {
            drawnWith.push_back(on);
            if (!drawable)
                return std::nullopt;
            return harbex::testing::tinyPng();
        };
        return c;
    }

    // Returns the model that `present` hands over, or null when the card could not be drawn. The
    // clock is not run here, so this relies on `present` calling back before it returns.
    std::unique_ptr<SharePreviewModel> open() {
        std::unique_ptr<SharePreviewModel> shown;
        ui::ScriptedAlertPresenter alerts;
        ShareImage::present(configuration(), harbex::testing::headerDecoder, files, alerts,
                            [&](std::unique_ptr<SharePreviewModel> model) { shown = std::move(model); });
        return shown;
    }

    void SetUp() override { UserDefaults::setStandard(UserDefaults::inMemory("test.preview")); }
    void TearDown() override { UserDefaults::resetStandard(); }
};

} // namespace

// A failed redraw changes the message but not the picture. The new choice is kept and saved all
// the same, so the next successful drawing uses it: "server" goes on while drawing fails, "ping"
// then goes off, and the last drawing gets just "server".
TEST_F(PreviewFixture, AFailedRedrawKeepsThePreviousPictureWithTheOrangeLine) {
    auto model = open();
    ASSERT_TRUE(model);
    const std::string first = model->file();
    drawable = false;
    model->toggle("server", true);
    EXPECT_EQ(model->file(), first);
    EXPECT_EQ(model->problem.get(), "The card couldn't be drawn. Showing the previous image.");
    EXPECT_EQ(model->enabled.get(), (std::set<std::string>{"ping", "server"}));
    EXPECT_EQ(*UserDefaults::standard()->stringArray("shareOptions.speedTest"),
              (std::vector<std::string>{"ping", "server"}));

    drawable = true;
    model->toggle("ping", false);
    EXPECT_EQ(model->problem.get(), std::nullopt);
    // A redraw writes a new file and does not overwrite the old one, which is why the old one has
    // to be deleted separately.
    EXPECT_NE(model->file(), first);
    EXPECT_EQ(drawnWith.back(), (std::set<std::string>{"server"}));
    // The replaced picture stays 300 s for a sharing service that may still read it.
    clock.advance(299);
    EXPECT_TRUE(FileSystem::isRegularFile(first));
    clock.advance(1);
    EXPECT_FALSE(FileSystem::exists(first));
    EXPECT_TRUE(FileSystem::isRegularFile(model->file()));
}

// When the first drawing fails there is no earlier picture to fall back on, so the user gets an
// alert and no preview. The saved choice stays unset, as presenting alone must not store the
// defaults.
TEST_F(PreviewFixture, PresentingAnUndrawableCardShowsTheAlertAndOpensNothing) {
    drawable = false;
    ui::ScriptedAlertPresenter alerts;
    bool opened = false;
    ShareImage::present(configuration(), harbex::testing::headerDecoder, files, alerts,
                        [&](std::unique_ptr<SharePreviewModel>) { opened = true; });
    EXPECT_FALSE(opened);
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].messageText, "Couldn\u2019t create the image");
    EXPECT_EQ(alerts.shown()[0].informativeText, "The card couldn't be drawn.");
    EXPECT_FALSE(UserDefaults::standard()->contains("shareOptions.speedTest"));
}

TEST_F(PreviewFixture, GroupsKeepTheirFirstAppearanceOrder) {
    auto c = configuration();
    c.options = {{"a", "A", "One", true}, {"b", "B", "Two", false}, {"c", "C", "One", false}};
    // Built directly with an empty picture, because the groups depend only on the options. "One"
    // collects `a` and `c` although `b` stands between them, and "Two" follows with `b`.
    SharePreviewModel model(c, {}, ShareImage::Rendered{}, harbex::testing::headerDecoder, files);
    auto groups = model.groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].first, "One");
    EXPECT_EQ(groups[0].second.size(), 2u);
    EXPECT_EQ(groups[1].second[0].id, "b");
}

TEST_F(PreviewFixture, CopyShareAndTheCopiedLabel) {
    ui::MemoryPasteboard pasteboard;
    RecordingSharingPicker picker;
    int closes = 0;
    int beeps = 0;
    // The services go by position: pasteboard, save panel, alerts, picker, close, beep and the
    // folder that saving starts in. The null ones are not needed by the actions in this test.
    SharePreviewSession session(
        open(), {&pasteboard, nullptr, nullptr, &picker, [&] { ++closes; }, [&] { ++beeps; }, folder.path});
    session.copy();
    EXPECT_EQ(pasteboard.image(), std::optional(std::vector<unsigned char>(harbex::testing::tinyPng().begin(),
                                                                           harbex::testing::tinyPng().end())));
    clock.advance(1);
    session.copy(); // a second press does not extend the label
    // This is 1.5 s after the first press but only 0.5 s after the second. The label being off
    // here shows that its time runs from the first press.
    clock.advance(0.5);
    EXPECT_FALSE(session.copied.get());

    ASSERT_EQ(session.shareTargets(), picker.offered);
    const SharingPicker::Target viewer = picker.offered.front();
    session.share(viewer);
    EXPECT_EQ(picker.files, (std::vector<std::string>{session.model().file()}));
    EXPECT_EQ(picker.chosen, (std::vector<SharingPicker::Target>{viewer}));
    // The file has been handed over, but the picker's answer is still in the queue. Closing must
    // wait for that answer, as it may be an error.
    EXPECT_EQ(closes, 0);
    clock.runDue();
    EXPECT_EQ(closes, 1) << "closed once the target took the file";

    // With its file gone the picture can't be shared: the session beeps and does not call the
    // picker, whose list stays at one file.
    std::filesystem::remove(session.model().file());
    session.share(viewer);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(picker.files.size(), 1u);
}

// A target that did not take the file says why, and the preview stays open:
// nothing is reported as shared that was not.
TEST_F(PreviewFixture, AShareThatFailedIsToldAndLeavesThePreviewOpen) {
    // The picker answers with `nextError` instead of success. That text goes unchanged into the
    // alert's second line, under a fixed heading.
    RecordingSharingPicker picker;
    picker.nextError = "The application \u201cImage Viewer\u201d could not be started.";
    ui::ScriptedAlertPresenter alerts;
    int closes = 0;
    SharePreviewSession session(open(), {nullptr, nullptr, &alerts, &picker, [&] { ++closes; }, nullptr, folder.path});
    session.share(picker.offered.front());
    clock.runDue();
    EXPECT_EQ(closes, 0);
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown().back().messageText, "The image couldn't be shared.");
    EXPECT_EQ(alerts.shown().back().informativeText, *picker.nextError);

    picker.offered.clear();
    EXPECT_TRUE(session.shareTargets().empty()) << "no target: nothing to offer";
}

// Each row sets up what stands at the target, copies, and compares both the result and what is
// left on disk. The failing rows matter most, since a refused or failed copy must leave the old
// content as it was.
TEST(ShareSavingCopy, ReplacesTheTargetOnlyWithAWholeFileAndRefusesAFolder) {
    TemporaryFolder folder;
    const std::string source = folder.file("source.png", "new picture");
    struct Row {
        const char* name;
        // Called with the target path before the copy. `check` gets the same path afterwards,
        // whether the copy worked or not.
        std::function<void(const std::string&)> prepare;
        std::string from;
        bool succeeds;
        std::function<void(const std::string&)> check;
    };
    const std::string missing = folder.path + "/gone.png";
    std::vector<Row> rows{
        {"fresh.png", [](const std::string&) {}, source, true,
         [](const std::string& t) { EXPECT_EQ(*FileSystem::readFile(t), "new picture"); }},
        {"existing.png", [&](const std::string& t) { folder.file(FileSystem::lastPathComponent(t), "old"); }, source,
         true, [](const std::string& t) { EXPECT_EQ(*FileSystem::readFile(t), "new picture"); }},
        // A failed copy keeps what was there (deleting first would have lost it).
        {"kept.png", [&](const std::string& t) { folder.file(FileSystem::lastPathComponent(t), "old"); }, missing,
         false, [](const std::string& t) { EXPECT_EQ(*FileSystem::readFile(t), "old"); }},
        // A folder at the place is refused, not deleted with what is in it.
        {"Album.png", [&](const std::string& t) { folder.file(FileSystem::lastPathComponent(t) + "/inside.txt"); },
         source, false, [](const std::string& t) { EXPECT_TRUE(FileSystem::isRegularFile(t + "/inside.txt")); }},
        // A link at the place becomes the file; what it pointed to is untouched.
        {"link.png",
         [&](const std::string& t) { folder.link(FileSystem::lastPathComponent(t), folder.file("pointee", "p")); },
         source, true,
         [&](const std::string& t) {
             // The second argument asks about the entry itself. If the link were followed, a copy
             // written through it would go unnoticed.
             EXPECT_FALSE(FileSystem::fileInfo(t, false)->isSymlink);
             EXPECT_EQ(*FileSystem::readFile(folder.path + "/pointee"), "p");
         }},
    };
    for (auto& row : rows) {
        const std::string target = folder.path + "/" + row.name;
        row.prepare(target);
        EXPECT_EQ(bool(ShareSaving::saveCopy(row.from, target)), row.succeeds) << row.name;
        row.check(target);
    }
    // No temporary file is left beside the targets.
    for (const auto& name : FileSystem::contentsOfDirectory(folder.path))
        EXPECT_NE(name.front(), '.') << name;
}

// The first place chosen is an existing folder named like a picture, so the save is refused with
// one alert and the folder stays. The session remains usable: the second save, to a free name,
// writes the whole picture.
TEST_F(PreviewFixture, SaveGoesThroughTheSavePanelAndReportsARefusal) {
    ui::ScriptedFilePanelPresenter panels;
    ui::ScriptedAlertPresenter alerts;
    SharePreviewSession session(open(), {nullptr, &panels, &alerts, nullptr, {}, {}, folder.path + "/Desktop"});
    const std::string target = folder.folder("Desktop/Taken.png");
    panels.enqueueSave(target);
    session.save();
    // The card names itself "Speed Test", and the ending was added when the picture was written.
    EXPECT_EQ(panels.saveRequests().back().suggestedName, "Speed Test.png");
    EXPECT_EQ(panels.saveRequests().back().directory, folder.path + "/Desktop");
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_TRUE(FileSystem::isDirectory(target));
    panels.enqueueSave(folder.path + "/Desktop/Saved.png");
    session.save();
    EXPECT_EQ(FileSystem::readFile(folder.path + "/Desktop/Saved.png")->size(), harbex::testing::tinyPng().size());
}
