/*
 * Builds a dock model with caller-supplied callbacks and checks that opening its own tile,
 * choosing a folder and emptying the trash go through them. The callbacks write to the fixture's
 * counters and lists and answer from its other fields, so a test steers the model by changing a
 * field between calls. Entries and files are laid out first, then startWithServices stands in for
 * the plain start() of the base fixture.
 */
#include "DockModelTestWorld.h"
#include "Platform/SystemPaths.h"

#include <gtest/gtest.h>

namespace harbex::testing {

// The model shows no alert, panel or window itself: it asks the services it
// was made with.
class DockModelServicesTests : public DockModelWorld {
protected:
    int settingsShown = 0;
    std::vector<FolderChoice> choices;
    std::optional<std::string> chosenFolder;
    bool confirmsEmptying = false;

    void startWithServices() {
        DockModelServices services;
        services.showSettings = [this] { ++settingsShown; };
        // The lambda reads chosenFolder when it is called, not when the model is made, so a test
        // can first cancel with an empty optional and later set a path on the same model.
        services.chooseFolder = [this](const FolderChoice& choice) {
            choices.push_back(choice);
            return chosenFolder;
        };
        services.confirmEmptyTrash = [this] { return confirmsEmptying; };
        model = std::make_unique<DockModel>(*workspace, std::move(services));
        settle();
    }
};

TEST_F(DockModelServicesTests, OurOwnTileOpensTheSettingsThroughTheServices) {
    const std::string own = makeBundle("/Applications/Harbex.app", "QZ.Harbex", false);
    const std::string mail = makeApp("Mail");
    setEntries({own, mail});
    startWithServices();
    ASSERT_NE(item(own), nullptr);
    model->open(*item(own));
    EXPECT_EQ(settingsShown, 1);
    EXPECT_FALSE(model->launches->contains(own)); // nothing launched

    model->open(*item(mail));
    EXPECT_EQ(settingsShown, 1);
    EXPECT_TRUE(model->launches->contains(mail));
}

TEST_F(DockModelServicesTests, FoldersAreChosenAndTheTrashConfirmedThroughTheServices) {
    EXPECT_TRUE(FileSystem::createDirectories(home + "/Projects"));
    write(SystemPaths::trash() + "/a.txt", "a");
    startWithServices();

    model->chooseFinderFolder(); // cancelled
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].prompt, "Add to Dock");
    EXPECT_EQ(choices[0].directory, home);
    EXPECT_FALSE(model->dockEntry(home + "/Projects"));

    chosenFolder = home + "/Projects";
    model->chooseFinderFolder();
    EXPECT_TRUE(model->dockEntry(home + "/Projects"));

    // confirmsEmptying is still false here, so a.txt has to survive even after queued and
    // background work has finished.
    model->emptyTrash(); // not confirmed
    settle();
    model->waitForBackgroundWorkForTesting();
    settle();
    EXPECT_TRUE(model->trashIsFull.get());
    EXPECT_TRUE(ui::scriptedAlerts().shown().empty()); // no alert of the UI layer's own
}

} // namespace harbex::testing
