#pragma once

#include "Settings/Window/SettingsTab.h"
#include "Settings/Window/SettingsTransfer.h"
#include "Settings/Window/SettingsUndo.h"
#include "UI/View.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace harbex {

// The application's one settings window. install() makes it the presenter of
// SettingsWindow::show(); open(tab) shows it on a page. Main thread.
namespace SettingsWindowController {

struct Setup {
    SettingsTransfer::Context transfer;  // how the settings file reaches the usage history
    std::function<Rect()> visibleFrame;  // the main screen's visible frame, y upwards
    std::map<SettingsTab, std::function<ui::View()>> pages;
    // The dock layout's undo manager (the Items page's LayoutUndoManager).
    std::function<std::unique_ptr<SettingsUndoManager>()> layoutUndoManager;
};

void install(Setup setup);
// Writes "settingsTab" and shows the window (built on first use, brought forward after).
void open(SettingsTab tab);
// Closes the window; the scroll memory and the open sections are forgotten.
void close();
bool isOpen();
// Floats the window (and its followers) above other apps' windows while
// "settingsOnTop" is on.
void applyLevel();
// Places the open window again by the stored size, place and offsets (nothing when it is closed).
void placeWindow();
// The main screen's visible frame, when the application gave one.
std::optional<Rect> visibleFrame();

// The manager the window's Undo and Redo act on: the plain one while a text
// field has the focus, the dock layout's otherwise.
SettingsUndoManager& undoManager(bool textFieldHasFocus);

// The window's content as it is now (renders and tests).
ui::View body();

} // namespace SettingsWindowController

} // namespace harbex
