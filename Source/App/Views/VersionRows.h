#pragma once

#include "App/Core/UpToDatePanel.h"
#include "UI/View.h"

#include <functional>
#include <string>
#include <vector>

namespace harbex {

// The up-to-date panel's rows: a caption, then the version (under a spoiler
// when it is hidden) and the rest of the version text, with a "↗" link to a
// changelog page when the row has one.
ui::View VersionRows(const std::vector<UpToDatePanel::Row>& rows,
                     std::function<void(const std::string&)> openLink = {});

// A text hidden under moving specks until the pointer is over it or it was
// clicked (a second click hides it again).
ui::View Spoiler(const std::string& text);

// The specks themselves, moving unless `animated` is false (reduce motion).
ui::View SpoilerInk(bool animated);

} // namespace harbex
