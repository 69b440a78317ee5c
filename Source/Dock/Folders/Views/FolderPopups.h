#pragma once

#include "Dock/Folders/Views/FolderPopupController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace harbex {

class DockModel;

// The folder popups as the dock's panel makes them on its first folder click:
// the controller on a Qt panel, files opened and revealed through the
// workspace, the user's home for the location line, and Harbex's own preview
// window for Space and "Quick Look". `classify` names the owner's windows that
// a mouse-down may land in (the dock's panel, the settings window); any other
// window of ours closes the popup.
namespace FolderPopups {

using Classify = std::function<std::optional<FolderPopupMouseDown::Where>(const QWidget* window)>;

std::unique_ptr<FolderPopupController> make(DockModel& model, std::function<void()> showSettings,
                                            std::function<void(const std::string&)> trace, double doubleClickInterval,
                                            Classify classify = {});

} // namespace FolderPopups

} // namespace harbex
