#pragma once

#include <functional>

namespace harbex {

// The façade of the one settings window. The window itself is installed by the
// application as the presenter; other parts only call show().
namespace SettingsWindow {

// Opens the window on the page named by "settingsTab" and activates the application.
void show();

void setPresenter(std::function<void()> presenter);
// How often show() was called (tests).
int showCount();

} // namespace SettingsWindow

} // namespace harbex
