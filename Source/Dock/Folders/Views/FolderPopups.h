#pragma once

#include "Dock/Folders/Views/FolderPopupController.h"

#include <functional>
#include <memory>
#include <string>

namespace harbex {

class DockModel;

// The folder popups as the dock's panel makes them on its first folder click:
// the controller on a Qt panel, files opened and revealed through the
// workspace, the user's home for the location line.
namespace FolderPopups {

std::unique_ptr<FolderPopupController> make(DockModel& model, std::function<void()> showSettings,
                                            std::function<void(const std::string&)> trace, double doubleClickInterval);

} // namespace FolderPopups

} // namespace harbex
