#pragma once

#include "Dock/Core/DockSettings.h"
#include "Dock/Window/AppCommand.h"
#include "Foundation/Date.h"
#include "Foundation/Subscription.h"
#include "Platform/RunningApplication.h"
#include "UI/Menu.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace harbex {

class Workspace;

// An app's commands for its dock menu: read on a background thread, waited for
// at most 0.15 s, with the last read of the past 300 s as the fallback and a
// late result handed to a callback that updates the open menu. Main thread only.
class AppCommandsCenter {
public:
    static constexpr double readWait = 0.15;     // seconds, real time
    static constexpr double cacheLifetime = 300; // seconds
    static constexpr std::size_t topLimit = 5;

    static AppCommandsCenter& shared();
    static void resetShared();

    explicit AppCommandsCenter(std::shared_ptr<AppCommandProvider> provider = nullptr, Workspace* workspace = nullptr);
    ~AppCommandsCenter();

    using Late = std::function<void(const AppCommandsMenu&)>;
    std::optional<AppCommandsMenu> menu(const RunningApplicationRef& app, Late late);
    void perform(const AppCommand& command, const RunningApplicationRef& app);

    static AppCommandsMenu arranged(const std::vector<AppCommand>& commands);

    bool hasCached(pid_t pid) const { return last.contains(pid); }

private:
    struct Cached {
        Date date;
        AppCommandsMenu menu;
    };

    std::shared_ptr<AppCommandProvider> provider;
    std::map<pid_t, Cached> last;
    std::vector<Subscription> observers;
    std::shared_ptr<AppCommandsCenter*> self;
};

// Puts an app's commands into its dock menu: the top commands, an "App Commands"
// submenu for the rest, and a separator. The items inserted earlier are kept
// track of in `section` and replaced, so a late update never duplicates them.
namespace AppCommandsMenuRenderer {
struct Section {
    std::size_t index = 0;
    std::size_t count = 0;
};
inline constexpr std::size_t submenuLimit = 12;

void insert(const AppCommandsMenu& menu, std::vector<ui::MenuItem>& items, Section& section, std::size_t index,
            const RunningApplicationRef& app);
std::vector<ui::MenuItem> submenu(const std::vector<AppCommand>& commands, const RunningApplicationRef& app);
ui::MenuItem menuItem(const AppCommand& command, const RunningApplicationRef& app);
} // namespace AppCommandsMenuRenderer

} // namespace harbex
