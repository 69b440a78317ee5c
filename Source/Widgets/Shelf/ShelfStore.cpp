#include "Widgets/Shelf/ShelfStore.h"

#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "UI/Services.h"

#include <algorithm>
#include <filesystem>

namespace harbex {

namespace {

// Folders count; a symbolic link counts when its target exists. Asked afresh every time.
bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::unique_ptr<ShelfStore>& sharedSlot() {
    static std::unique_ptr<ShelfStore> store;
    return store;
}

} // namespace

std::string ShelfStore::standardized(const std::string& path) {
    if (path.empty() || path.front() != '/')
        return path;
    auto normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal;
}

ShelfStore::ShelfStore(std::shared_ptr<UserDefaults> defaults, std::function<unsigned()> pressedButtons)
    : defaults(std::move(defaults)), pressedButtons(std::move(pressedButtons)) {
    // A value that is not a list of texts reads as an empty shelf; it is written over only by the next change.
    items = WidgetSettings::shelfItems.stringArray(*this->defaults).value_or(std::vector<std::string>{});
    targetWatch = isTargeted.observeDidChange([this](bool targeted) {
        bool started = targeted && !wasTargeted;
        wasTargeted = targeted;
        if (started)
            watchRelease();
    });
    prune();
}

ShelfStore& ShelfStore::shared() {
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<ShelfStore>(UserDefaults::standard(),
                                            [] { return ui::Services::shared().pointer().pressedButtons(); });
    return *slot;
}

void ShelfStore::resetSharedForTesting(std::unique_ptr<ShelfStore> store) { sharedSlot() = std::move(store); }

void ShelfStore::add(const std::vector<std::string>& paths) {
    assertMainThread();
    std::vector<std::string> kept;
    for (const auto& path : paths) {
        auto standard = standardized(path);
        if (exists(standard) && std::find(kept.begin(), kept.end(), standard) == kept.end())
            kept.push_back(standard);
    }
    if (kept.empty())
        return;
    auto list = kept;
    for (const auto& entry : items.get())
        if (std::find(kept.begin(), kept.end(), entry) == kept.end())
            list.push_back(entry);
    if (list.size() > limit)
        list.resize(limit);
    items = std::move(list);
    save();
}

void ShelfStore::remove(const std::string& path) {
    assertMainThread();
    auto list = items.get();
    std::erase(list, path);
    items = std::move(list);
    save();
}

void ShelfStore::clear() {
    assertMainThread();
    items = std::vector<std::string>{};
    save();
}

void ShelfStore::prune() {
    std::vector<std::string> present;
    for (const auto& entry : items.get())
        if (exists(entry))
            present.push_back(entry);
    if (present == items.get())
        return;
    items = std::move(present);
    save();
}

void ShelfStore::save() {
    PlistValue::Array paths;
    for (const auto& entry : items.get())
        paths.emplace_back(entry);
    WidgetSettings::shelfItems.set(*defaults, PlistValue(std::move(paths)));
}

// The drop handling may never hear the drag end; the highlight goes 0.3 s to
// 0.6 s after the last mouse button is released all the same.
void ShelfStore::watchRelease() {
    std::weak_ptr<bool> weak = alive;
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, weak, step] {
        if (!weak.lock() || !isTargeted.get()) {
            *step = nullptr; // ends the loop and frees it
            return;
        }
        MainQueue::shared().postAfter(releaseCheck, [this, weak, step] {
            if (!weak.lock() || !*step)
                return;
            if (pressedButtons && pressedButtons() != 0) {
                (*step)();
                return;
            }
            MainQueue::shared().postAfter(releaseCheck, [this, weak, step] {
                if (!weak.lock() || !*step)
                    return;
                // A flag the drop handling already cleared is left alone: no write, and the watch ends.
                if (isTargeted.get())
                    isTargeted = false;
                (*step)();
            });
        });
    };
    (*step)();
}

} // namespace harbex
