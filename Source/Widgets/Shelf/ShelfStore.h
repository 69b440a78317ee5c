#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

class UserDefaults;

// The shelf's parked files and folders, newest first, by absolute path. It only
// keeps references: it never copies, moves, opens or watches what it lists. The
// list lives under "shelfItems" in the application's defaults. Main thread only.
class ShelfStore {
public:
    static constexpr std::size_t limit = 40;
    static constexpr double releaseCheck = 0.3; // seconds between looks at the mouse buttons

    // `pressedButtons` answers the mouse buttons held now (0 when none).
    ShelfStore(std::shared_ptr<UserDefaults> defaults, std::function<unsigned()> pressedButtons);

    // The one store, over the standard defaults and the UI's pointer.
    static ShelfStore& shared();
    static void resetSharedForTesting(std::unique_ptr<ShelfStore> store = nullptr);

    Published<std::vector<std::string>> items;
    Published<bool> isTargeted{false};
    // Whether a drag over the dock is over the shelf's card now.
    void setTargeted(bool targeted) { isTargeted = targeted; }

    void add(const std::vector<std::string>& paths);
    void remove(const std::string& path);
    void clear();
    void prune();

    // "." and ".." resolved, no trailing slash; relative paths stay as they are.
    static std::string standardized(const std::string& path);

private:
    void save();
    void watchRelease();

    std::shared_ptr<UserDefaults> defaults;
    std::function<unsigned()> pressedButtons;
    Subscription targetWatch;
    bool wasTargeted = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
