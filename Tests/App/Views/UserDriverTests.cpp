#include "App/Views/UserDriver.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Windows.h"
#include "ViewsFixture.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

using namespace harbex;
using namespace harbex::testing;

namespace {

class UserDriverTests : public ViewsFixture {
protected:
    UserDriver driver{nullptr};
    std::vector<std::string> events;

    std::function<void()> acknowledgement() {
        return [this] { events.push_back(WhatsNew::window() ? "acknowledged with What's New open" : "acknowledged"); };
    }
};

UpdateError noUpdate(std::int64_t reason, std::optional<UpdateItem> latest) {
    UpdateError error;
    error.description = "The framework's own words.";
    error.noUpdateReason = reason;
    error.latestItem = std::move(latest);
    return error;
}

TEST_F(UserDriverTests, AnUnsupportedSystemKeepsTheStandardMessage) {
    driver.showUpdateNotFound(noUpdate(3, UpdateItem{"320", "2.5"}), acknowledgement());
    ASSERT_EQ(alerts().shown().size(), 1u);
    EXPECT_EQ(alerts().shown()[0].messageText, "You’re up to date!");
    EXPECT_EQ(alerts().shown()[0].informativeText, "The framework's own words.");
    EXPECT_FALSE(alerts().shown()[0].accessoryView);
    EXPECT_EQ(events, std::vector<std::string>{"acknowledged"});
}

TEST_F(UserDriverTests, OnTheLatestVersionThePanelNamesTheInstalledBuild) {
    driver.showUpdateNotFound(noUpdate(1, UpdateItem{"312", "2.4.1"}), acknowledgement());
    const ui::Alert& alert = alerts().shown().at(0);
    EXPECT_EQ(alert.messageText, "You’re up to date");
    EXPECT_EQ(alert.informativeText, "Harbex is the newest version available.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK", "Changelog"}));
    ASSERT_TRUE(alert.accessoryView);
    ui::Inspector rows(*alert.accessoryView, {300, 40});
    EXPECT_EQ(rows.opacity(rows.get("2.4.1")), 1);
    EXPECT_TRUE(rows.find(" (Build 312)"));
    EXPECT_EQ(driver.dismissCount(), 1);
    EXPECT_EQ(WhatsNew::window(), nullptr);
}

TEST_F(UserDriverTests, ChangelogOpensWhatsNewAfterTheAcknowledgement) {
    writeBundle({}, shippedReleaseNotes());
    answer(1);
    driver.showUpdateNotFound(noUpdate(2, UpdateItem{"300", "2.4.0"}), acknowledgement());
    EXPECT_EQ(events, std::vector<std::string>{"acknowledged"});
    ASSERT_NE(WhatsNew::window(), nullptr);
    EXPECT_EQ(WhatsNew::window()->windowTitle().toStdString(), "Harbex Changelog");
}

// The real alert, drawn by Qt off screen: a picture of it is left to look at.
TEST_F(UserDriverTests, APictureOfThePanelOnABuildNewerThanTheLatestRelease) {
    writeBundle({{"HarbexReleaseStage", PlistValue("beta")}});
    ui::Services::shared().useQt();
    bool pictured = false;
    std::function<void()> capture;
    capture = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, capture);
            return;
        }
        box->adjustSize();
        pictured = box->grab().save(QString::fromStdString(artefact("UpToDatePanel.png")));
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("OK"))
                button->click();
    };
    QTimer::singleShot(0, capture);
    driver.showUpdateNotFound(noUpdate(2, UpdateItem{"300", "2.4.0"}), acknowledgement());
    ui::Services::shared().useTestDoubles();
    EXPECT_TRUE(pictured);
    EXPECT_EQ(events, std::vector<std::string>{"acknowledged"});
    EXPECT_EQ(WhatsNew::window(), nullptr);
}

} // namespace
