#pragma once

#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class DockModel;
class Workspace;

// The drag types a dock target registers for.
namespace DockDragTypes {
inline constexpr const char* fileURL = "public.file-url";
inline constexpr const char* plainText = "public.plain-text";
// The launcher's folders, dragged out of the launcher onto the dock.
inline constexpr const char* launcherFolder = "local.harbex.apps-folder-folder";
} // namespace DockDragTypes

// Helpers that the dock's drop delegates share. Main thread unless said otherwise.
namespace DockDrops {

// One dragged file's URL, loaded on whatever thread the loader likes: it calls
// back once with the path, or none when the load failed.
using FileURLLoad = std::function<void(std::function<void(std::optional<std::string>)> done)>;

// Loads every URL and hands the ones that arrived to `completion` once, on the
// main queue, in the order the loads were given (the order they were dragged),
// however their loads interleave. Failed loads are left out; with no loads the
// completion still runs, with an empty list.
void loadFileURLs(std::vector<FileURLLoad> loads, std::function<void(std::vector<std::string>)> completion);

// The loads of a drag's file items (none unless it carries file URLs): each a
// local path, made absolute and standardized; a relative or empty one fails.
std::vector<FileURLLoad> fileLoads(const ui::DragPayload& payload);

// Ends a dock drag that nothing took: the folder hover is disarmed after the
// current event, the dragged tile shows again at once, and the ghost goes.
void showDraggedItem(DockModel& model, const std::function<void()>& endGhost);

// Opens `files` with the app at `appPath`, which comes forward. The names go to
// the app as separate arguments; nothing is ever handed to a shell.
void openFiles(Workspace& workspace, const std::string& appPath, const std::vector<std::string>& files);

} // namespace DockDrops

} // namespace harbex
