/*
 * Supplies the profile editor's choices and turns its add actions into edits of a ProfileDraft.
 * Each add action builds its token first and then passes one mutation to the draft's change,
 * without a coalescing key, so that each is an undo step of its own. The remaining functions only
 * compute what to show from their arguments and change nothing.
 */
#include "Settings/Dock/ProfileEditing.h"

#include "Dock/Core/DockOrder.h"
#include "Dock/Model/DockFolderStore.h"
#include "Foundation/FileSystem.h"
#include "Foundation/UnicodeText.h"

#include <algorithm>

namespace harbex {

const std::array<std::string, 24>& ProfileEditing::symbolChoices() {
    // The count is part of the return type, so adding a symbol means raising 24 in the declaration
    // too. Removing one without lowering it would leave an empty string at the end.
    static const std::array<std::string, 24> symbols{"house.fill",
                                                     "briefcase.fill",
                                                     "gamecontroller.fill",
                                                     "checklist",
                                                     "paintpalette.fill",
                                                     "book.fill",
                                                     "bubble.left.and.bubble.right.fill",
                                                     "hammer.fill",
                                                     "terminal.fill",
                                                     "music.note",
                                                     "film.fill",
                                                     "camera.fill",
                                                     "chart.bar.fill",
                                                     "graduationcap.fill",
                                                     "heart.fill",
                                                     "star.fill",
                                                     "moon.fill",
                                                     "sun.max.fill",
                                                     "leaf.fill",
                                                     "airplane",
                                                     "cart.fill",
                                                     "globe",
                                                     "sparkles",
                                                     "person.2.fill"};
    return symbols;
}

std::vector<DockWidgetKind> ProfileEditing::offeredWidgetKinds(const ProfileDraft::State& state) {
    // Asks with the draft's own widgets, not the stored list, so widgets added or undone in the
    // editor count at once.
    return DockWidgetKinds::addable(state.widgets);
}

void ProfileEditing::addApp(ProfileDraft& draft, const std::string& path) {
    draft.change(std::nullopt, [&](ProfileDraft::State& s) { s.entries = DockOrder::inserting(path, s.entries); });
}

void ProfileEditing::addSeparator(ProfileDraft& draft) {
    const std::string token = DockEntry::newSeparator();
    draft.change(std::nullopt, [&](ProfileDraft::State& s) { s.entries = DockOrder::inserting(token, s.entries); });
}

void ProfileEditing::addWidget(ProfileDraft& draft, DockWidgetKind kind) {
    WidgetConfiguration configuration;
    configuration.id = UUID::random();
    configuration.kind = kind;
    configuration.size = defaultSize(kind);
    configuration.layoutVersion = WidgetConfiguration::currentLayoutVersion;
    const std::string token = DockEntry::widget(configuration.id);
    // The configuration and its entry token go in through the same mutation, so one undo takes
    // both away and neither is left without the other.
    draft.change(std::nullopt, [&](ProfileDraft::State& s) {
        s.widgets.push_back(configuration);
        // Searches from the back for the last widget entry. The base of a reverse iterator is the
        // position just after its element, so the new token lands right behind that widget: with
        // widgets at indexes 1 and 3 it is inserted at 4. Without any widget it goes to the end.
        const auto last = std::find_if(s.entries.rbegin(), s.entries.rend(),
                                       [](const std::string& e) { return e.starts_with(DockEntry::widgetPrefix); });
        if (last == s.entries.rend())
            s.entries.push_back(token);
        else
            s.entries.insert(last.base(), token);
    });
}

void ProfileEditing::addFolder(ProfileDraft& draft, const std::string& chosen) {
    // Standardized before the comparison, so that different spellings of a path can match a folder
    // already listed. On a match the draft stays as it is.
    const std::string path = FileSystem::standardizedPath(chosen);
    auto& folders = DockFolderStore::shared();
    for (const auto& entry : draft.state.get().entries) {
        if (!entry.starts_with(DockEntry::folderPrefix))
            continue;
        const auto folder = folders.folder(entry);
        if (folder && folder->finder() && folder->finder()->path == path)
            return;
    }
    DockFolder folder;
    folder.id = UUID::random();
    folder.name = FileSystem::lastPathComponent(path);
    folder.content = FinderFolder::make(path);
    // Saved before the token enters the entries, because entries are resolved through this store.
    // The folder is not part of the draft's state, so undo takes back the token only.
    folders.save(folder);
    const std::string token = DockEntry::folder(folder.id);
    draft.change(std::nullopt, [&](ProfileDraft::State& s) { s.entries = DockOrder::inserting(token, s.entries); });
}

std::optional<std::string> ProfileEditing::footerHelp(const ProfileDraft& draft) {
    // Tested first because a new draft that was never applied is dirty as well and would otherwise
    // get no text.
    if (draft.isNew())
        return "A new profile: Apply or Save to add it.";
    if (draft.isDirty())
        return std::nullopt;
    return "In the Dock";
}

std::string ProfileEditing::colorTitle(ProfileColor color) {
    std::string name(rawValue(color));
    // Only the first character changes, so "graphite" would become "Graphite"; the raw value must
    // not be empty. The cast to unsigned char is needed because toupper is undefined for negative
    // char values.
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    return name;
}

// Filters the library and keeps its order. An app is dropped when it is excluded, when it stands
// for one of the given folders, or when its name lacks the query, compared with case folded.
std::vector<AppEntry> ProfileEditing::pickerApps(const std::vector<AppEntry>& library,
                                                 const std::vector<LauncherFolder>& folders,
                                                 const std::set<std::string>& exclude, const std::string& query) {
    const auto first = query.find_first_not_of(" \t\n");
    // For "  Mail " the first kept index is 2 and the last is 5, so 4 characters remain. A query
    // of blanks alone becomes empty and filters nothing.
    const std::string trimmed =
        first == std::string::npos ? "" : query.substr(first, query.find_last_not_of(" \t\n") - first + 1);
    const std::string folded = UnicodeText::foldedCase(trimmed);
    std::vector<AppEntry> shown;
    for (const auto& app : library) {
        if (exclude.contains(app.id))
            continue;
        // The prefix alone does not drop an entry; its id must also match one of the folders
        // passed in.
        if (app.id.starts_with("lfolder:") && std::any_of(folders.begin(), folders.end(), [&](const LauncherFolder& f) {
                return "lfolder:" + f.id.uuidString() == app.id;
            }))
            continue;
        if (!folded.empty() && UnicodeText::foldedCase(app.name).find(folded) == std::string::npos)
            continue;
        shown.push_back(app);
    }
    return shown;
}

} // namespace harbex
