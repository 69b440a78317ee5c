/*
 * Exercises the clean install in its two halves: asking, which shows the alerts and stores a
 * target build with a keep-history flag, and performing, where a later start reads those two
 * settings and erases files. The fixture fills a temporary home with three groups of files and
 * records service calls, so a test can tell what was deleted, what ran and in which order. Answers
 * to alerts and file panels are queued before the question is asked, since the scripted dialogs
 * use them up in order. Nothing is deleted on the asking side; the tests there check that the
 * files are still present or that no target build was stored.
 */
#include "App/AppShellFixture.h"
#include "App/Core/CleanInstall.h"

#include <filesystem>

using namespace harbex;
using namespace harbex::testing;

namespace {

class CleanInstallTests : public AppShellFixture {
protected:
    // Names of the service hooks in the order they ran; the tests compare the whole list, so an
    // extra call fails as well as a missing one.
    std::vector<std::string> calls;
    // Counts rather than flags, so that a continuation run twice is noticed.
    int resumed = 0;
    // The build comes first and stays text, because an update's build need not be a number; the
    // version follows. The alert shows them as "Install 2.5 (Build 320)".
    const UpdateItem update{"320", "2.5"};

    // Files that go with every erasing clean install. They lie in folders named after the bundle
    // identifier, or carry it in their own name.
    const std::vector<std::string> caches{
        "Library/Caches/QZ.Harbex/Cache.db",
        "Library/HTTPStorages/QZ.Harbex/store",
        "Library/HTTPStorages/QZ.Harbex.binarycookies",
        "Library/Saved Application State/QZ.Harbex.savedState/data",
        "Library/WebKit/QZ.Harbex/data",
    };
    // Files that go only when the history is not kept. The -shm and -wal files belong to the
    // SQLite database and have to share its fate, or the kept history could lose its latest
    // writes.
    const std::vector<std::string> history{
        "Library/Application Support/Harbex/AI Usage/AI Usage.log",
        "Library/Application Support/Harbex/AI Usage.sqlite",
        "Library/Application Support/Harbex/AI Usage.sqlite-shm",
        "Library/Application Support/Harbex/AI Usage.sqlite-wal",
    };
    // Files that stay in every case. File Index.cache sits in the same Harbex folder as the
    // history, so deleting that whole folder would fail the tests.
    const std::vector<std::string> others{
        "Library/Application Support/Harbex/File Index.cache",
        "Library/Caches/com.example.app/keep",
        "Library/Preferences/com.example.app.plist",
    };

    void SetUp() override {
        AppShellFixture::SetUp();
        changeServices([this](ScriptedShellServices::Hooks& services) {
            services.activateApplication = [this] { calls.push_back("activate"); };
            services.uninstallAIUsageHelper = [this] {
                calls.push_back("uninstallAIUsageHelper");
                return Status();
            };
            services.restoreMacDockBackup = [this] {
                calls.push_back("restoreMacDockBackup");
                return Status();
            };
            // Runs the continuation at once, so whatever waits for the feedback step happens
            // before the call returns and the tests need not wait for it.
            services.forgetFeedback = [this](std::function<void()> then) {
                calls.push_back("forgetFeedback");
                then();
            };
        });
        for (const auto& list : {caches, history, others})
            for (const auto& file : list)
                home.file(file);
        // Stands for the user's settings: whether this key is still stored tells if the settings
        // were erased.
        defaults->set("onboardingCompleted", true);
    }

    // The callback captures the fixture by pointer and so must not outlive the test.
    std::function<void()> resume() {
        return [this] { ++resumed; };
    }
    bool exists(const std::string& relative) const { return FileSystem::exists(home / relative); }
    // Expects rather than asserts, so one run lists each file in the wrong state; the context
    // tells which loop case it came from.
    void expectAll(const std::vector<std::string>& files, bool present, const std::string& context) const {
        for (const auto& file : files)
            EXPECT_EQ(exists(file), present) << context << ": " << file;
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (const auto& alert : alerts().shown())
            texts.push_back(alert.messageText);
        return texts;
    }
};

// A clean install prepared for build 320, carried out by the build that starts next.
TEST_F(CleanInstallTests, IsCarriedOutByTheTargetBuildOrLaterOnly) {
    struct Case {
        int runningBuild;
        bool keepsHistory;
        CleanInstall::Outcome outcome;
    };
    // All cases target build 320. Build 312 is older, so the update did not arrive and the request
    // is dropped; 320 and the later 321 both carry it out.
    const std::vector<Case> cases{
        {312, false, CleanInstall::Outcome::dropped},
        {320, false, CleanInstall::Outcome::erased},
        {321, false, CleanInstall::Outcome::erased},
        {320, true, CleanInstall::Outcome::erased},
    };
    for (const auto& c : cases) {
        const std::string context =
            "build " + std::to_string(c.runningBuild) + (c.keepsHistory ? ", keeping history" : "");
        // An earlier case may have erased these files and the setting below, so each case starts
        // by putting them back.
        for (const auto& list : {caches, history})
            for (const auto& file : list)
                home.file(file);
        defaults->set("onboardingCompleted", true);
        defaults->set(ShellSettings::cleanInstallForBuild.name, 320);
        defaults->set(ShellSettings::cleanInstallKeepsAIUsageHistory.name, c.keepsHistory);

        EXPECT_EQ(CleanInstall::performIfPending(*defaults, c.runningBuild, home.path, "QZ.Harbex"), c.outcome)
            << context;
        // Both keys go even when the request is dropped; otherwise a later start could still erase
        // a home whose clean install had been given up.
        EXPECT_FALSE(defaults->contains(ShellSettings::cleanInstallForBuild.name)) << context;
        EXPECT_FALSE(defaults->contains(ShellSettings::cleanInstallKeepsAIUsageHistory.name)) << context;
        const bool erased = c.outcome == CleanInstall::Outcome::erased;
        EXPECT_EQ(defaults->contains("onboardingCompleted"), !erased) << context;
        expectAll(caches, !erased, context);
        // With build 320 and the history kept, erased is true, so the caches must be gone while
        // this condition is still true for the history.
        expectAll(history, !erased || c.keepsHistory, context);
        expectAll(others, true, context);
    }
}

TEST_F(CleanInstallTests, LeavesAStoredBuildThatIsNoNumberAlone) {
    EXPECT_EQ(CleanInstall::performIfPending(*defaults, 320, home.path, "QZ.Harbex"),
              CleanInstall::Outcome::nonePending);
    // The digits are stored as a string, not as an integer, and that alone makes the value count
    // as no number.
    defaults->set(ShellSettings::cleanInstallForBuild.name, "320");
    defaults->set(ShellSettings::cleanInstallKeepsAIUsageHistory.name, false);
    EXPECT_EQ(CleanInstall::performIfPending(*defaults, 320, home.path, "QZ.Harbex"),
              CleanInstall::Outcome::notANumber);
    // Unlike a dropped request, an unreadable one leaves both keys and the files as they were.
    EXPECT_TRUE(defaults->contains(ShellSettings::cleanInstallForBuild.name));
    EXPECT_TRUE(defaults->contains(ShellSettings::cleanInstallKeepsAIUsageHistory.name));
    expectAll(caches, true, "not a number");
}

TEST_F(CleanInstallTests, TheApplicationsFirstStepReadsItsOwnBuild) {
    // The fixture's application is build 312, so a target of 312 is already reached. The call
    // without arguments has to find the build, the settings and the home by itself.
    defaults->set(ShellSettings::cleanInstallForBuild.name, 312);
    EXPECT_EQ(CleanInstall::performIfPending(), CleanInstall::Outcome::erased);
    expectAll(caches, false, "running build 312");
}

TEST_F(CleanInstallTests, UpdateErasesNothingAndWritesNothing) {
    // The number is the index of the button to press, here Update, and has to be queued before the
    // question appears.
    answer(0);
    CleanInstall::ask(update, resume());
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(messages(), std::vector<std::string>{"Install 2.5 (Build 320)"});
    EXPECT_EQ(alerts().shown()[0].buttons, (std::vector<std::string>{"Update", "Clean Install…", "Export Settings…"}));
    EXPECT_FALSE(defaults->contains(ShellSettings::cleanInstallForBuild.name));
    EXPECT_EQ(calls, std::vector<std::string>{"activate"});
}

TEST_F(CleanInstallTests, CancellingTheConfirmationReturnsToTheQuestion) {
    answer(1); // Clean Install…
    answer(1); // Cancel
    answer(0); // Update
    CleanInstall::ask(update, resume());
    EXPECT_EQ(messages(), (std::vector<std::string>{"Install 2.5 (Build 320)", "Erase Harbex and install fresh?",
                                                    "Install 2.5 (Build 320)"}));
    const auto& confirmation = alerts().shown()[1];
    EXPECT_TRUE(confirmation.showsSuppressionButton);
    EXPECT_EQ(confirmation.suppressionTitle, "Keep AI Usage history");
    EXPECT_EQ(confirmation.buttons, (std::vector<std::string>{"Clean Install", "Cancel"}));
    // Index 1 is Cancel, so the default button is not the one that erases.
    EXPECT_EQ(confirmation.returnButton, 1);
    EXPECT_FALSE(defaults->contains(ShellSettings::cleanInstallForBuild.name));
    EXPECT_EQ(resumed, 1);
}

TEST_F(CleanInstallTests, ConfirmingPreparesItAndThenResumes) {
    defaults->set("macDockPersistentAppsBackup", PlistValue::Array{"a"});
    struct Case {
        bool keep;
        std::vector<std::string> calls;
    };
    // Keeping the history also keeps its helper, so uninstallAIUsageHelper is missing from the
    // second list.
    for (const auto& c :
         std::vector<Case>{{false, {"activate", "restoreMacDockBackup", "uninstallAIUsageHelper", "forgetFeedback"}},
                           {true, {"activate", "restoreMacDockBackup", "forgetFeedback"}}}) {
        calls.clear();
        answer(1);
        // The second argument sets the alert's checkbox, which here means keeping the history.
        answer(0, c.keep);
        CleanInstall::ask(update, resume());
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(defaults->integer(ShellSettings::cleanInstallForBuild.name), 320);
        EXPECT_EQ(defaults->boolValue(ShellSettings::cleanInstallKeepsAIUsageHistory.name), c.keep);
        expectAll(caches, true, "prepared, not carried out"); // the new version erases
    }
    EXPECT_EQ(resumed, 2);
}

TEST_F(CleanInstallTests, AnUpdateWhoseBuildIsNoNumberTargetsTheNextBuild) {
    answer(1);
    answer(0);
    // "2.5b" is no number, so the target becomes the running build plus one: 312 + 1 = 313.
    CleanInstall::ask(UpdateItem{"2.5b", "2.5"}, resume());
    EXPECT_EQ(defaults->integer(ShellSettings::cleanInstallForBuild.name), 313);
    EXPECT_EQ(CleanInstall::targetBuild("320", 312), 320);
    EXPECT_EQ(CleanInstall::targetBuild("", 312), 313);
}

TEST_F(CleanInstallTests, ExportingSavesTheSettingsAndReturnsToTheQuestion) {
    // The suggested file name contains the day, which would depend on the machine's time zone
    // without this.
    ScopedEnvironment zone("TZ", "UTC");
    const std::string saved = home.folder("Documents") + "/Harbex Settings.plist";
    ui::scriptedFilePanels().enqueueSave(saved);
    answer(2); // Export Settings…
    answer(0); // then Update
    CleanInstall::ask(update, resume());
    // After a successful export the question returns through scheduled work, so nothing has
    // resumed until the clock runs what is due.
    EXPECT_EQ(resumed, 0);
    clock.runDue();
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(ui::scriptedFilePanels().saveRequests().at(0).suggestedName, "Harbex Settings 2026-12-21.plist");
    EXPECT_EQ(ui::scriptedFilePanels().saveRequests().at(0).allowedExtensions, std::vector<std::string>{"plist"});
    auto file = readPropertyListFile(saved);
    ASSERT_TRUE(file);
    EXPECT_EQ(*file->find("onboardingCompleted"), PlistValue(true));
    EXPECT_EQ(messages(), (std::vector<std::string>{"Install 2.5 (Build 320)", "Install 2.5 (Build 320)"}));
}

TEST_F(CleanInstallTests, AFailedOrCancelledExportReturnsToTheQuestion) {
    // An empty answer stands for a cancelled save panel.
    ui::scriptedFilePanels().enqueueSave(std::nullopt);
    answer(2);
    answer(0);
    CleanInstall::ask(update, resume());
    EXPECT_EQ(resumed, 1); // at once, without waiting for other work

    // The folder does not exist, so writing fails and an alert comes between the two questions.
    ui::scriptedFilePanels().enqueueSave(home / "missing folder/settings.plist");
    answer(2);
    answer(0); // the failure's alert
    answer(0); // Update
    CleanInstall::ask(update, resume());
    clock.runDue();
    EXPECT_EQ(resumed, 2);
    const auto texts = messages();
    // The cancelled export showed two questions; the failed one adds a question, the failure and
    // another question. That makes five, with the failure at index 3.
    ASSERT_EQ(texts.size(), 5u);
    EXPECT_EQ(texts[3], "Couldn't Save the File");
    EXPECT_FALSE(alerts().shown()[3].informativeText.empty());
}

} // namespace
