/*
 * Finds settings rows for a typed query. build() flattens seven hand-written groups of rows into
 * one list, which entries() creates on first use and keeps unchanged. matches() asks each entry
 * for its score, drops the zeros, sorts by score and copies out at most resultLimit entries; the
 * order of the rows decides between equal scores. Matching is plain text comparison after
 * lowercased() on both sides, so synonyms and other spellings have to be listed as keywords.
 * SettingsDeepLink takes a result and uses its id and tab to go there.
 */
#include "Settings/Window/SettingsIndex.h"

#include "Search/NameFolding.h"

#include <algorithm>
#include <array>

namespace harbex {

namespace {

// Spaces, tabs and the other space separators; line breaks are not trimmed.
bool isSpaceAt(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == ' ' || byte == '\t') {
        length = 1;
        return true;
    }
    // In UTF-8, U+00A0 takes two bytes and the others three, so a space is compared as a short
    // string and not as one char.
    static constexpr std::array<std::string_view, 17> wide{"\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003",
                                                           "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009",
                                                           "\u200A", "\u202F", "\u205F", "\u3000", "\u180E"};
    // Near the end of the text substr() gives fewer bytes than asked for, which simply fails to
    // match, so no length check is needed. The caller must pass a position below text.size().
    for (const std::string_view space : wide)
        if (text.substr(at, space.size()) == space) {
            length = space.size();
            return true;
        }
    return false;
}

// Cuts spaces from both ends and leaves the inner ones. "  dock size " first loses its two leading
// spaces; the scan then leaves end at 9, after the last letter, so the result is "dock size". Text
// made of spaces alone becomes empty.
std::string trimmed(std::string_view text) {
    std::size_t length = 0;
    while (!text.empty() && isSpaceAt(text, 0, length))
        text.remove_prefix(length);
    // Walk from the front so that multi-byte spaces at the end are recognised.
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        if (isSpaceAt(text, at, length)) {
            at += length;
        } else {
            // A character of several bytes is passed one byte at a time. No listed space can be
            // mistaken inside it, because a UTF-8 lead byte never appears as a continuation byte.
            ++at;
            end = at;
        }
    }
    return std::string(text.substr(0, end));
}

// Splits at the plain space character and drops empty pieces: "menu  bar" gives "menu" and "bar".
// A tab or another kind of space stays inside its piece, as does a hyphen, so "app-specific" is
// one piece. The pieces are copies and do not depend on the text passed in.
std::vector<std::string> pieces(std::string_view text) {
    std::vector<std::string> list;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto space = text.find(' ', start);
        const auto piece = text.substr(start, space == std::string_view::npos ? std::string_view::npos : space - start);
        if (!piece.empty())
            list.emplace_back(piece);
        if (space == std::string_view::npos)
            break;
        start = space + 1;
    }
    return list;
}

// Extra keywords shared by the widgets.list and menuBar.items rows through Row::more, so
// "screenshots" scores 20 on both. A new widget kind must be named here to be found that way.
// build() reads this vector, so the first call of entries() must not come from another file's
// global initialiser, when the vector may not exist yet.
const std::vector<std::string> widgetKinds{"Clock",
                                           "Calendar",
                                           "Weather",
                                           "AI Usage",
                                           "System",
                                           "CPU Usage",
                                           "CPU Temperature",
                                           "Memory Usage",
                                           "Network",
                                           "Disk Usage",
                                           "Activity",
                                           "Devices",
                                           "Now Playing",
                                           "Notes",
                                           "Clipboard",
                                           "Search",
                                           "Currency & Markets",
                                           "Quick Toggles",
                                           "Shelf",
                                           "Reminders",
                                           "Screenshots"};

struct Row {
    // Must be unique, since SettingsIndex::entry() returns the first entry with a given id.
    // SettingsDeepLink::go() publishes it as the target, so it has to be the anchor the page knows
    // the row by.
    const char* id;
    const char* title;
    // Searched too, but only in the weakest tier of score(): "layout" finds "Mirror macOS Dock"
    // through its place, "Dock › Layout".
    const char* place;
    // The page go() switches to. The prefix of the id does not decide it: "general.spotlight" is
    // on the tilegrove tab.
    SettingsTab tab;
    std::vector<std::string> keywords;
    // A second keyword list that build() appends; null when the row has none. The row does not own
    // it, so it must point at something that lives until the index is built.
    const std::vector<std::string>* more = nullptr;
};

// The General page, the launcher's first rows and the permissions.
std::vector<Row> generalAndTilegroveRows() {
    // Ids are not searched, so the keywords have to carry other names for a row: "spotlight" is
    // nowhere in the title "Search This Computer", yet the keyword gives that row 20.
    return {
        {"general.launchAtLogin",
         "Launch at login",
         "General › Startup",
         SettingsTab::general,
         {"startup", "open at login", "start automatically", "login item"}},
        {"general.showApplications",
         "Show Tilegrove in the Dock",
         "Tilegrove",
         SettingsTab::tilegrove,
         {"apps folder", "tilegrove", "launcher", "launchpad", "applications grid", "all apps"}},
        {"general.spotlight",
         "Search This Computer",
         "Tilegrove",
         SettingsTab::tilegrove,
         {"spotlight", "search files", "find documents", "search mac", "search computer", "files", "folders", "index",
          "rebuild index", "fsearch", "full disk access"}},
        {"general.staysOpen",
         "Keep Tilegrove Open",
         "Tilegrove",
         SettingsTab::tilegrove,
         {"stay open", "close", "collapse", "click outside", "launch", "apps folder", "launchpad"}},
        {"general.appsGrid",
         "Tilegrove grid",
         "Tilegrove",
         SettingsTab::tilegrove,
         {"columns", "rows", "icon size", "spacing", "scroll vertically", "horizontally", "paging",
          "hovered icon size"}},
        {"general.clearIndicators",
         "Clear All Indicators",
         "Tilegrove",
         SettingsTab::tilegrove,
         {"new apps", "updated apps", "green dot", "blue dot", "marks", "badge"}},
        {"general.windowPreviews",
         "Show window previews on hover",
         "General › Window Previews",
         SettingsTab::general,
         {"thumbnails", "screen recording", "hover", "windows", "preview card"}},
        {"general.alwaysOnTop",
         "Always on Top",
         "General › Windows",
         SettingsTab::general,
         {"settings window", "float", "above other windows", "changelog window", "feedback window"}},
        {"permissions.list",
         "Permissions",
         "Permissions",
         SettingsTab::permissions,
         {"accessibility", "screen recording", "privacy",        "allow",         "system settings", "not allowed",
          "location",      "bluetooth",        "battery levels", "notifications", "automation",      "finder",
          "music",         "spotify",          "keychain",       "login items",   "background",      "launch at login",
          "helper",        "safety net",       "revoke",         "deny"}},
        {"general.transfer",
         "Import & Export",
         "General",
         SettingsTab::general,
         {"export settings", "import settings", "backup", "transfer", "file", "restore"}},
    };
}

// The Dock page: what it does with items, its mode and where it stands.
std::vector<Row> dockPlacementRows() {
    // A title word outranks a keyword: "finder" scores 60 on "Follow Finder's Add to Dock",
    // through the word "finder's", and 20 on the Permissions row, which has it as a keyword.
    return {
        {"dock.followFinder",
         "Follow Finder's Add to Dock",
         "Dock › Behavior",
         SettingsTab::dock,
         {"finder", "add to dock", "sidebar", "services", "add to harbex", "right click folder"}},
        {"dock.keepItemsOnUngroup",
         "Keep Items Pinned on Ungroup",
         "Dock › Behavior",
         SettingsTab::dock,
         {"ungroup", "folder", "unpin", "remove apps", "dissolve folder", "keep apps"}},
        {"dock.hideBackgroundApps",
         "Hide Background Apps",
         "Dock › Behavior",
         SettingsTab::dock,
         {"background", "menu bar apps", "helpers", "no window", "running apps", "hide apps", "agents"}},
        {"dock.mode",
         "Mode",
         "Dock › Layout",
         SettingsTab::dock,
         {"replace macos dock", "alongside", "companion", "widgets only", "hide system dock", "take over"}},
        {"dock.mirror",
         "Mirror macOS Dock",
         "Dock › Layout",
         SettingsTab::dock,
         {"copy apps to macos dock", "sync", "restore previous apps"}},
        {"dock.position",
         "Position on screen",
         "Dock › Position",
         SettingsTab::dock,
         {"left", "bottom", "right", "top", "center", "edge", "placement", "side"}},
        {"dock.beside",
         "Move Beside macOS Dock",
         "Dock › Position",
         SettingsTab::dock,
         {"next to", "companion", "side by side"}},
        {"dock.freePosition",
         "Free Position",
         "Dock › Position",
         SettingsTab::dock,
         {"drag the dock", "anywhere", "float", "move by hand", "grid snap"}},
        {"dock.fineTune",
         "Fine-tune",
         "Dock › Position",
         SettingsTab::dock,
         {"offset", "nudge", "x", "y", "points", "exact position", "shift"}},
        {"dock.keepClear",
         "Keep windows clear of the Dock",
         "Dock › Position",
         SettingsTab::dock,
         {"work area", "zoomed windows", "tiled", "overlap", "accessibility", "resize windows"}},
    };
}

// The Dock page: its style and how it behaves.
std::vector<Row> dockStyleAndBehaviorRows() {
    // Variant spellings stand side by side because one does not contain the other: "color" is not
    // part of "colour". For "Auto Hide Dock" the query "auto hide" scores 80 from the title, while
    // "auto-hide" and "autohide" reach it only through their keywords, for 20.
    return {
        {"dock.appearance",
         "Style",
         "Dock › Appearance",
         SettingsTab::dock,
         {"appearance",   "match system",  "opacity",  "tint",         "color",         "colour",
          "liquid glass", "frosted glass", "frosted",  "blur",         "glass",         "clear",
          "tinted",       "transparent",   "solid",    "accent color", "profile color", "theme",
          "material",     "background",    "specular", "highlights",   "edge",          "swatches"}},
        {"dock.autoHide",
         "Auto Hide Dock",
         "Dock › Behavior",
         SettingsTab::dock,
         {"auto-hide", "autohide", "hidden", "reveal", "slide away"}},
        {"dock.launchAnimation",
         "Opening animation",
         "Dock › Behavior",
         SettingsTab::dock,
         {"bounce", "pulse", "launch", "animation", "opening apps"}},
        {"dock.runningDots",
         "Show indicators for open applications",
         "Dock › Behavior",
         SettingsTab::dock,
         {"running dot", "open apps", "indicator", "dots"}},
        {"dock.dimHidden",
         "Show hidden applications translucent",
         "Dock › Behavior",
         SettingsTab::dock,
         {"hidden apps", "command h", "⌘H", "dim", "translucent", "faded", "showhidden"}},
        {"dock.badges",
         "Show notification badges",
         "Dock › Behavior",
         SettingsTab::dock,
         {"red badge", "unread count", "notifications", "numbers on icons"}},
        {"dock.appCommands",
         "App-Specific Context Menu Actions",
         "Dock › Behavior",
         SettingsTab::dock,
         {"right click", "context menu", "dock menu", "new window", "new tab", "incognito", "profiles", "app commands",
          "open recent"}},
        {"dock.keepOnTop",
         "Keep Dock above other windows",
         "Dock › Behavior",
         SettingsTab::dock,
         {"always on top", "window level", "covered", "behind windows", "in front"}},
    };
}

// The Dock page's size and effects, and the Items page.
std::vector<Row> dockSizeAndItemsRows() {
    // The query "separator" gives 20 to both dock.size and items.add, which keep this order, while
    // the Separator Thickness row of a later group goes ahead of them with 80.
    return {
        {"dock.size",
         "Size",
         "Dock › Dock",
         SettingsTab::dock,
         {"icon size", "bigger", "smaller", "dock size", "scale", "resize", "separator", "drag to resize"}},
        {"dock.hoverEffect",
         "Hover Effect",
         "Dock › Dock",
         SettingsTab::dock,
         {"magnify", "magnification", "highlight", "hovered icon size", "magnified size", "zoom icons"}},
        {"dock.trashShredding",
         "Trash Shredding Effect",
         "Dock › Dock",
         SettingsTab::dock,
         {"shredder", "trash animation", "delete effect"}},
        {"items.order",
         "Items",
         "Items",
         SettingsTab::items,
         {"order", "reorder", "arrange", "rearrange", "dock items", "apps in the dock", "widgets order", "open apps",
          "trash", "remove from dock"}},
        {"items.lock",
         "Lock Layout",
         "Items › Layout",
         SettingsTab::items,
         {"lock", "locked", "unlock", "undo", "redo", "accidental", "prevent changes", "protect layout",
          "freeze dock"}},
        {"items.add",
         "Add to the Dock",
         "Items",
         SettingsTab::items,
         {"add app", "add application", "add folder", "add widget", "add separator", "divider", "gap",
          "space between apps", "separator", "plus", "applications tile"}},
        {"items.remove",
         "Remove from the Dock",
         "Items",
         SettingsTab::items,
         {"remove", "delete", "take out", "minus", "hide applications", "hide profile"}},
    };
}

// The Profiles page, the widgets' card look, the launcher's snapping and Search.
std::vector<Row> profilesCardAndSearchRows() {
    // Titles written with symbols need their words as keywords: "control option" finds "Switch
    // with ⌃⌥1–9" that way, for 20.
    return {
        {"profiles.list",
         "Profiles",
         "Profiles",
         SettingsTab::profiles,
         {"new profile", "duplicate profile", "profile name", "profile color", "profile symbol", "apps in profile",
          "add apps", "work", "personal", "workspace", "profile editor", "edit profile", "preview", "reorder profiles",
          "remove profile"}},
        {"profiles.switching",
         "Switch Profiles from the Menu Bar",
         "Profiles › Switching",
         SettingsTab::profiles,
         {"profile tile", "switcher", "switch profile", "menu bar", "change profile"}},
        {"profiles.hotKeys",
         "Switch with ⌃⌥1–9",
         "Profiles",
         SettingsTab::profiles,
         {"hot keys", "hotkeys", "keyboard shortcut", "shortcuts", "control option", "switch profile"}},
        {"profiles.auto",
         "Automatic Switching",
         "Profiles",
         SettingsTab::profiles,
         {"switch profile automatically", "schedule", "time of day", "work hours", "external display", "monitor",
          "wi-fi", "wifi", "network", "focus", "shortcuts", "automation", "rules", "harbex://profile"}},
        {"widgets.cardLook",
         "Card Look",
         "Widgets",
         SettingsTab::widgets,
         {"widget background", "glass", "frosted", "blur", "transparency", "darkness", "sheen", "grain", "noise",
          "edge", "border", "card style", "widget look"}},
        {"general.rowSnap",
         "Snap to Whole Rows",
         "Tilegrove",
         SettingsTab::tilegrove,
         {"snap", "rows", "scroll", "apps folder", "grid"}},
        {"functions.search",
         "Search",
         "Functions",
         SettingsTab::functions,
         {"search", "find files", "find apps", "search the web", "search engine", "spotlight", "functions", "results",
          "file sizes"}},
    };
}

// The separators, the settings window's place, Search in the menu bar and the launcher's profile rows.
std::vector<Row> windowAndTilegroveProfileRows() {
    // "profiles" scores 80 on both "Profiles in the Icon's Menu" and "Profiles in Tilegrove's
    // Menu", so they come in the order written here, after the Profiles row with its 100.
    return {
        {"dock.separatorThickness",
         "Separator Thickness",
         "Dock › Effects",
         SettingsTab::dock,
         {"separator", "divider", "line", "thick", "thin"}},
        {"general.alwaysOnTop.size",
         "Settings Window Size & Place",
         "General › Windows",
         SettingsTab::general,
         {"settings window", "width", "height", "taller", "wider", "position", "where settings opens", "fine-tune",
          "settings size"}},
        {"functions.searchMenuBar",
         "Show Search in the Menu Bar",
         "Functions",
         SettingsTab::functions,
         {"search menu bar", "magnifying glass", "menu bar search"}},
        {"general.profileDot",
         "Show Profile on the Tilegrove Icon",
         "Tilegrove",
         SettingsTab::tilegrove,
         {"profile dot", "profile colour", "profile color", "indicator", "apps folder icon"}},
        {"general.profileName",
         "Show Profile in Tilegrove",
         "Tilegrove",
         SettingsTab::tilegrove,
         {"profile name", "apps folder", "profile in use"}},
        {"general.tileProfileMenu",
         "Profiles in the Icon's Menu",
         "Tilegrove",
         SettingsTab::tilegrove,
         {"switch profile", "edit profile", "apps folder menu", "right click", "profile menu"}},
        {"general.popupProfileMenu",
         "Profiles in Tilegrove's Menu",
         "Tilegrove",
         SettingsTab::tilegrove,
         {"switch profile", "edit profile", "apps folder", "profile menu"}},
        {"tilegrove.dynamicSpacing",
         "Dynamic Spacing",
         "Tilegrove › Grid",
         SettingsTab::tilegrove,
         {"spacing", "gap", "tilegrove", "apps folder", "grid"}},
        {"tilegrove.suggestions",
         "Suggested Apps",
         "Tilegrove",
         SettingsTab::tilegrove,
         {"recent apps", "frequent apps", "most used", "recently used", "top row", "suggestions", "history"}},
    };
}

// The Widgets, Menu Bar and About pages.
std::vector<Row> widgetsMenuBarAndAboutRows() {
    // The id widgets.aiAdvanced has the same text as WidgetsPage::aiAdvancedAnchor, the target
    // that WidgetsPage::followDeepLink() answers by opening the group. They are separate literals,
    // so change both together.
    return {
        {"widgets.addMode",
         "Add Widgets From",
         "Widgets › Adding Widgets",
         SettingsTab::widgets,
         {"widget gallery", "gallery", "add widget", "widget picker", "browse widgets", "menu"}},
        {"widgets.list",
         "Widgets",
         "Widgets",
         SettingsTab::widgets,
         {"add widget",    "remove widget", "widget size", "small",       "medium",         "large",
          "widget style",  "speed test",    "network",     "wifi",        "share as image", "share image",
          "visualization", "gauges",        "bars",        "providers",   "claude",         "codex",
          "antigravity",   "ai usage",      "limits",      "temperature", "battery",        "airpods",
          "weather",       "calendar",      "clock",       "media",       "now playing",    "notes",
          "currency",      "cpu",           "memory",      "disk",        "popup"},
         &widgetKinds},
        {"widgets.aiAdvanced",
         "AI Usage › Advanced",
         "Widgets › AI Usage",
         SettingsTab::widgets,
         {"diagnostics", "set up", "repair", "status line", "claude code", "prices", "price table", "data folder",
          "command-line tool", "log", "keychain", "estimated costs"}},
        {"menuBar.items",
         "Menu Bar Items",
         "Menu Bar",
         SettingsTab::menuBar,
         {"menu bar", "status bar", "next to the clock", "show in menu bar", "cpu in menu bar", "battery in menu bar",
          "weather in menu bar", "ai usage in menu bar", "order"},
         &widgetKinds},
        {"about.version",
         "Version and Build",
         "About",
         SettingsTab::about,
         {"version", "build number", "what version", "release"}},
        {"about.updates",
         "Updates",
         "About",
         SettingsTab::about,
         {"check for update", "automatic updates", "beta versions", "changelog", "what's new", "software update"}},
        {"about.feedback",
         "Feedback & Tickets",
         "About",
         SettingsTab::about,
         {"send feedback", "bug report", "tickets", "replies", "contact", "support"}},
        {"about.maintenance",
         "Run Setup Assistant, Reset, Uninstall",
         "About",
         SettingsTab::about,
         {"setup assistant", "reset", "start over", "uninstall", "remove harbex", "defaults"}},
    };
}

// In this order: where scores tie, the earlier row comes first.
std::vector<SettingsSearchEntry> build() {
    const std::vector<std::vector<Row>> pages{generalAndTilegroveRows(),   dockPlacementRows(),
                                              dockStyleAndBehaviorRows(),  dockSizeAndItemsRows(),
                                              profilesCardAndSearchRows(), windowAndTilegroveProfileRows(),
                                              widgetsMenuBarAndAboutRows()};
    std::vector<SettingsSearchEntry> list;
    for (const auto& rows : pages)
        for (const Row& row : rows) {
            SettingsSearchEntry entry{row.id, row.title, row.place, row.tab, row.keywords};
            // A word in both lists, such as "weather" and "Weather" for widgets.list, changes no
            // score, since score() asks whether a term occurs and not how often.
            if (row.more)
                entry.keywords.insert(entry.keywords.end(), row.more->begin(), row.more->end());
            list.push_back(std::move(entry));
        }
    return list;
}

} // namespace

// Returns the first tier that fits, from strongest to weakest: whole title, start of the title,
// start of a title word, anywhere in the title, then the terms spread over title, place and
// keywords. For "search" the row "Search" gets 100, "Search This Computer" 80 and "Show Search in
// the Menu Bar" 60. The tests must stay in this order, since a title equal to the query would also
// pass the next ones.
int SettingsSearchEntry::score(std::string_view query) const {
    const std::string q = trimmed(lowercased(query));
    // Without this check an empty query would count as the start of each title and score 80
    // everywhere.
    if (q.empty())
        return 0;
    const std::string t = lowercased(title);
    if (t == q)
        return 100;
    if (t.starts_with(q))
        return 80;
    // The start of the title has been tested already, so in effect this looks at the later words.
    // The pieces hold no spaces, so a query of two words cannot score here: on "Show Search in the
    // Menu Bar", "menu" gets 60 but "menu bar" falls to 40.
    for (const std::string& word : pieces(t))
        if (word.starts_with(q))
            return 60;
    // Also catches text inside a word: "specific" does not start a piece of "App-Specific Context
    // Menu Actions" but occurs in it.
    if (t.find(q) != std::string::npos)
        return 40;
    // The parts are joined with spaces and a term has none, so no term can match across the end of
    // one keyword and the start of the next.
    std::string haystack = t + " " + lowercased(place);
    for (const std::string& keyword : keywords)
        haystack += " " + lowercased(keyword);
    // Each term must occur somewhere, in any order and even in different fields: "battery
    // permissions" finds the Permissions row by a keyword and the title. One missing term rejects
    // the row, so "battery dock" does not find it.
    for (const std::string& term : pieces(q))
        if (haystack.find(term) == std::string::npos)
            return 0;
    return 20;
}

namespace SettingsIndex {

const std::vector<SettingsSearchEntry>& entries() {
    // Built on the first call and never changed. matches() and entry() rely on that, since they
    // work with pointers to the elements.
    static const std::vector<SettingsSearchEntry> list = build();
    return list;
}

// Tells whether the query holds anything but spaces and tabs, not whether something matches: "zzz"
// is a search with no results.
bool isSearching(std::string_view query) { return query.find_first_not_of(" \t") != std::string_view::npos; }

std::vector<SettingsSearchEntry> matches(std::string_view query) {
    std::vector<std::pair<int, const SettingsSearchEntry*>> scored;
    // A blank query scores 0 on each entry, so the result is empty and goToFirstMatch() goes
    // nowhere.
    for (const SettingsSearchEntry& entry : entries())
        if (const int score = entry.score(query); score != 0)
            scored.emplace_back(score, &entry);
    // The sort must be stable: there are just five scores above 0, so ties are common, and
    // std::sort could shuffle the tied rows.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<SettingsSearchEntry> result;
    for (std::size_t i = 0; i < scored.size() && i < resultLimit; ++i)
        result.push_back(*scored[i].second);
    return result;
}

// Exact lookup by id, case included; null for an unknown id. The pointer goes into the static
// list, so the caller must not free it.
const SettingsSearchEntry* entry(std::string_view id) {
    for (const SettingsSearchEntry& candidate : entries())
        if (candidate.id == id)
            return &candidate;
    return nullptr;
}

} // namespace SettingsIndex

} // namespace harbex
