#pragma once

#include "Settings/Window/SettingsTab.h"
#include "Settings/Window/SettingsTransfer.h"
#include "UI/View.h"

#include <functional>
#include <map>

namespace harbex {

// The application's one settings window. install() makes it the presenter of
// SettingsWindow::show(); open(tab) shows it on a page. Main thread.
namespace SettingsWindowController {

struct Setup {
    SettingsTransfer::Context transfer;  // how the settings file reaches the usage history
    std::function<Rect()> visibleFrame;  // the main screen's visible frame, y upwards
    std::map<SettingsTab, std::function<ui::View()>> pages;
};

void install(Setup setup);
// Writes "settingsTab" and shows the window (built on first use, brought forward after).
void open(SettingsTab tab);
// Closes the window; the scroll memory and the open sections are forgotten.
void close();
bool isOpen();

// The window's content as it is now (renders and tests).
ui::View body();

} // namespace SettingsWindowController

} // namespace harbex
