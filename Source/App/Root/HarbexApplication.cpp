#include "App/Root/HarbexApplication.h"

#include "App/Core/AppLaunch.h"
#include "App/Core/AppShellServices.h"
#include "App/Core/DisplayBackend.h"
#include "App/Core/ResetAndUninstall.h"
#include "App/Core/SettingsSaveNotice.h"
#include "App/Core/Updater.h"
#include "App/Dock/AppDock.h"
#include "App/Dock/AppMenuBarStrip.h"
#include "App/Dock/AppMenuServices.h"
#include "App/Dock/AppSettingsWindow.h"
#include "App/Dock/AppThumbnails.h"
#include "App/Dock/AppWidgetGallery.h"
#include "App/Dock/AppWidgetKinds.h"
#include "App/Dock/DesktopAppIcons.h"
#include "App/Dock/DesktopHotKeys.h"
#include "App/Dock/DesktopServices.h"
#include "App/Dock/DockLauncher.h"
#include "App/Dock/HarbexStatusMenu.h"
#include "App/Views/AppShell.h"
#include "App/Views/WhatsNew.h"
#include "Dock/Core/DockDefaults.h"
#include "Dock/Core/DockNotices.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/AppUsage.h"
#include "Dock/Launchpad/LauncherDefaults.h"
#include "Dock/Launchpad/LauncherSettingsStore.h"
#include "Dock/Launchpad/Views/LauncherGridRows.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockPositioning.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Model/SystemBeep.h"
#include "Dock/Profiles/ProfileHotKeys.h"
#include "Dock/Profiles/ProfileSwitching.h"
#include "Dock/Profiles/Views/AppIconRenderer.h"
#include "Dock/System/DockBadges.h"
#include "Dock/System/FinderAddToDock.h"
#include "Dock/System/MacDockMirror.h"
#include "Dock/System/SystemDockController.h"
#include "Dock/Views/DockApplicationServices.h"
#include "Dock/Widgets/WidgetDefaults.h"
#include "Dock/Window/BackgroundAppWatcher.h"
#include "Dock/Window/DockWorkArea.h"
#include "Dock/Window/Views/WindowPicture.h"
#include "Dock/Window/Views/WindowPreviewController.h"
#include "Feedback/FeedbackConversations.h"
#include "Feedback/FeedbackDiagnostics.h"
#include "Feedback/Views/FeedbackWindows.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/SettingObservers.h"
#include "Foundation/UserDefaults.h"
#include "Onboarding/Views/SetupAssistant.h"
#include "Platform/AfterQuitShell.h"
#include "Platform/DesktopBus.h"
#include "Platform/HotKeys.h"
#include "Platform/MainBundle.h"
#include "Platform/PlatformWorld.h"
#include "Platform/ScreenCapture.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/SpotlightIndex.h"
#include "Platform/SystemPaths.h"
#include "Platform/URLComponents.h"
#include "Platform/WaylandShortcuts.h"
#include "Platform/WaylandToplevels.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Search/FileIndex.h"
#include "Search/FileIndexSchedule.h"
#include "Settings/Dock/Views/ProfileEditorController.h"
#include "Settings/Pages/LoginItem.h"
#include "Settings/Pages/Views/SettingsPageServices.h"
#include "Settings/Profiles/ProfilesPage.h"
#include "Settings/SettingsDefaults.h"
#include "Settings/Window/Views/FloatingWindows.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "Shell/AppVersion.h"
#include "Shell/SettingsWindow.h"
#include "Shell/ShellSettings.h"
#include "UI/Qt/Windows.h"
#include "UI/Qt/X11Desktop.h"
#include "UI/Services.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"
#include "Widgets/MenuBar/MenuBarWidgetStore.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

namespace harbex {

namespace {

// Holds the start-up steps that come after the dock's creation until the dock's
// first frame is on screen, then runs them in the order they were reached; the
// delays the steps schedule count from when they run.
class AfterFirstFrame {
public:
    template <class... Args>
    void hold(std::function<void(Args...)>& step) {
        if (!step)
            return;
        step = [this, inner = std::move(step)](Args... args) {
            if (released) {
                inner(args...);
                return;
            }
            waiting.push_back([inner, args...] { inner(args...); });
        };
    }
    void release() {
        if (released)
            return;
        released = true;
        for (const auto& step : std::exchange(waiting, {}))
            step();
    }
    // Work that the first frame does not show runs after it (at once when it is on screen already).
    void then(std::function<void()> work) {
        if (released)
            work();
        else
            waiting.push_back(std::move(work));
    }
    bool isReleased() const { return released; }

private:
    bool released = false;
    std::vector<std::function<void()>> waiting;
};

// The widget gallery as one of the dock's popups.
struct GalleryLink final : DockPopup {
    explicit GalleryLink(WidgetGalleryController& gallery) : gallery(gallery) {}
    void close() override { gallery.close(); }
    WidgetGalleryController& gallery;
};

// Every subsystem registers its own defaults and then migrates its own settings
// of earlier versions. The dock goes first: the launcher's tile sizes follow
// its "iconSize".
void registerDefaults() {
    // The migrations of a first run write many keys: one save for all of them.
    const UserDefaults::HeldSaves oneSave(UserDefaults::standard());
    DockDefaults::registerDefaults();
    LauncherDefaults::registerDefaults();
    SettingsDefaults::registerDefaults();
    WidgetDefaults::registerDefaults();
}

// What SystemDockController::apply() reads: whether the macOS Dock hides at all
// (the mode, a finished setup) and, hidden, the edge and float of the placement
// its services give it.
const SettingKeys& systemDockSettings() {
    static const SettingKeys read = [] {
        SettingKeys keys = DockPositioning::settings();
        keys.insert(keys.end(), {&DockSettings::dockMode, &ShellSettings::onboardingCompleted});
        return keys;
    }();
    return read;
}

} // namespace

struct HarbexApplication::Parts final : DockPanelHost::Shell, private AppShellServices {
    QApplication& application;
    Options options;

    // Which running apps are regular and which have no window: the dock's tiles and dots read it.
    std::unique_ptr<BackgroundAppWatcher> backgroundApps;
    std::unique_ptr<AppDock> dock;
    std::unique_ptr<DockLauncher> launcher;
    std::unique_ptr<AppWidgetGallery> gallery;
    std::unique_ptr<DockPopup> galleryLink;
    std::unique_ptr<AppMenuBarStrip> menuBarStrip;
    // The launcher's live settings, shared by the launcher and its settings rows.
    std::shared_ptr<LauncherSettingsStore> launcherSettings;
    std::unique_ptr<LauncherGridRows> launcherGrid;
    std::vector<Subscription> observers;
    std::vector<Subscription> desktopServices;
    std::optional<Subscription> settingsObserver;
    std::vector<Subscription> profileObservers;
    std::vector<Subscription> widgetObservers;
    // The status area's menu and the dock's bar menu rows; built with its actions at launch.
    std::unique_ptr<HarbexStatusMenu> statusMenu;
    // Says when the settings can't be saved, or were unreadable and kept aside.
    std::unique_ptr<SettingsSaveNotice> settingsNotice;
    // Control-Option-1 … 9 switch profiles; a number without a profile beeps.
    ProfileHotKeys profileHotKeys{HotKeys::shared(), [this](int number) {
                                      if (!dock || !dock->switchToProfile(number))
                                          SystemBeep::play();
                                  }};
    AppLaunchSteps steps;
    AfterFirstFrame afterFirstFrame;
    // The settings the start-up writes (migrations, seeded profiles, the steps
    // that wait for the dock) reach the file in one save after the first
    // frame: each save flushes the file to disk, and on a busy disk a flush
    // takes longer than the whole launch.
    std::optional<UserDefaults::HeldSaves> startUpSaves;
    bool launched = false;
    bool terminated = false;

    Parts(QApplication& application, Options options) : application(application), options(std::move(options)) {
        if (!this->options.quit)
            this->options.quit = [] { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); };
    }
    // The shell's services go back to the shell's own with the parts that gave them.
    ~Parts() {
        if (&AppShellServices::current() == this)
            AppShellServices::install(AppShell::services());
    }
    Parts(const Parts&) = delete;
    Parts& operator=(const Parts&) = delete;

    void mark(const char* step) const {
        if (options.mark)
            options.mark(step);
    }

    DockModel* model() { return dock ? &dock->model() : nullptr; }

    void startWorld();
    void installShell();
    void installStatusMenu();
    void installSettings();
    void defineSteps();
    void defineDockSteps();
    void defineSystemSteps();
    void defineServiceSteps();
    void defineQuitSteps();
    void holdUntilFirstFrame();
    void createDock(bool hidden);

    // What reset, uninstall, clean install and updates reach of the rest of the application.
    void activateApplication() override;
    bool terminate() override {
        options.quit();
        return true;
    }
    std::optional<Status> restoreMacDockForQuit() override;
    std::optional<Status> restoreMacDockBackup() override;
    std::optional<Status> setDockBouncingSuppressed(bool suppressed) override;
    bool safetyNetMarkerExists() override { return AppShellDefaults::safetyNetMarkerExists(); }
    Status disarmSafetyNet() override { return AppShellDefaults::disarmSafetyNet(); }
    std::string safetyNetFolder() override { return AppShellDefaults::safetyNetFolder(); }
    void forgetFeedback(std::function<void()> then) override;
    Status uninstallAIUsageHelper() override { return AppShell::uninstallAIUsageHelper(); }
    Expected<std::string> exportSettings() override;
    void showSetupAssistant() override;
    Status moveToTrash(const std::string& path) override { return AppShellDefaults::moveToTrash(path); }

    // The dock's shell.
    void openLauncher() override {
        if (launcher)
            launcher->toggle();
    }
    void showSettings() override { SettingsWindow::show(); }
    DockSlotMenus::Link& menuServices() override { return *dockMenus; }
    // The settings window rises above the dock's popups and steps out of their way.
    void popupsChanged(bool open) override { SettingsWindowController::popupsChanged(open, false); }
    void firstFrameShown() override;
    // What the dock's right-click menus reach, made with the dock (they open its overview).
    std::unique_ptr<AppMenuServices> dockMenus;
    // Run once the dock's first frame is on screen: the launch's later steps.
    std::function<void()> releaseLaterSteps;
};

void HarbexApplication::Parts::firstFrameShown() {
    mark("first frame");
    if (options.firstFrame)
        options.firstFrame();
    if (releaseLaterSteps)
        releaseLaterSteps();
}

// The world around the dock: the desktop's own apps and windows where the
// session has them, else the demo world (the world file seeds it and starts
// the apps it says are running). Then the defaults, which follow the macOS
// Dock's preferences; then the windows and their pictures for previews and
// the file metadata the launcher's search reads. Walking the home is slow: it
// runs beside the dock, from its first frame on, and quitting waits for it.
void HarbexApplication::Parts::startWorld() {
    // The data folder holds what the user would not share (indexed paths,
    // usage, logs): closed to others, however an earlier version left it.
    const std::string dataFolder = SystemPaths::dataFolder();
    if (auto closed = FileSystem::createPrivateDirectory(dataFolder); !closed) {
        Log::make("App").error(closed.error().message);
        settingsNotice->noteDataFolderProblem(dataFolder, closed.error().message);
    }
    if (auto loaded = PlatformWorld::load(); !loaded)
        Log::make("App").error(loaded.error().message);
    mark("world");
    registerDefaults();
    PlatformWorld::start(Workspace::shared(), WindowServer::shared(), ScreenCapture::shared(), ui::x11::userTime);
    DesktopAppIcons::install();
    mark("world started");
    if (const auto world = SystemPaths::worldFile())
        WindowServer::shared().loadWorld(*world);
    WindowServer::shared().followWorkspace(Workspace::shared());
    WindowPicture::install();
    SpotlightIndex::shared().followWorkspace(Workspace::shared());
    afterFirstFrame.then([] { SpotlightIndex::shared().followHome(); });
    // Said once, when the dock is up: on this desktop native Wayland apps get no tiles. Once means
    // once for this home, whoever says it first (the start says it where the dock runs through XWayland).
    afterFirstFrame.then([] {
        if (PlatformWorld::listsOnlyXWaylandWindows() && takeNativeAppsUnlistedNotice(*UserDefaults::standard()))
            DockNotices::post(DockNotice{UUID::random(),
                                         "This desktop doesn’t list its Wayland windows: the Dock shows the apps that "
                                         "run through XWayland only.",
                                         std::nullopt});
    });
    mark("simulated system");
}

// What reset, uninstall, clean install and updates reach of the rest of the
// application: the parts themselves.
void HarbexApplication::Parts::installShell() { AppShell::installServices(*this); }

void HarbexApplication::Parts::activateApplication() {
    if (auto* window = SettingsWindowController::window())
        window->activateWindow();
}

void HarbexApplication::Parts::forgetFeedback(std::function<void()> then) {
    FeedbackConversations::shared().forget(std::move(then));
}

// The macOS Dock's own settings and apps come back before anything of ours
// that remembers them is forgotten.
std::optional<Status> HarbexApplication::Parts::restoreMacDockForQuit() {
    auto& system = SystemDockController::shared();
    system.restoreForQuit();
    if (system.restoreFailed)
        return makeError("The macOS Dock’s own settings could not be given back.");
    return Status();
}

std::optional<Status> HarbexApplication::Parts::restoreMacDockBackup() {
    MacDockMirror::restoreBackup();
    if (DockSettings::macDockPersistentAppsBackup.array(*UserDefaults::standard()))
        return makeError("The macOS Dock’s own apps could not be given back.");
    return Status();
}

std::optional<Status> HarbexApplication::Parts::setDockBouncingSuppressed(bool suppressed) {
    MacDockMirror::setBouncingSuppressed(suppressed);
    return Status();
}

Expected<std::string> HarbexApplication::Parts::exportSettings() { return AppSettingsWindow::exportEverything(); }

void HarbexApplication::Parts::installStatusMenu() {
    HarbexStatusMenu::Actions actions;
    actions.switchProfile = [this](const UUID& id) {
        if (DockModel* dockModel = model())
            dockModel->switchProfile(id, true);
    };
    actions.showSettings = AppSettingsWindow::open;
    // Every place that edits or creates a profile goes through the one profile editor.
    actions.editProfile = [](const UUID& id) { ProfileEditor::edit(id); };
    actions.newProfile = [](std::optional<ProfilePreset> preset) { ProfileEditor::create(preset); };
    actions.feedback = [] { FeedbackWindow::show(); };
    actions.unreadTickets = []() -> std::optional<int> {
        auto& conversations = FeedbackConversations::shared();
        if (conversations.threads.get().empty())
            return std::nullopt;
        return conversations.unreadCount();
    };
    actions.showTickets = [] { FeedbackConversationsWindow::show(); };
    actions.quit = options.quit;
    actions.notice = [this] { return settingsNotice->menuRow(); };
    statusMenu =
        std::make_unique<HarbexStatusMenu>(DockProfileStore::shared(), std::move(actions), ProfilesPage::presets());

    // What feedback may send along, with the menu bar's and the profiles' facts.
    FeedbackDiagnostics::Sources diagnostics = FeedbackDiagnostics::standardSources();
    diagnostics.menuBarWidgets = [] {
        std::vector<std::string> names;
        for (const auto& kind : MenuBarWidgetStore::shared().shown())
            names.emplace_back(kind.rawValue());
        return names;
    };
    diagnostics.profileCount = [] { return static_cast<int>(DockProfileStore::shared().profiles.get().size()); };
    // The desktop's facts that only the toolkit and the X server know.
    diagnostics.desktop = [machine = diagnostics.desktop]() -> std::optional<FeedbackDiagnostics::DesktopFacts> {
        auto facts = machine ? machine() : std::nullopt;
        if (!facts)
            return facts;
        facts->windowManager = ui::x11::windowManagerName().value_or("none");
        facts->compositor = ui::x11::compositorRunning() ? "running" : "none";
        // The session's own word first; without one, the display Qt draws on.
        if (facts->sessionType == "none" && QGuiApplication::platformName() == "wayland")
            facts->sessionType = "wayland";
        else if (facts->sessionType == "none" && QGuiApplication::platformName() == "xcb")
            facts->sessionType = "x11";
        facts->qtVersion = qVersion();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            facts->screenScale = screen->devicePixelRatio();
        return facts;
    };
    FeedbackWindow::install(std::move(diagnostics));
}

// Every "Settings…" of the menus and popups reaches this one window; its
// pages reach the dock, the updater and the app shell through these.
void HarbexApplication::Parts::installSettings() {
    // The app library's first scan starts here and draws customized icons with every filter.
    AppIconRenderer::install();
    launcherSettings = std::make_shared<LauncherSettingsStore>(UserDefaults::standard());
    launcherGrid = std::make_unique<LauncherGridRows>(AppLibrary::shared(), launcherSettings);
    AppSettingsWindow::Links links;
    // Like a Mac's visible frame: the screen less the dock's strip.
    links.visibleFrame = [this] {
        if (dock && !dock->isSuppressed())
            return dock->launcherArea();
        return AppSettingsWindow::screenVisibleFrame();
    };
    links.launcherGrid = launcherGrid.get();
    links.restoreMacDockBackup = [] { MacDockMirror::restoreBackup(); };
    // The settings window rises above the dock's popups and steps out of their way.
    links.dockHasOpenPopup = [this] { return dock && dock->hasOpenPopup(); };
    links.closeDockPopups = [this] {
        if (dock)
            dock->closePopups();
    };

    SettingsPageServices& pages = links.pages;
    pages.relaunch = [] {
        if (const auto bundle = MainBundle::path())
            if (auto started = AfterQuitShell::reopenApplication(*bundle, HarbexReset::relaunchDelay); !started)
                Log::make("App").error("Harbex can’t reopen itself: " + started.error().message);
        AppShellServices::current().terminate();
    };

    auto& about = pages.about;
    about.versionDisplay = [] { return AppVersion::display(); };
    about.build = [] { return AppVersion::build(); };
    about.iconPath = MainBundle::resourcePath("AppIcon", "png");
    about.canCheckForUpdates = [] { return Updater::shared().canCheckForUpdates.get(); };
    about.lastCheck = [] { return Updater::shared().lastCheck.get(); };
    about.automaticChecks = [] { return Updater::shared().updater->automaticallyChecksForUpdates(); };
    about.setAutomaticChecks = [](bool on) { Updater::shared().updater->setAutomaticallyChecksForUpdates(on); };
    about.updaterCanCheckNow = [] { return !Updater::shared().updater->sessionInProgress(); };
    about.checkForUpdates = [] {
        AppShellServices::current().activateApplication();
        Updater::shared().updater->checkForUpdates();
    };
    about.backgroundCheck = [] { Updater::shared().updater->checkForUpdatesInBackground(); };
    about.announceChange = [] { SettingsWindowController::refresh(); };
    about.showChangelog = [] { WhatsNew::show(ReleaseNotes::bundled().releases, false); };
    // The confirmations run as sheets on the settings window, where the buttons are.
    about.runSetupAssistant = [] { SetupAssistantPrompt::confirmAndRun(SettingsWindowController::window()); };
    about.reset = [] { HarbexReset::confirmAndReset(SettingsWindowController::window()); };
    about.uninstall = [] { HarbexUninstall::confirmAndUninstall(SettingsWindowController::window()); };
    AppSettingsWindow::install([this] { return model(); },
                               [this]() -> LayoutHistory* { return dock ? &dock->layoutHistory() : nullptr; },
                               std::move(links));
    // The About page redraws when the updater's state changes.
    observers.push_back(Updater::shared().canCheckForUpdates.observeDidChange(
        [](const bool&) { SettingsWindowController::refresh(); }));
    observers.push_back(Updater::shared().lastCheck.observeDidChange(
        [](const std::optional<Date>&) { SettingsWindowController::refresh(); }));
}

void HarbexApplication::Parts::createDock(bool hidden) {
    // Customized app icons are drawn by their filters from the first frame on.
    AppIconRenderer::install();
    mark("before the dock");
    backgroundApps = std::make_unique<BackgroundAppWatcher>(BackgroundAppMonitor::shared(), &Workspace::shared());
    dock = std::make_unique<AppDock>(Workspace::shared(), DockApplicationServices::make(), *this, hidden);
    mark("dock");
    dockMenus = std::make_unique<AppMenuServices>(*statusMenu, dock->overview());
    ProfileEditor::setModel(&dock->model());
    widgetObservers = AppWidgetKinds::observeChanges([this] {
        if (dock)
            dock->redraw();
    });
    launcher = std::make_unique<DockLauncher>(
        *dock, [this] { return statusMenu->items(); }, AppLibrary::shared(), AppUsage::shared(), launcherSettings);
    dock->state().onLauncherClick = [this] { launcher->toggle(); };
    gallery = std::make_unique<AppWidgetGallery>(dock->model(), [] {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, 1440, 900);
        return Rect(visible.x(), visible.y(), visible.width(), visible.height());
    });
    // The gallery is one of the dock's popups: the dock settles while it is
    // open, and closes it with the others.
    galleryLink = std::make_unique<GalleryLink>(gallery->controller());
    dock->addPopup(*galleryLink);
    gallery->controller().onVisibilityChange = [this](bool shown) {
        if (dock)
            dock->popup("gallery", shown);
    };
    // Built off screen ahead of its first opening, once the dock is up.
    MainQueue::shared().postAfter(2.0, [this] {
        if (launcher && QGuiApplication::primaryScreen())
            launcher->prepare();
    });
}

// The setup assistant hides the dock while it is open and brings it back when it closes.
void HarbexApplication::Parts::showSetupAssistant() {
    SetupAssistant::show({.setDockSuppressed =
                              [this](bool suppressed) {
                                  if (dock)
                                      dock->setSuppressed(suppressed, true);
                              },
                          // A mode or position that would cover the macOS Dock asks first.
                          .ask = AppSettingsWindow::ask,
                          .statusMenuInStatusArea = statusMenu->isInStatusArea()});
}

void HarbexApplication::Parts::defineSteps() {
    defineDockSteps();
    defineSystemSteps();
    defineServiceSteps();
    defineQuitSteps();
    holdUntilFirstFrame();
}

// The dock and what stands on it.
void HarbexApplication::Parts::defineDockSteps() {
    // The dock has no windows to close: only a request ends the application.
    steps.keepRunning = [this] { application.setQuitOnLastWindowClosed(false); };
    steps.checkVersion = [] { AppShell::checkVersion(); };
    steps.readOnboarded = [] { return ShellSettings::onboardingCompleted.get(*UserDefaults::standard()); };
    steps.registerWidgetKinds = [] {
        AppThumbnails::install();
        AppWidgetKinds::registerAll();
    };
    steps.createDock = [this](bool hidden) { createDock(hidden); };
    steps.startFloatingWindows = [this] {
        FloatingWindows::start(
            {.isDockPanel = [this](const QWidget* window) { return dock && window == &dock->panel(); }});
    };
    steps.startStatusMenu = [this] { statusMenu->start(); };
    // The strip's segments open their popups through the dock's one widget popup.
    steps.startMenuBarWidgets = [this] {
        menuBarStrip = std::make_unique<AppMenuBarStrip>(
            [this]() -> WidgetPopupController* { return dock ? &dock->widgetPopupController() : nullptr; });
        menuBarStrip->start();
    };
}

// The macOS Dock, its mirror and the file manager's channel.
void HarbexApplication::Parts::defineSystemSteps() {
    steps.startSystemDock = [] {
        // The hidden macOS Dock stands on the edge our dock uses, so that
        // nothing jumps when it comes back.
        SystemDockController::makeShared({.placement = [] { return DockPositioning::placement(); },
                                          .floats = [] { return DockPositioning::floats(); }});
        SystemDockController::shared().start();
        DockBadges::shared().start();
    };
    steps.startMirror = [] {
        MacDockMirror::shared().start(
            MirroredProfiles{[] { return DockProfileStore::shared().active().pinnedPaths; },
                             [](std::function<void()> changed) {
                                 return DockProfileStore::shared().profiles.observeWillChange(
                                     [changed](const std::vector<DockProfile>&) { changed(); });
                             }});
    };
    steps.startFinderAddToDock = [this] {
        FinderAddToDock::makeShared(FinderAddToDockServices{
            [this]() -> std::optional<DockAdditions> {
                DockModel* dockModel = model();
                if (!dockModel)
                    return std::nullopt;
                // A file becomes a dock folder with Finder content, as a file
                // chosen in the entry list does: pinned, it would be dropped as no app.
                return DockAdditions{
                    [dockModel](const std::string& app) { dockModel->pin(app); },
                    [dockModel](const std::string& path) { dockModel->addFinderFolder(path, std::nullopt); }};
            },
            // "harbex://profile" URLs from the same channel switch the profile.
            [](const URLComponents& url) { ProfileSwitching::handle(url, DockProfileStore::shared()); }, std::nullopt});
        FinderAddToDock::shared().start();
        // A start with "harbex:" URLs (a second start hands them over instead).
        for (const QString& argument : QCoreApplication::arguments().mid(1)) {
            if (argument.startsWith(QStringLiteral("harbex:")))
                (void)FinderAddToDock::shared().handleURL(argument.toStdString());
        }
    };
    steps.startAppUsage = [] { AppUsage::shared(); };
}

// The services that run beside the dock: profiles, usage, the index, updates, feedback, the login item.
void HarbexApplication::Parts::defineServiceSteps() {
    steps.startProfileAutoSwitch = [this] {
        ProfileSwitching::shared().start();
        profileObservers = ProfileSwitching::observeSystem(ProfileSwitching::shared(), Workspace::shared());
        // Control-Option-1 … 9 switch profiles while "profileHotKeys" is on.
        auto applyHotKeys = [this] {
            if (DockSettings::profileHotKeys.get(*UserDefaults::standard()))
                profileHotKeys.registerKeys();
            else
                profileHotKeys.unregister();
        };
        applyHotKeys();
        profileObservers.push_back(
            observeSettings(*UserDefaults::standard(), {&DockSettings::profileHotKeys}, applyHotKeys));
    };
    steps.startAIUsage = [] { AIUsageStore::shared().start(); };
    steps.startFileIndex = [] {
        if (FileIndex::isEnabled())
            FileIndex::shared().start();
    };
    steps.observeActivation = [this] {
        QObject::connect(&application, &QGuiApplication::applicationStateChanged, &application,
                         [](Qt::ApplicationState s) {
                             if (s == Qt::ApplicationActive)
                                 FileIndexSchedule::applicationDidBecomeActive(FileIndex::shared());
                         });
    };
    // A change of what decides it re-checks whether the macOS Dock must hide, and how.
    steps.observeSettings = [this] {
        settingsObserver = observeSettings(*UserDefaults::standard(), systemDockSettings(), [] {
            auto& system = SystemDockController::shared();
            if (!system.isApplying && !system.isQuitting)
                system.apply();
        });
    };
    steps.showWhatsNew = [] { WhatsNew::showIfUpdated(); };
    steps.explainWorkArea = [] { DockWorkArea::explainPermissionOnce(); };
    steps.storeLastRunBuild = [] { AppShell::scheduleWhatsNew(false); };
    steps.showSetupAssistant = [this] { showSetupAssistant(); };
    steps.startUpdater = [] { AppShell::startUpdater(); };
    steps.startFeedback = [] { startFeedback(); };
    steps.applyLoginItemDefault = [](bool freshInstall) {
        LoginItem::shared().applyDefaultOnce(freshInstall, *UserDefaults::standard());
    };
    steps.refreshLoginItem = [] { LoginItem::shared().refresh(); };
}

void HarbexApplication::Parts::defineQuitSteps() {
    steps.removeSettingsObserver = [this] { settingsObserver.reset(); };
    steps.restoreSystemDock = [] { SystemDockController::shared().restoreForQuit(); };
    steps.liftBouncingSuppression = [] { MacDockMirror::setBouncingSuppressed(false); };
    steps.saveFileIndex = [] { FileIndexSchedule::saveAtQuit(FileIndex::shared()); };
}

void HarbexApplication::Parts::holdUntilFirstFrame() {
    // The dock shows first: the later steps wait for its first frame (or, when
    // it starts hidden, for the event loop's first pass).
    for (auto* step : {&steps.startFloatingWindows, &steps.purgeShareImages,       &steps.startStatusMenu,
                       &steps.startMenuBarWidgets,  &steps.refreshLoginItem,       &steps.startSystemDock,
                       &steps.startMirror,          &steps.startFinderAddToDock,   &steps.startAppUsage,
                       &steps.startAIUsage,         &steps.startProfileAutoSwitch, &steps.startFileIndex,
                       &steps.observeActivation,    &steps.observeSettings,        &steps.showWhatsNew,
                       &steps.explainWorkArea,      &steps.storeLastRunBuild,      &steps.showSetupAssistant,
                       &steps.startUpdater,         &steps.startFeedback})
        afterFirstFrame.hold(*step);
    afterFirstFrame.hold(steps.applyLoginItemDefault);
}

HarbexApplication::HarbexApplication(QApplication& application, Options options)
    : parts(std::make_unique<Parts>(application, std::move(options))) {}

HarbexApplication::~HarbexApplication() { terminate(); }

void HarbexApplication::launch() {
    Parts& p = *parts;
    if (p.launched)
        return;
    p.launched = true;
    p.application.setApplicationName(QStringLiteral("Harbex"));
    // Where the settings and data are depends on the world: nothing may read them before.
    PlatformWorld::choosePlaces();
    // Application shell: a pending clean install runs before anything reads
    // the settings (keep this ahead of registering the defaults).
    AppShell::initialise();
    p.startUpSaves.emplace(UserDefaults::standard());
    p.settingsNotice = std::make_unique<SettingsSaveNotice>(UserDefaults::standard(), [](const std::string& text) {
        DockNotices::post(DockNotice{UUID::random(), text, std::nullopt});
    });
    // A settings file that could not be read was a returning user's: the
    // setup assistant would greet them as new. The notice says where it went.
    if (UserDefaults::standard()->startedFromUnreadableFile())
        ShellSettings::onboardingCompleted.setValue(*UserDefaults::standard(), true);
    ui::Services::shared().useQt();
    // Profile hot keys are the desktop's global keys where the window system has them.
    DesktopHotKeys::install();
    // On a Wayland desktop no program grabs keys: the desktop's portal hands
    // them out where it offers global shortcuts (XWayland's grabs reach only
    // the X11 programs' windows).
    if (WaylandToplevels::isWaylandSession())
        WaylandShortcuts::install(HotKeys::shared(), DesktopBus::session());
    // The desktop's sounds, notifications and switches, before any store asks for them.
    p.desktopServices = DesktopServices::start();
    p.startWorld();
    p.installShell();
    p.installStatusMenu();
    p.installSettings();
    p.defineSteps();

    AppLaunch::didFinishLaunching(p.steps);
    auto release = [&p] {
        p.afterFirstFrame.release();
        p.startUpSaves.reset();
        // From now on a burst of writes (a slider dragged) is saved once, off the main thread.
        UserDefaults::standard()->gatherSaves(UserDefaults::gatheredSaveQuietPeriod);
        // After the held saves: whether they could be written is known now.
        p.settingsNotice->start();
        p.mark("later steps");
    };
    if (p.dock && !p.dock->isSuppressed()) {
        p.releaseLaterSteps = release;
        // A window system that never shows the panel still gets the rest of the start-up.
        MainQueue::shared().postAfter(2.0, [&p, release] {
            if (!p.afterFirstFrame.isReleased())
                release();
        });
    } else {
        MainQueue::shared().post([&p, release] {
            if (!p.afterFirstFrame.isReleased())
                release();
        });
    }
    p.mark("did finish launching");
}

void HarbexApplication::terminate() {
    Parts& p = *parts;
    if (!p.launched || p.terminated)
        return;
    p.terminated = true;
    AppLaunch::willTerminate(p.steps);
    // The roles ask this application's dock, which goes away below.
    FloatingWindows::stop();
    p.startUpSaves.reset();
    p.profileHotKeys.unregister();
    p.profileObservers.clear();
    p.widgetObservers.clear();
    p.observers.clear();
    p.desktopServices.clear();
    if (SetupAssistant::isOpen())
        SetupAssistant::closeNow();
    p.menuBarStrip.reset();
    if (p.gallery)
        p.gallery->controller().onVisibilityChange = nullptr;
    if (p.dock && p.galleryLink)
        p.dock->removePopup(*p.galleryLink);
    p.galleryLink.reset();
    p.gallery.reset();
    p.launcher.reset();
    ProfileEditor::setModel(nullptr);
    p.dock.reset();
    p.backgroundApps.reset();
    ui::releaseWindowsHeldForTheRun();
    Workspace::shared().terminateAllStartedApplications();
    SpotlightIndex::shared().stopFollowingHome();
    // A save that failed (a full disk) has one more try before the process ends.
    if (auto saved = UserDefaults::standard()->saveUnsaved(); !saved)
        Log::make("App").error("The settings could not be saved: " + saved.error().message);
}

AppDock* HarbexApplication::dock() { return parts->dock.get(); }
DockLauncher* HarbexApplication::launcher() { return parts->launcher.get(); }
AppWidgetGallery* HarbexApplication::gallery() { return parts->gallery.get(); }
AppMenuBarStrip* HarbexApplication::menuBarStrip() { return parts->menuBarStrip.get(); }
HarbexStatusMenu& HarbexApplication::statusMenu() { return *parts->statusMenu; }
bool HarbexApplication::laterStepsDone() const { return parts->afterFirstFrame.isReleased(); }

} // namespace harbex
