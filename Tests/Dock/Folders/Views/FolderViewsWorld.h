/*
 * Gives the folder popup tests a dock model over real temporary files, a recording panel and
 * service callbacks that write down what they were asked to do. A test sets up folders through the
 * helpers, which return the token the dock knows a folder by, then calls makeController and drives
 * the popup. The controller talks to the fake panel, whose stored body can be measured or drawn to
 * a PNG. The preview panel and the thumbnail cache are shared by the whole process, so the set-up
 * puts them into a known state.
 */
#pragma once

#include "Dock/Folders/Views/FolderPopupController.h"
#include "Dock/Folders/Views/FolderPopupHost.h"
#include "Dock/Folders/Views/QuickLookPresenter.h"
#include "Dock/Folders/Views/ThumbnailCache.h"
#include "Dock/Model/DockModelTestWorld.h"
#include "Foundation/FileSystem.h"
#include "Platform/SystemPaths.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"

#include <QImage>

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace harbex::testing {

// The popup's panel as the controller drives it, recorded.
class FakeFolderPopupHost final : public FolderPopupHost {
public:
    bool isVisible() const override { return visible; }
    // The body is kept as a function and built anew when measured or drawn, so it shows the state
    // at that moment.
    void setContent(std::function<ui::View()> newBody) override { body = std::move(newBody); }
    // Content must have been set first, since calling an empty std::function throws. Both sides
    // round up to whole points, so 200.2 by 99.5 becomes 201 by 100 and nothing is cut off.
    Size fittingSize() override {
        const Size size = ui::sizeThatFits(body(), ui::Proposal::unspecified());
        return {std::ceil(size.width), std::ceil(size.height)};
    }
    void setFrame(const Rect& newFrame) override { frame = newFrame; }
    void orderFront() override {
        visible = true;
        // Counts calls, not changes of visibility: fronting a panel that already shows adds one
        // too, and orderOut leaves the count alone.
        ++fronts;
    }
    void orderOut() override { visible = false; }

    std::function<ui::View()> body;
    Rect frame;
    bool visible = false;
    int fronts = 0;
};

// A dock model over a temporary home with a few apps, app folders and a
// Finder folder of real files, and a popup controller on a fake panel.
class FolderViewsWorld : public DockModelWorld {
protected:
    // Not owned: makeController moves the fake into the controller's services, so this pointer is
    // null before that call and must not be used once the controller is gone.
    FakeFolderPopupHost* host = nullptr;
    std::unique_ptr<FolderPopupController> controller;
    std::vector<std::string> launched, opened, revealed, trashed, openedWith;
    int settingsShown = 0;
    bool commandHeld = false;
    std::vector<std::string> openers;
    const Rect screen{0, 0, 1440, 900};
    // Spans y from 25 to 815 of the 900-point screen, leaving a strip at the top and 85 points at
    // the bottom for the dock.
    const Rect visible{0, 25, 1440, 790};

    void SetUp() override {
        DockModelWorld::SetUp();
        // The shared presenter gets a pointer to a member of this fixture, which is why TearDown
        // has to clear it before the fixture dies.
        QuickLookPresenter::shared().setPanel(&preview);
        ThumbnailCache::shared().empty();
        // The demo world's apps, with their icons, and two without.
        std::filesystem::copy(SystemPaths::demoWorldFolder() + "/SystemRoot/Applications", root + "/Applications",
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
        for (const char* name : {"Reminders", "Weather"})
            makeApp(name);
        // Comes after the app bundles are on disk, so the world starts with them in place.
        start();
    }
    void TearDown() override {
        // The controller goes first, because its services point at the model and at this fixture,
        // and both must still be there while it is destroyed.
        controller.reset();
        QuickLookPresenter::shared().setPanel(nullptr);
        DockModelWorld::TearDown();
    }

    // The callbacks capture this fixture and append to its lists, so a copy of the services must
    // not be called after the fixture is gone.
    FolderPopupServices services() {
        FolderPopupServices s;
        s.open = [this](const std::string& p) { opened.push_back(p); };
        s.launch = [this](const std::string& p) { launched.push_back(p); };
        // Recorded as one string, the app's path first, then a space and the file's path.
        s.openWith = [this](const std::string& p, const std::string& app) { openedWith.push_back(app + " " + p); };
        s.reveal = [this](const std::string& p) { revealed.push_back(p); };
        // Gives the same list for any path; a test fills openers beforehand to choose what is
        // offered.
        s.applicationsOpening = [this](const std::string&) { return openers; };
        s.moveToTrash = [this](const std::string& p) { trashed.push_back(p); };
        s.isRunning = [this](const std::string& p) { return p == app("Mail"); };
        s.showSettings = [this] { ++settingsShown; };
        s.commandHeld = [this] { return commandHeld; };
        return s;
    }

    void makeController() {
        auto fake = std::make_unique<FakeFolderPopupHost>();
        // The raw pointer has to be taken before the move below, which leaves fake empty.
        host = fake.get();
        FolderPopupController::Services s;
        s.host = std::move(fake);
        s.model = model.get();
        s.popup = services();
        s.doubleClickInterval = 0.5;
        s.home = home;
        controller = std::make_unique<FolderPopupController>(std::move(s));
    }

    std::string appFolder(const std::string& name, const std::vector<std::string>& apps) {
        std::vector<std::string> paths;
        for (const auto& a : apps)
            paths.push_back(app(a));
        DockFolder folder{UUID::random(), name, DockFolder::Apps(paths), std::nullopt, std::nullopt};
        model->folders.save(folder);
        // The id is random, so two folders with the same name still get different tokens.
        return "folder:" + folder.id.uuidString();
    }
    std::string finderFolder(const std::string& path, FinderFolder::View view = FinderFolder::View::grid) {
        FinderFolder record = FinderFolder::make(path);
        record.view = view;
        DockFolder folder{UUID::random(), FileSystem::lastPathComponent(path), record, std::nullopt, std::nullopt};
        model->folders.save(folder);
        return "folder:" + folder.id.uuidString();
    }
    // A folder of real files of several kinds and ages.
    std::string filledFolder() {
        // The names and contents are chosen to differ: 2 against 10 tells number order from letter
        // order, the sizes run from 3 to 2,400,000 bytes, .DS_Store is a hidden file, and Old is
        // an empty folder while Drafts holds one file.
        const std::string folder = home + "/Documents/Reports";
        write(folder + "/Quarterly report 2.txt", "numbers");
        write(folder + "/Quarterly report 10.txt", std::string(12'345, 'x'));
        write(folder + "/Budget.csv", "a,b\n1,2\n");
        write(folder + "/Team photo.png", "not really a picture");
        write(folder + "/Interview.mov", std::string(2'400'000, 'm'));
        write(folder + "/Archive.zip", "zip");
        write(folder + "/Theme song.mp3", "mp3");
        write(folder + "/.DS_Store", "hidden");
        EXPECT_TRUE(FileSystem::createDirectories(folder + "/Drafts"));
        write(folder + "/Drafts/Outline.md", "# outline");
        EXPECT_TRUE(FileSystem::createDirectories(folder + "/Old"));
        return folder;
    }

    // Touches the bottom edge of the 900-point screen: 836 + 64 = 900.
    Rect bottomTile() const { return Rect(700, 836, 64, 64); }

    static std::string pngPath(const std::string& name) {
        EXPECT_TRUE(FileSystem::createDirectories(HARBEX_PNG_DIR));
        return std::string(HARBEX_PNG_DIR) + "/" + name;
    }
    // The card as the panel shows it, over a backdrop like a desktop's.
    std::string renderCard(const std::string& name) {
        // Needs a controller whose popup has content. The body is built twice, here to measure it
        // and below to draw it.
        const Size size = host->fittingSize();
        const ui::View backdrop = ui::Rectangle().fill(ui::Paint(
            ui::LinearGradient{{{Color(0.36, 0.52, 0.74), 0}, {Color(0.72, 0.56, 0.68), 1}}, {0, 0}, {1, 1}}));
        const std::string path = pngPath(name);
        EXPECT_TRUE(ui::writePng(ui::ZStack({backdrop, host->body()}), size, 2, path));
        return path;
    }
    // Counts distinct colours on a grid of every seventh pixel, so a 70 by 70 image is judged by
    // 100 samples. An image that can't be loaded has no height and gives 0.
    static int colours(const std::string& path) {
        QImage image(QString::fromStdString(path));
        std::set<QRgb> found;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                found.insert(image.pixel(x, y));
        return int(found.size());
    }

    SimulatedPreviewPanel preview;
};

} // namespace harbex::testing
