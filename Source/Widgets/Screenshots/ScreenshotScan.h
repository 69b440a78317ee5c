#pragma once

#include "Foundation/Date.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// One look at the screenshots folder, away from the main thread: the newest
// pictures and movies, screen captures only when asked. Touches no store.
namespace ScreenshotScan {

inline constexpr std::size_t limit = 24;
// The extended attribute that stands for the system's "is a screen capture" mark.
inline constexpr const char* captureAttribute = "user.com.apple.metadata:kMDItemIsScreenCapture";

struct Result {
    std::vector<std::string> items; // newest first
    bool accessDenied = false;
};

struct Entry {
    std::string path;
    std::optional<Date> created;
};

// The file's birth time; none when the file system does not keep it.
std::optional<Date> creationDate(const std::string& path);
// Whether a listing error is the system refusing to let us read the folder.
bool isAccessDenied(int errorNumber);

// Regular, visible pictures and movies of the folder in listing order, with
// their creation dates.
std::vector<Entry> mediaEntries(const std::string& folder, int& errorNumber);

// Newest first; equal dates keep the listing order and missing dates go last.
void sortNewestFirst(std::vector<Entry>& entries);

// The file carries the screen-capture mark, set to true.
bool isMarkedAsCapture(const std::string& path);
// The name starts with one of the prefixes, ignoring case.
bool hasCaptureName(const std::string& path, const std::vector<std::string>& prefixes);

Result scan(const std::string& folder, bool onlyScreenshots, const std::vector<std::string>& prefixes);

} // namespace ScreenshotScan

} // namespace harbex
