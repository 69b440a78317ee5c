#pragma once

#include "Dock/Launchpad/AppEntry.h"
#include "Dock/Launchpad/LauncherFolder.h"
#include "Settings/Dock/ProfileDraft.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

// The profile editor's own edits of a draft, each one undo step, and the
// texts of its footer.
namespace ProfileEditing {

// The symbols offered in the header, two rows of twelve.
const std::array<std::string, 24>& symbolChoices();
// The widget kinds of the "Add Widget" menu next to the draft's widgets.
std::vector<DockWidgetKind> offeredWidgetKinds(const ProfileDraft::State& state);
void addApp(ProfileDraft& draft, const std::string& path);
void addSeparator(ProfileDraft& draft);
// The new widget's entry goes right after the last widget entry, else at the end.
void addWidget(ProfileDraft& draft, DockWidgetKind kind);
// A Finder folder the draft already shows is not added twice; a new folder
// record is saved at once, its entry waits for Apply.
void addFolder(ProfileDraft& draft, const std::string& path);
// The footer's tooltip: none while there is something to apply.
std::optional<std::string> footerHelp(const ProfileDraft& draft);
// The colour's name as its swatch's tooltip ("Blue").
std::string colorTitle(ProfileColor color);

// The app picker's list: the library's order, without entries already in the
// draft or launcher folders that exist, filtered by the trimmed query.
std::vector<AppEntry> pickerApps(const std::vector<AppEntry>& library, const std::vector<LauncherFolder>& folders,
                                 const std::set<std::string>& exclude, const std::string& query);

} // namespace ProfileEditing

} // namespace harbex
