/*
 * Implements the in-memory services that stand in for menus, alerts, file panels, the pasteboard
 * and the status item, and the shared registry that hands them out. Presenters record what they
 * were asked to show; alerts and panels answer from queues filled beforehand, so nothing waits for
 * a user. A test queues its answers, runs the code under test, then looks at the records through
 * the accessors at the end.
 */
#include "UI/Services.h"

#include <sstream>

namespace harbex::ui {

// ---- Menus ---------------------------------------------------------------------

void RecordingMenuPresenter::popUp(const std::vector<MenuItem>& items, Point location) {
    // Replaces the last menu, so a pointer that `find` returned earlier must not be used after
    // this.
    menu = items;
    location_ = location;
    ++count;
}

// Walks one level of submenus for each part of the path: "View/Zoom" looks for "View" at the top,
// then "Zoom" in its submenu. The first item with a matching title wins, separators never match,
// and a title containing a slash cannot be reached. An empty path has no parts and gives null.
const MenuItem* RecordingMenuPresenter::find(const std::string& path) const {
    const std::vector<MenuItem>* level = &menu;
    const MenuItem* found = nullptr;
    std::istringstream parts(path);
    std::string title;
    while (std::getline(parts, title, '/')) {
        found = nullptr;
        for (const MenuItem& item : *level)
            if (!item.isSeparator && item.title == title) {
                found = &item;
                break;
            }
        if (!found)
            return nullptr;
        level = &found->submenu;
    }
    return found;
}

// True means the action ran. A path that leads nowhere, a disabled item, one that opens a submenu
// or one without an action gives false and runs nothing.
bool RecordingMenuPresenter::choose(const std::string& path) {
    const MenuItem* item = find(path);
    if (!item || !item->enabled || !item->submenu.empty() || !item->action)
        return false;
    // Copy first: the action may pop up another menu and replace ours.
    const auto action = item->action;
    action();
    return true;
}

// An empty path lists the top level, which `find` cannot express. An unknown path gives an empty
// list, just as an item without a submenu does.
std::vector<std::string> RecordingMenuPresenter::titles(const std::string& submenuPath) const {
    const std::vector<MenuItem>* level = &menu;
    if (!submenuPath.empty()) {
        const MenuItem* parent = find(submenuPath);
        if (!parent)
            return {};
        level = &parent->submenu;
    }
    std::vector<std::string> out;
    for (const MenuItem& item : *level)
        out.push_back(item.isSeparator ? "-" : item.title);
    return out;
}

// ---- Test doubles ----------------------------------------------------------------

AlertResponse ScriptedAlertPresenter::runModal(const Alert& alert) {
    // Recorded before the queue is looked at, so an alert nobody scripted an answer for still
    // shows up; it gets a default response.
    alerts.push_back(alert);
    if (responses.empty())
        return {};
    const AlertResponse response = responses.front();
    responses.pop_front();
    return response;
}

std::vector<std::string> ScriptedFilePanelPresenter::runOpenPanel(const OpenPanelOptions& options) {
    openShown.push_back(options);
    if (opens.empty())
        return {};
    // Moved out before the pop, which destroys the queue's front element.
    auto paths = std::move(opens.front());
    opens.pop_front();
    return paths;
}

std::optional<std::string> ScriptedFilePanelPresenter::runSavePanel(const SavePanelOptions& options) {
    saveShown.push_back(options);
    // With no answer queued, the panel returns no path.
    if (saves.empty())
        return std::nullopt;
    auto path = std::move(saves.front());
    saves.pop_front();
    return path;
}

void MemoryPasteboard::clearContents() {
    text_.reset();
    files.clear();
    image_.reset();
    ++changes;
}
// Leaves files and image in place, so several formats can be held at once; only `clearContents`
// empties them. Clearing and then setting text counts as two changes.
void MemoryPasteboard::setText(const std::string& text) {
    text_ = text;
    ++changes;
}
void MemoryPasteboard::setFileUrls(const std::vector<std::string>& paths) {
    files = paths;
    ++changes;
}
void MemoryPasteboard::setImage(const std::vector<unsigned char>& png) {
    image_ = png;
    ++changes;
}
std::vector<std::string> MemoryPasteboard::formats() const {
    std::vector<std::string> result;
    if (text_)
        result.emplace_back("text/plain");
    if (!files.empty())
        result.emplace_back("text/uri-list");
    if (image_)
        result.emplace_back("image/png");
    return result;
}
std::optional<std::vector<unsigned char>> MemoryPasteboard::data(const std::string& format) const {
    if (format == "text/plain" && text_)
        return std::vector<unsigned char>(text_->begin(), text_->end());
    if (format == "image/png")
        return image_;
    return std::nullopt;
}

// The menu is built afresh on each click and goes through whichever presenter is installed; with
// the recording one, `recordedMenus` can then inspect it. Without a menu a click does nothing.
void RecordingStatusItem::click() {
    if (menu_)
        Services::shared().menus().popUp(menu_(), {});
}

// ---- Services ------------------------------------------------------------------------

Services& Services::shared() {
    static Services services;
    return services;
}

// Starting with the doubles means the presenters exist before anyone asks for them.
Services::Services() { useTestDoubles(); }

// Destroys the presenters held until now along with their records and queued answers, so
// references taken from the accessors below must be fetched again.
void Services::useTestDoubles() {
    menus_ = std::make_unique<RecordingMenuPresenter>();
    alerts_ = std::make_unique<ScriptedAlertPresenter>();
    filePanels_ = std::make_unique<ScriptedFilePanelPresenter>();
    pasteboard_ = std::make_unique<MemoryPasteboard>();
    statusItemFactory = [] { return std::make_unique<RecordingStatusItem>(); };
    cursorSetter = nullptr;
    pointer_ = std::make_unique<SimulatedPointer>();
}

// These accessors cast to a reference, so they throw std::bad_cast when another implementation is
// installed.
RecordingMenuPresenter& recordedMenus() { return dynamic_cast<RecordingMenuPresenter&>(Services::shared().menus()); }
ScriptedAlertPresenter& scriptedAlerts() { return dynamic_cast<ScriptedAlertPresenter&>(Services::shared().alerts()); }
ScriptedFilePanelPresenter& scriptedFilePanels() {
    return dynamic_cast<ScriptedFilePanelPresenter&>(Services::shared().filePanels());
}
SimulatedPointer& simulatedPointer() { return dynamic_cast<SimulatedPointer&>(Services::shared().pointer()); }

} // namespace harbex::ui
