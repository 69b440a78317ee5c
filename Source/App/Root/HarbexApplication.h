#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QApplication;

namespace harbex {

class AppMenuBarStrip;
class AppWidgetGallery;
class DockLauncher;
class AppDock;
class HarbexStatusMenu;

// The whole application as the user gets it: the world and the settings, the
// dock with its popups and menus, the settings window, the app shell's
// services, and every hook between them. `main` runs it, and so do the
// app-level tests, so that what they drive is exactly what the user runs.
// Main thread only; a QApplication and a bound main queue must exist.
class HarbexApplication {
public:
    struct Options {
        // Called as each launch step ends (the launch-timing report).
        std::function<void(const char* step)> mark;
        // Called once the dock's first frame is on screen.
        std::function<void()> firstFrame;
        // Ends the event loop, once the work that asked is done; empty: the
        // application's own quit, queued. Every "Quit" and the app shell's
        // terminate come here.
        std::function<void()> quit;
    };

    explicit HarbexApplication(QApplication& application, Options options = {});
    ~HarbexApplication();
    HarbexApplication(const HarbexApplication&) = delete;
    HarbexApplication& operator=(const HarbexApplication&) = delete;

    // Everything before the event loop runs: the dock shows first, and the
    // later steps follow its first frame (or the loop's first pass when the
    // dock starts hidden for the setup assistant).
    void launch();
    // What quitting does once the event loop has ended: the macOS Dock gets
    // its settings back, the file index is saved, the windows and the demo
    // world's apps go. Runs once; the destructor runs it when nobody did.
    void terminate();

    // The parts tests reach; none before launch() made them.
    AppDock* dock();
    DockLauncher* launcher();
    AppWidgetGallery* gallery();
    AppMenuBarStrip* menuBarStrip();
    HarbexStatusMenu& statusMenu();
    // Whether the steps held until the dock's first frame have run.
    bool laterStepsDone() const;

private:
    struct Parts;
    std::unique_ptr<Parts> parts;
};

} // namespace harbex
