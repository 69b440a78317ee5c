#pragma once

#include "Platform/DesktopApps.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// Which desktop application opens a file or URL: the file's type from the
// shared MIME database's name patterns, the user's and the system's choices
// in "mimeapps.list", and the types that desktop entries declare.
namespace DesktopFiles {

// "inode/directory" for a folder, the type its name says by the MIME
// database's patterns, else "text/plain" for text and
// "application/octet-stream" for anything else. A URL with a scheme other
// than "file" is "x-scheme-handler/<scheme>".
std::string mimeType(const std::string& pathOrURL);
// The same from a name alone, with `dataFolders` holding "mime/globs2"; none
// when no pattern matches.
std::optional<std::string> typeForName(const std::string& name, const std::vector<std::string>& dataFolders);

// The "mimeapps.list" files that apply, most important first ($XDG_CONFIG_HOME,
// $XDG_CONFIG_DIRS, then the data folders' "applications"; each desktop's own
// "<desktop>-mimeapps.list" before the plain one).
std::vector<std::string> mimeappsLists();

// The apps that open the type, the default first: the first installed app of
// a "Default Applications" entry, then "Added Associations", then every entry
// that declares the type; "Removed Associations" left out. A "text/…" type
// without apps of its own takes those of "text/plain".
std::vector<const DesktopApp*> appsForType(const DesktopApps& apps, const std::string& mimeType,
                                           const std::vector<std::string>& lists);
std::vector<const DesktopApp*> appsForType(const DesktopApps& apps, const std::string& mimeType);
// Only those the lists name (a default or an added association), in that order.
std::vector<const DesktopApp*> chosenAppsForType(const DesktopApps& apps, const std::string& mimeType);

// The default app's desktop entry path for a file or URL; none when no app opens it.
std::optional<std::string> defaultApp(const std::string& pathOrURL);
// Desktop entry paths of every app that opens it, the default first.
std::vector<std::string> appsOpening(const std::string& pathOrURL);

} // namespace DesktopFiles

} // namespace harbex
