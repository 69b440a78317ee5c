/*
 * Gives each dock test a fresh model over a simulated workspace, with app bundles written to disk
 * and notices and beeps recorded as they are posted. SetUp prepares the shared stores and the
 * workspace but makes no model, so a test can write files and pin entries before it calls start().
 * After that the test drives the model, calls settle() to advance the virtual clock, and reads the
 * result through item(), ids() and entries(). The profile, folder and notice stores are shared by
 * the process, hence the resets around each test.
 */
#pragma once

#include "Dock/Core/DockNotices.h"
#include "Dock/Core/DockOrder.h"
#include "Dock/Model/DockFolderIcon.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/SystemBeep.h"
#include "Dock/System/AppQuitter.h"
#include "Dock/System/BackgroundAppMonitor.h"
#include "DockModelTestSupport.h"
#include "Platform/FinderScript.h"
#include "Platform/Workspace.h"
#include "UI/Services.h"

#include <memory>

namespace harbex::testing {

// A dock model over its own simulated workspace, with app bundles on disk
// under the test's system root.
class DockModelWorld : public DockModelFixture {
protected:
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<DockModel> model;
    std::vector<DockNotice> notices;
    Subscription noticeSubscription;
    int beeps = 0;
    Subscription beepSubscription;

    // The base runs first because it installs the in-memory settings that the defaults are then
    // registered on. The Finder bundle is on disk before the workspace is made.
    void SetUp() override {
        DockModelFixture::SetUp();
        registerApplicationDefaults();
        BackgroundAppMonitor::resetShared();
        DockFolderStore::resetShared();
        DockNotices::resetForTesting();
        DockFolderIcon::emptyCache();
        ui::Services::shared().useTestDoubles();
        makeBundle("/System/Library/CoreServices/Finder.app", "com.apple.finder", false);
        workspace = std::make_unique<Workspace>();
        noticeSubscription = DockNotices::posted().connect([this](const DockNotice& n) { notices.push_back(n); });
        beepSubscription = SystemBeep::played().connect([this] { ++beeps; });
    }

    // The model was made over *workspace, so it goes first, and the workspace ends its started
    // apps before it goes too. The static test hooks are cleared because they would outlive the
    // test and the locals they may capture.
    void TearDown() override {
        model.reset();
        if (workspace)
            workspace->terminateAllStartedApplications();
        workspace.reset();
        FinderScript::setCompilerForTesting(nullptr);
        DockModel::setWidgetEncoderForTesting(nullptr);
        DockModel::setBeforePutForTesting(nullptr);
        DockFolderStore::resetShared();
        BackgroundAppMonitor::resetShared();
        DockModelFixture::TearDown();
    }

    // An app bundle; with `runnable` it has an executable that runs until it is ended.
    std::string makeBundle(const std::string& macPath, const std::string& identifier, bool runnable = true,
                           const std::string& category = "") {
        const std::string path = resolved(macPath);
        std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>CFBundleIdentifier</key><string>" +
                            identifier +
                            "</string>"
                            "<key>CFBundleExecutable</key><string>run</string>";
        if (!category.empty())
            plist += "<key>LSApplicationCategoryType</key><string>" + category + "</string>";
        // Each bundle claims only the txt extension, which the file-drop tests rely on: an app
        // takes notes.txt but not a folder.
        plist += "<key>CFBundleDocumentTypes</key><array><dict><key>CFBundleTypeExtensions</key>"
                 "<array><string>txt</string></array></dict></array></dict></plist>\n";
        write(path + "/Contents/Info.plist", plist);
        if (runnable)
            write(path + "/Contents/MacOS/run", "#!/bin/sh\nexec sleep 30\n", 0755);
        return path;
    }
    std::string app(const std::string& name) { return resolved("/Applications/" + name + ".app"); }
    // Takes a bare name and hides the base fixture's makeApp, which takes a whole path. "Mail"
    // becomes /Applications/Mail.app under the test root with the identifier test.Mail.
    std::string makeApp(const std::string& name, const std::string& category = "") {
        return makeBundle("/Applications/" + name + ".app", "test." + name, true, category);
    }

    void setEntries(const std::vector<std::string>& entries) {
        auto& profiles = DockProfileStore::shared();
        profiles.setPinnedPaths(entries, profiles.activeID.get());
    }
    std::vector<std::string> entries() { return DockProfileStore::shared().active().pinnedPaths; }
    long entryCount(const std::string& entry) {
        const auto list = entries();
        return std::count(list.begin(), list.end(), entry);
    }

    void start() {
        model = std::make_unique<DockModel>(*workspace);
        settle();
    }
    void settle(double seconds = 0) { clock.advance(seconds); }

    // Points into the model's own list, so copy the item if it is needed after the list may have
    // changed. Gives null when no tile has that id.
    const DizeDoem* item(const std::string& id) {
        for (const auto& i : model->items.get()) {
            if (i.id == id)
                return &i;
        }
        return nullptr;
    }
    std::vector<std::string> ids() {
        std::vector<std::string> list;
        for (const auto& i : model->items.get())
            list.push_back(i.id);
        return list;
    }
    void lock(bool on) { defaults->set("layoutLocked", on); }
};

} // namespace harbex::testing
