#pragma once

#include "Settings/Window/SettingsTab.h"
#include "Settings/Window/SettingsTransfer.h"
#include "Settings/Window/SettingsUndo.h"
#include "UI/View.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWidget;

namespace harbex {

namespace ui {
class LeveledWindow;
}

// The application's one settings window. install() makes it the presenter of
// SettingsWindow::show(); open(tab) shows it on a page. Main thread.
namespace SettingsWindowController {

struct Setup {
    SettingsTransfer::Context transfer; // how the settings file reaches the usage history
    std::function<Rect()> visibleFrame; // the main screen's visible frame, y upwards
    std::map<SettingsTab, std::function<ui::View()>> pages;
    // The dock layout's undo manager (the Items page's LayoutUndoManager).
    std::function<std::unique_ptr<SettingsUndoManager>()> layoutUndoManager;
    // Whether the dock has any popup open (its panel controller's openPopups).
    std::function<bool()> dockHasOpenPopup;
    // Closes the dock's widget popup, launcher, folder popup and gallery.
    std::function<void()> closeDockPopups;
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

// Ends typing in the search field: the field lets go of the keyboard, the query stays.
void endSearchTyping();

// The manager the window's Undo and Redo act on: the plain one while a text
// field has the focus, the dock layout's otherwise.
SettingsUndoManager& undoManager(bool textFieldHasFocus);

// A window that behaves like settings (What's New, feedback, the AI-usage set-up,
// the share preview): it takes the settings level while "settingsOnTop" is on,
// and follows that setting. Held weakly; a window gone drops out.
void follow(ui::LeveledWindow* window);
// Whether `window` is a live follower.
bool isFollower(const QWidget* window);
// Whether a click in `window` leaves a dock popup open: only the settings
// window itself, its sheets and its child windows do.
bool keepsPopupsOpen(const QWidget* window);
// A dock popup opened or all closed. While one is open the settings window
// stands above popups and moves out of their way to the top-left corner; when
// they close it goes back, unless the user moved it meanwhile.
void popupsChanged(bool open, bool fromSettings);
// Builds the open page again: something it shows changed outside the settings
// (the updater's state on the About page).
void refresh();
// The settings window itself, while it exists (tests).
ui::LeveledWindow* window();

// The window's content as it is now (renders and tests).
ui::View body();

} // namespace SettingsWindowController

} // namespace harbex
