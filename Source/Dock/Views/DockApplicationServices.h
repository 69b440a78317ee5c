#pragma once

#include "Dock/Model/DockModelServices.h"

namespace harbex {

// The services the application's dock model runs with: the standard alert and
// open panel, and the settings window through its façade.
namespace DockApplicationServices {
DockModelServices make();
} // namespace DockApplicationServices

} // namespace harbex
