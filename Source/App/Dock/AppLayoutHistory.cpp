#include "App/Dock/AppLayoutHistory.h"

#include "Dock/Core/DockOrder.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/MainQueue.h"
#include "Foundation/SettingObservers.h"
#include "Foundation/UserDefaults.h"
#include "UI/Qt/Windows.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>

namespace harbex {

namespace {

std::vector<WidgetConfiguration> storedWidgets() {
    return WidgetConfiguration::list(WidgetSettings::dockWidgets.data(*UserDefaults::standard()));
}

// Only these settings are part of the layout; other writes (the AI usage's
// readings, window sizes, the settings tab) never reach the history, so an
// idle dock takes no snapshots.
SettingKeys layoutSettings() {
    SettingKeys read = DockLayoutState::settingDeclarations();
    read.push_back(&WidgetSettings::dockWidgets);
    return read;
}

} // namespace

LayoutStore AppLayoutHistory::liveStore() {
    LayoutStore store;
    store.current = [] {
        DockLayoutState state;
        state.widgets = storedWidgets();
        std::vector<UUID> widgetIDs;
        widgetIDs.reserve(state.widgets.size());
        for (const WidgetConfiguration& widget : state.widgets)
            widgetIDs.push_back(widget.id);
        for (const DockProfile& profile : DockProfileStore::shared().profiles.get())
            state.pinned[profile.id] = DockOrder::full(profile.pinnedPaths, widgetIDs);
        const auto& defaults = *UserDefaults::standard();
        for (const std::string& key : DockLayoutState::settingsKeys())
            if (auto value = defaults.object(key))
                state.settings[key] = *value;
        state.folders = DockFolderStore::shared().folders.get();
        return state;
    };
    store.profileIDs = [] {
        std::vector<UUID> ids;
        for (const DockProfile& profile : DockProfileStore::shared().profiles.get())
            ids.push_back(profile.id);
        return ids;
    };
    store.profileName = [](const UUID& id) -> std::optional<std::string> {
        for (const DockProfile& profile : DockProfileStore::shared().profiles.get())
            if (profile.id == id)
                return profile.name;
        return std::nullopt;
    };
    store.activeID = [] { return DockProfileStore::shared().activeID.get(); };
    store.setPinnedPaths = [](const std::vector<std::string>& paths, const UUID& id) {
        DockProfileStore::shared().setPinnedPaths(paths, id);
    };
    store.widgets = [] { return storedWidgets(); };
    store.setWidgets = [](const std::vector<WidgetConfiguration>& list) {
        const std::string text = WidgetConfiguration::encodeList(list);
        WidgetSettings::dockWidgets.set(*UserDefaults::standard(), PlistValue::Data(text.begin(), text.end()));
    };
    store.folders = [] { return DockFolderStore::shared().folders.get(); };
    store.replaceFolders = [](const std::map<UUID, DockFolder>& folders) {
        DockFolderStore::shared().replaceAll(folders);
    };
    store.setSetting = [](const std::string& key, const std::optional<PlistValue>& value) {
        if (value)
            UserDefaults::standard()->set(key, *value);
        else
            UserDefaults::standard()->remove(key);
    };
    // The dock's panel never takes focus: the application is active while one
    // of its own windows (the settings window) is. The dock's menus take the
    // keyboard while they are open, yet a change chosen in one is made on the
    // dock, as from another app, and is announced.
    store.isApplicationActive = [] {
        if (QGuiApplication::applicationState() != Qt::ApplicationActive)
            return false;
        const QWidget* window = QApplication::activeWindow();
        if (!window || !window->isVisible())
            return false;
        const auto* leveled = dynamic_cast<const ui::LeveledWindow*>(window);
        return !(leveled && leveled->level() == ui::WindowLevel::popUpMenu);
    };
    return store;
}

AppLayoutHistory::AppLayoutHistory(DockModel& model) : history_(std::make_unique<LayoutHistory>(liveStore())) {
    LayoutHistory* history = history_.get();
    subscriptions.push_back(DockProfileStore::shared().willChange.connect([history] { history->scheduleCheck(); }));
    subscriptions.push_back(
        DockFolderStore::shared().folders.observeDidChange([history](const auto&) { history->scheduleCheck(); }));
    // A setting may be written on another thread; the check is always queued on the main one.
    auto alive = std::make_shared<bool>(true);
    subscriptions.push_back(Subscription([alive] { *alive = false; }));
    subscriptions.push_back(observeSettings(*UserDefaults::standard(), layoutSettings(), [history, alive] {
        if (MainQueue::shared().isMainThread()) {
            history->scheduleCheck();
            return;
        }
        std::weak_ptr<bool> weak = alive;
        MainQueue::shared().post([history, weak] {
            if (auto still = weak.lock(); still && *still)
                history->scheduleCheck();
        });
    }));
    subscriptions.push_back(model.draggingID.observeDidChange(
        [history](const std::optional<std::string>& id) { history->draggingChanged(id); }));
}

AppLayoutHistory::~AppLayoutHistory() { subscriptions.clear(); }

} // namespace harbex
