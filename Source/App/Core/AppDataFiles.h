#pragma once

#include "Foundation/Expected.h"

#include <string>
#include <vector>

namespace harbex {

// The application's own files outside its data folder and its settings
// domain, as uninstall and a clean install remove them. `identifier` must be
// a usable one (AppIdentity::bundleIdentifier()), so every path stays inside
// the folder it names.
namespace AppDataFiles {

// In this order: "Library/Caches/<id>", "Library/HTTPStorages/<id>",
// "Library/HTTPStorages/<id>.binarycookies",
// "Library/Saved Application State/<id>.savedState", "Library/WebKit/<id>".
std::vector<std::string> cachesAndStates(const std::string& home, const std::string& identifier);
// The AI-usage folder and the usage database with its journal files, in the
// application's data folder.
std::vector<std::string> aiUsageHistory(const std::string& home);

// Removes a file or folder tree; one that is not there is skipped the same way.
Status removeIfPresent(const std::string& path);

// Every stored setting of the domain goes (registered defaults stay in memory).
// The application's own domain is emptied through the instance it runs on,
// so that nothing it holds writes the old values back.
void removePersistentDomain(const std::string& identifier);

} // namespace AppDataFiles

} // namespace harbex
