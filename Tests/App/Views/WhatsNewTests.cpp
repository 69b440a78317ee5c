/*
 * Checks What's New at two levels. Through WhatsNew, the bundle and the stored last build decide
 * whether a window opens and which releases it lists; through WhatsNewView alone, an inspector
 * searches the body for texts and test ids. The isUpdate flag switches between the wording after
 * an update and the changelog. The fixture's view() connects dismissal and links to a counter and
 * a list, and picture() draws the same view into a PNG at a chosen time on its clock.
 */
#include "App/Core/WhatsNewRules.h"
#include "App/Views/WhatsNew.h"
#include "App/Views/WhatsNewView.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Qt/Windows.h"
#include "ViewsFixture.h"

#include <QPainter>

using namespace harbex;
using namespace harbex::testing;
using namespace harbex::ui;

namespace {

// Newest first, and the tests index into it: entry 2 is build 61, the only one with a channel.
// Build 60 has no section heading, and build 63 has bold text to be rendered.
const std::string fourReleases =
    "# Harbex\n"
    "## 0.63.0\nBuild 63 · 2025-06-20\n### Highlights\n- Widgets in the **menu bar**.\n- Faster start.\n"
    "## 0.62.0\nBuild 62 · 2025-06-10\n### Fixes\n- Folder popups keep their sort order.\n"
    "## 0.61.0\nBuild 61 · 2025-06-01 · Beta Channel\n### Highlights\n- Window previews.\n"
    "## 0.60.0\nBuild 60 · 2025-05-20\n- The first release with profiles.\n";

class WhatsNewTests : public ViewsFixture {
protected:
    std::vector<std::string> opened;
    int dismissed = 0;

    WhatsNewView view(std::vector<ReleaseNotes::Release> releases, bool isUpdate) {
        WhatsNewView made;
        made.releases = std::move(releases);
        made.isUpdate = isUpdate;
        made.dismiss = [this] { ++dismissed; };
        made.openLink = [this](const std::string& link) { opened.push_back(link); };
        // The pieces are made once and shared by pointer, so the copies that a scene's builder
        // captures keep the same confetti from one rebuild to the next.
        made.confetti = std::make_shared<const std::vector<Confetti::Piece>>(Confetti::makePieces());
        return made;
    }

    // Lays the view out in a scene whose clock has run `seconds` since it appeared, and draws it.
    static void picture(WhatsNewView view, double seconds, const std::string& name,
                        double height = WhatsNewView::height) {
        // A taller view than the window's shows the whole list at once.
        view.size.height = height;
        Scene scene([view] { return view.body(); }, {WhatsNewView::width, height});
        // The first update fixes the moment of appearing at 1000, then the clock jumps. With 1.4
        // seconds the second update builds the view at 1001.4, and invalidate forces that rebuild
        // although only the date has changed.
        scene.setDate(1000);
        scene.update();
        scene.setDate(1000 + seconds);
        scene.invalidate();
        scene.update();
        // Two pixels per point: a 480 by 540 view gives a 960 by 1080 image, and the painter is
        // scaled by the same factor below.
        QImage image(int(WhatsNewView::width * 2), int(height * 2), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels until it is filled, and the view need not cover them
        // all.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.scale(2, 2);
        paint(painter, scene.presentation());
        painter.end();
        ASSERT_TRUE(image.save(QString::fromStdString(artefact(name))));
    }
};

TEST_F(WhatsNewTests, AfterAnUpdateFromSixtyToSixtyThreeListsThreeReleasesWithHeaders) {
    writeBundle({{"CFBundleVersion", PlistValue("63")}, {"CFBundleShortVersionString", PlistValue("0.63.0")}},
                fourReleases);
    // The last run was build 60 and the bundle says 63, so the builds above 60 are listed: 63, 62
    // and 61. Both have to be in place before showIfUpdated reads them.
    defaults->set("lastRunBuild", 60);
    WhatsNew::showIfUpdated();
    ASSERT_NE(WhatsNew::window(), nullptr);
    EXPECT_EQ(WhatsNew::window()->windowTitle().toStdString(), "What's New in Harbex");
    // Showing the window also moves the stored build on, which is what keeps the second call below
    // silent.
    EXPECT_EQ(defaults->integer("lastRunBuild"), 63);

    Inspector inspector(WhatsNew::window()->scene());
    EXPECT_TRUE(inspector.find("What's New in Harbex 0.63.0"));
    EXPECT_TRUE(inspector.find("Harbex was updated. Here's what changed."));
    // The notes have stars around "menu bar"; the view must show the text without them.
    EXPECT_TRUE(inspector.find("Widgets in the menu bar."));
    for (const char* build : {"Build 63", "Build 62", "Build 61"})
        EXPECT_TRUE(inspector.find(build)) << build;
    EXPECT_FALSE(inspector.find("Build 60"));
    EXPECT_TRUE(inspector.find("Beta"));
    EXPECT_FALSE(inspector.find("Public Release"));
    // A smaller y is higher up, so the newest release comes first.
    EXPECT_LT(inspector.frame(inspector.get("Build 63")).minY(), inspector.frame(inspector.get("Build 62")).minY());

    // Dismissing hides the window but window() still returns it, so closeForTesting has to clear
    // it before a null result can mean that nothing was opened.
    inspector.tap(inspector.get(TestId{"whatsNew.dismiss"}));
    EXPECT_FALSE(WhatsNew::window()->isVisible());

    // The same build again shows nothing.
    WhatsNew::closeForTesting();
    WhatsNew::showIfUpdated();
    EXPECT_EQ(WhatsNew::window(), nullptr);
}

TEST_F(WhatsNewTests, ASingleReleaseIsNamedInTheTitleWithoutItsHeader) {
    const auto releases = ReleaseNotes::parse(fourReleases).releases;
    // A list of one release puts its version in the title and drops the header, and with it the
    // build number and the beta tag.
    Inspector inspector(view({releases[2]}, true).body(), {WhatsNewView::width, WhatsNewView::height});
    EXPECT_TRUE(inspector.find("What's New in Harbex 0.61.0"));
    EXPECT_FALSE(inspector.find("Build 61"));
    EXPECT_FALSE(inspector.find("Beta"));
    EXPECT_TRUE(inspector.find("Continue"));
    inspector.tap(inspector.get("Continue"));
    EXPECT_EQ(dismissed, 1);
}

TEST_F(WhatsNewTests, TheChangelogTagsReleasesNotesTheRenamingAndLinksEachBuild) {
    const auto releases = ReleaseNotes::parse(shippedReleaseNotes()).releases;
    // The height of 4000 gives the whole list room, so that the oldest entries are laid out as
    // well.
    Inspector inspector(view(releases, false).body(), {WhatsNewView::width, 4000});
    EXPECT_TRUE(inspector.find("Changelog"));
    EXPECT_TRUE(inspector.find("Done"));
    EXPECT_TRUE(inspector.find("Latest"));
    EXPECT_TRUE(inspector.find("Internal Build"));
    EXPECT_TRUE(inspector.find("Replaced by Build 97"));
    EXPECT_TRUE(inspector.find("The beginning"));
    EXPECT_TRUE(inspector.find("Originally Build 45"));
    EXPECT_TRUE(inspector.find("Before it was called Harbex, the app was Keelvan."));
    EXPECT_TRUE(inspector.find(TestId{"whatsNew.nice"})); // next to build 69
    // The test id ends in the release's own id, so this taps the link of the first shipped
    // release. Its build number, 100, must come back in the fragment of the opened address.
    inspector.tap(inspector.get(TestId{"whatsNew.changelog." + releases[0].id()}));
    EXPECT_EQ(opened, std::vector<std::string>{"https://updates.harbex.example/changelog#build-100"});

    writeBundle({{"HarbexUpdateFeedURL", std::nullopt}});
    // Built anew after the bundle has changed, so that the view sees the missing feed address.
    Inspector withoutFeed(view(releases, false).body(), {WhatsNewView::width, 4000});
    EXPECT_FALSE(withoutFeed.find("Read Full Changelog ↗"));
}

TEST_F(WhatsNewTests, ConfettiFallsOnlyAfterUpdatingToANiceRelease) {
    auto nice = ReleaseNotes::parse("## 0.69.0\nBuild 69\n- Nice.\n").releases;
    auto plain = ReleaseNotes::parse("## 0.70.0\nBuild 70\n- Plain.\n").releases;
    // The three lines vary one condition at a time: confetti needs both the nice release and an
    // update. The changelog of the same release and an update to build 70 get none.
    EXPECT_TRUE(Inspector(view(nice, true).body(), {480, 540}).find(TestId{"confettiBurst"}));
    EXPECT_FALSE(Inspector(view(nice, false).body(), {480, 540}).find(TestId{"confettiBurst"}));
    EXPECT_FALSE(Inspector(view(plain, true).body(), {480, 540}).find(TestId{"confettiBurst"}));

    const WhatsNewView celebrating = view(nice, true);
    // A scene made by hand, because reduced motion has to be set before the inspector looks at the
    // view.
    Scene reduced([celebrating] { return celebrating.body(); }, {480, 540});
    reduced.setReduceMotion(true);
    EXPECT_FALSE(Inspector(reduced).find(TestId{"confettiBurst"}));
}

TEST_F(WhatsNewTests, AnEmptyListOpensNoWindowAndANewOneReplacesTheOld) {
    WhatsNew::show({}, true);
    EXPECT_EQ(WhatsNew::window(), nullptr);
    const auto releases = ReleaseNotes::parse(fourReleases).releases;
    WhatsNew::show(releases, true);
    ui::Window* first = WhatsNew::window();
    ASSERT_NE(first, nullptr);
    // This replaces the window, so `first` may no longer point to a living one and is not used
    // again.
    WhatsNew::show(releases, false);
    EXPECT_EQ(WhatsNew::window()->windowTitle().toStdString(), "Harbex Changelog");
    EXPECT_EQ(WhatsNew::window()->size(), QSize(480, 540));
}

TEST_F(WhatsNewTests, PicturesOfTheWindow) {
    writeBundle({{"CFBundleVersion", PlistValue("63")}}, fourReleases);
    const auto four = ReleaseNotes::parse(fourReleases).releases;
    picture(view({four[0], four[1], four[2]}, true), 0, "WhatsNew-Update.png");
    picture(view(ReleaseNotes::parse(shippedReleaseNotes()).releases, false), 0, "WhatsNew-Changelog.png");
    const auto shipped = ReleaseNotes::parse(shippedReleaseNotes()).releases;
    // Build 69 is searched for by number, since its position moves with each release added at the
    // top of the notes.
    for (std::size_t i = 0; i < shipped.size(); ++i)
        if (shipped[i].build == 69) {
            // Drawn 1.4 seconds after appearing, so that the confetti has had time to fall.
            picture(view({shipped[i]}, true), 1.4, "WhatsNew-Nice.png");
            // Two releases bring the headers back, which a single one does not have. This counts
            // on an older release following build 69 in the notes.
            picture(view({shipped[i], shipped[i + 1]}, true), 0, "WhatsNew-NiceHeader.png");
        }
    WhatsNewView all = view(shipped, false);
    picture(all, 0, "WhatsNew-ChangelogWhole.png", 2600);
}

} // namespace
