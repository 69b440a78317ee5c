#pragma once

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// A folder for the user to choose in an open panel.
struct FolderChoice {
    std::string title;
    // The panel's default button.
    std::string prompt;
    // Where the panel opens.
    std::string directory;
};

// What the dock model asks of the user interface. The model shows nothing
// itself: whoever makes it hands these in, and tests hand in their own.
struct DockModelServices {
    // Asks before the Trash's items are erased for good; true to go ahead.
    std::function<bool()> confirmEmptyTrash;
    // The one folder the user chose; none when the panel was cancelled.
    std::function<std::optional<std::string>(const FolderChoice&)> chooseFolder;
    // Opens the settings window (a click on our own tile). Empty: nothing opens.
    std::function<void()> showSettings;

    // The alert and the open panel through the UI layer's service interfaces
    // (ui::Services::shared(), which tests script). The settings window is
    // above the model: the application adds it (DockApplicationServices).
    static DockModelServices standard();
};

} // namespace harbex
