/*
 * Counts each call to show() and passes it to the installed presenter, if there is one.
 */
#include "Shell/SettingsWindow.h"

#include "Foundation/MainQueue.h"

namespace harbex::SettingsWindow {

namespace {
std::function<void()>& presenter() {
    static std::function<void()> current;
    return current;
}
int& shown() {
    static int count = 0;
    return count;
}
} // namespace

void show() {
    assertMainThread();
    ++shown();
    // The copy keeps the callable alive if it calls setPresenter while running.
    if (auto present = presenter())
        present();
}

void setPresenter(std::function<void()> newPresenter) { presenter() = std::move(newPresenter); }

int showCount() { return shown(); }

} // namespace harbex::SettingsWindow
