#pragma once

#include <functional>
#include <string>

namespace harbex {

class DockModel;

// The application's settings window: installed once at start-up as the
// presenter behind SettingsWindow::show(), then opened on a page by the
// status menu, the dock's menus and the folder popups. Main thread.
namespace AppSettingsWindow {

// `model` is the dock's model once the dock exists (none before).
void install(std::function<DockModel*()> model);
// Opens the window on the page with this raw name ("dock", "profiles", "about");
// an empty or unknown name opens the General page.
void open(const std::string& page);

} // namespace AppSettingsWindow

} // namespace harbex
