#pragma once

#include <functional>

namespace harbex {

// Whether the application's main login item is enabled (it opens at login).
// The macOS Dock's safety net and the quit-time restore ask; the login-item
// service of the settings sets the answer. Without one, the application does
// not open at login. Main thread.
namespace MainAppLoginItem {

bool isEnabled();
// Replaces the source of the answer; none restores "not enabled".
void setStatusProvider(std::function<bool()> provider);

} // namespace MainAppLoginItem

} // namespace harbex
