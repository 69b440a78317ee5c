/*
 * Fetches an app's commands on a background thread, remembers the last menu for each process, and
 * renders the result as dock menu items. menu() waits up to readWait on the main thread; a slower
 * read falls back on a recent remembered menu, and its own result arrives later through the late
 * callback. Reads and presses run on threads of their own and post back to the main queue. A
 * rendered item's action leads back to perform(), which presses the element and then activates the
 * app.
 */
#include "Dock/Window/AppCommandsCenter.h"

#include "Dock/Model/SystemBeep.h"
#include "Dock/Window/AccessibilityMenuProvider.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Workspace.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace harbex {

namespace {
std::unique_ptr<AppCommandsCenter>& sharedCenter() {
    static std::unique_ptr<AppCommandsCenter> center;
    return center;
}

// Shared between one read and the main thread.
struct ResultBox {
    std::mutex mutex;
    std::condition_variable signalled;
    std::optional<AppCommandsMenu> value;
    bool isLate = false; // main thread only
};
} // namespace

AppCommandsCenter& AppCommandsCenter::shared() {
    auto& center = sharedCenter();
    if (!center)
        center = std::make_unique<AppCommandsCenter>();
    return *center;
}

void AppCommandsCenter::resetShared() { sharedCenter().reset(); }

// self holds this object's address under a single owner, so the weak copy taken by each read
// expires with the center and tells a late result that nobody is left to receive it.
AppCommandsCenter::AppCommandsCenter(std::shared_ptr<AppCommandProvider> reader, Workspace* workspace)
    : provider(reader ? std::move(reader) : std::make_shared<AccessibilityMenuProvider>()),
      self(std::make_shared<AppCommandsCenter*>(this)) {
    Workspace& ws = workspace ? *workspace : Workspace::shared();
    ws.notificationCenter
        .observe(WorkspaceNotification::didTerminateApplication,
                 [this](const Notification& note) {
                     if (auto app = note.info<RunningApplicationRef>(WorkspaceNotification::applicationKey))
                         last.erase((*app)->processIdentifier());
                 })
        .store(observers);
}

AppCommandsCenter::~AppCommandsCenter() = default;

std::optional<AppCommandsMenu> AppCommandsCenter::menu(const RunningApplicationRef& app, Late late) {
    assertMainThread();
    if (!DockSettings::appCommands.get(*UserDefaults::standard()) || !AppAccessibility::shared().isTrusted() || !app ||
        app->isTerminated())
        return std::nullopt;
    const pid_t pid = app->processIdentifier();
    auto box = std::make_shared<ResultBox>();
    std::weak_ptr<AppCommandsCenter*> weak = self;
    // The thread holds its own share of the box and the provider, so both outlast a call that
    // stopped waiting or a center that is gone.
    std::thread([box, reader = provider, pid, app, weak, late = std::move(late)] {
        auto menu = arranged(reader->commands(pid));
        {
            std::lock_guard lock(box->mutex);
            box->value = menu;
        }
        box->signalled.notify_all();
        MainQueue::shared().post([box, weak, pid, app, late, menu] {
            auto center = weak.lock();
            if (!center)
                return;
            // The app may have quit since the read began: its commands must not outlive it.
            if (!app->isTerminated())
                (*center)->last[pid] = {MainQueue::shared().now(), menu};
            // menu() keeps the main thread until it returns, so isLate is settled before this
            // block runs; a read that was in time never calls late.
            if (box->isLate && late)
                late(menu);
        });
    }).detach();

    std::unique_lock lock(box->mutex);
    // The predicate covers a value set before the wait began as well as a spurious wake-up.
    const bool inTime =
        box->signalled.wait_for(lock, std::chrono::duration<double>(readWait), [&] { return box->value.has_value(); });
    if (inTime) {
        last[pid] = {MainQueue::shared().now(), *box->value};
        return box->value;
    }
    box->isLate = true;
    // The old menu bridges the gap only while it is younger than cacheLifetime; the late callback
    // still brings the fresh one.
    if (auto it = last.find(pid); it != last.end() && MainQueue::shared().now() - it->second.date < cacheLifetime)
        return it->second.menu;
    return std::nullopt;
}

void AppCommandsCenter::perform(const AppCommand& command, const RunningApplicationRef& app) {
    if (!command.isEnabled || !command.target || !app || app->isTerminated())
        return;
    const pid_t pid = app->processIdentifier();
    // A press can change marks and enabled states, so the remembered menu goes first.
    last.erase(pid);
    std::thread([reader = provider, target = *command.target, pid, app] {
        const bool pressed = reader->perform(target, pid);
        MainQueue::shared().post([pressed, app] {
            if (pressed && !app->isTerminated())
                app->activate();
            else
                SystemBeep::play();
        });
    }).detach();
}

AppCommandsMenu AppCommandsCenter::arranged(const std::vector<AppCommand>& commands) {
    std::vector<AppCommand> choices;
    std::vector<std::pair<AppCommand, AppCommandRules::Role>> others;
    for (const auto& command : commands) {
        if (command.role == AppCommandRules::Role::choices)
            choices.push_back(command);
        else
            others.emplace_back(command, command.role);
    }
    // Choices were set aside so that they take no room under topLimit. With a limit of 3, two
    // create commands, an open and a close leave the two on top and move the others to more.
    auto arranged = AppCommandRules::arrange(others, topLimit);
    AppCommandsMenu menu{std::move(arranged.top), std::move(arranged.more)};
    menu.top.insert(menu.top.end(), choices.begin(), choices.end());
    return menu;
}

namespace AppCommandsMenuRenderer {

namespace {
ui::MenuItem item(const AppCommand& command, const RunningApplicationRef& app) {
    if (command.isSeparator)
        return ui::MenuItem::separator();
    if (!command.children.empty()) {
        ui::MenuItem parent;
        parent.title = command.title;
        parent.submenu = submenu(command.children, app);
        return parent;
    }
    return menuItem(command, app);
}
} // namespace

void insert(const AppCommandsMenu& menu, std::vector<ui::MenuItem>& items, Section& section, std::size_t index,
            const RunningApplicationRef& app) {
    // Takes out what the last call put in before adding anything, so a late result can replace an
    // earlier one in the same list; index counts positions after that removal.
    if (section.count > 0 && section.index <= items.size()) {
        const auto end = std::min(items.size(), section.index + section.count);
        items.erase(items.begin() + std::ptrdiff_t(section.index), items.begin() + std::ptrdiff_t(end));
    }
    section.count = 0;
    if (menu.top.empty() && menu.more.empty())
        return;
    std::size_t at = std::min(index, items.size());
    section.index = at;
    auto put = [&](ui::MenuItem menuItem) {
        items.insert(items.begin() + std::ptrdiff_t(at++), std::move(menuItem));
        ++section.count;
    };
    for (const auto& command : menu.top)
        put(item(command, app));
    if (!menu.more.empty()) {
        ui::MenuItem more;
        more.title = "App Commands";
        more.submenu = submenu(menu.more, app);
        put(std::move(more));
    }
    // The separator is counted in the section too, so the next call removes it with the rest.
    put(ui::MenuItem::separator());
}

// Calls itself for the surplus, and each step is shorter by the items shown. With a limit of 10,
// 25 commands give 10 and a More of 15, which again gives 10 and a More of 5.
std::vector<ui::MenuItem> submenu(const std::vector<AppCommand>& commands, const RunningApplicationRef& app) {
    auto capped = AppCommandRules::capped(
        commands, [](const AppCommand& c) { return c.isSeparator; }, submenuLimit);
    std::vector<ui::MenuItem> items;
    for (const auto& command : capped.shown)
        items.push_back(item(command, app));
    if (capped.more && !capped.more->empty()) {
        ui::MenuItem more;
        more.title = "More";
        more.submenu = submenu(*capped.more, app);
        items.push_back(std::move(more));
    }
    return items;
}

ui::MenuItem menuItem(const AppCommand& command, const RunningApplicationRef& app) {
    ui::MenuItem menuItem;
    menuItem.title = command.title;
    menuItem.enabled = command.isEnabled;
    menuItem.state = command.isChecked ? ui::MenuItemState::on : ui::MenuItemState::off;
    // Command and app are captured as copies, since the lists they came from may be gone when the
    // item is chosen.
    menuItem.action = [command, app] { AppCommandsCenter::shared().perform(command, app); };
    return menuItem;
}

} // namespace AppCommandsMenuRenderer

} // namespace harbex
