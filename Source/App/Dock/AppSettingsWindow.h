#pragma once

#include <functional>
#include <string>

namespace harbex {

class DockModel;
class LayoutHistory;

// The application's settings window: installed once at start-up as the
// presenter behind SettingsWindow::show(), then opened on a page by the
// status menu, the dock's menus and the folder popups. Main thread.
namespace AppSettingsWindow {

// `model` is the dock's model once the dock exists (none before); `history`
// the dock's layout history, which the window's Undo and Redo and the Items
// page act on (none before the dock exists: nothing to undo).
void install(std::function<DockModel*()> model, std::function<LayoutHistory*()> history = {});
// Opens the window on the page with this raw name ("dock", "profiles", "about");
// an empty or unknown name opens the General page.
void open(const std::string& page);

} // namespace AppSettingsWindow

} // namespace harbex
