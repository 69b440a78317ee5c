#pragma once

#include "Settings/Dock/ProfileDraft.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The profile editor's small dock: which of the draft's entries it shows, where
// its automatic separator lines fall, and the edits its tiles make.
namespace ProfilePreview {

inline constexpr double iconSize = 56; // points; the preview never magnifies

// The draft's entries without the profile switcher and the open apps' place,
// and without the launcher while it is hidden.
std::vector<std::string> shownEntries(const ProfileDraft::State& state, bool showLauncher);
// Whether an automatic line is drawn before shown entry `index`: the groups
// (main, the Trash, widgets after the Trash) differ and neither side is a separator.
bool lineBefore(const std::vector<std::string>& shown, std::size_t index);
// The Trash, the launcher and the Finder keep their place.
bool isRemovable(const std::string& entry);
// The tile's tooltip.
std::string title(const std::string& entry, const ProfileDraft::State& state);
// Every occurrence of the entry, and its widget's configuration, in one step.
void remove(ProfileDraft& draft, const std::string& entry);
// A dragged tile entering `target`: the dragged entry moves to the target's
// place in the full list (after it when moving right, before it when moving left).
void dragEntered(ProfileDraft& draft, const std::optional<std::string>& dragging, const std::string& target);

// The width of a widget's slot in the preview by its fitted size.
double widgetSlotWidth(WidgetSize size);

} // namespace ProfilePreview

} // namespace harbex
