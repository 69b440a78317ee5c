#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Date.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

class UserDefaults;

// The quick note: one plain text kept in two settings, read by the tile, the
// popup, the settings panel and the menu-bar segment alike. There is no store
// object; these are the rules the views share.
namespace QuickNote {

// Split at line feeds with empty pieces dropped; spaces kept (a line of blanks stays).
std::vector<std::string> tallLines(const std::string& note);
// Split at line feeds, each trimmed of spaces and tabs, empty ones dropped.
std::vector<std::string> wideLines(const std::string& note);

// "Edited now", "Edited 5 minutes ago" and the line count, joined by " · ".
std::string details(const std::vector<std::string>& wideLines, double editedSeconds, Date now);

// User-perceived characters.
std::size_t characterCount(const std::string& note);
std::string characterCountText(const std::string& note);

std::string note(const UserDefaults& defaults);
double edited(const UserDefaults& defaults);
// What the popup's editor does on every change: the text and the time of the edit.
void edit(UserDefaults& defaults, const std::string& text, Date now);
// The settings panel's "Clear Note": the time of the last typed edit stays.
void clear(UserDefaults& defaults);

} // namespace QuickNote

} // namespace harbex
