/*
 * Lists the pictures and movies directly inside one folder and returns the newest paths, at most
 * 24. scan drives the rest: mediaEntries reads the directory, sortNewestFirst orders what it
 * found, and the capture mark or a name prefix decides what stays when only screenshots are
 * wanted. A folder that cannot be opened gives an empty result, flagged as denied only when the
 * system refused access.
 */
#include "Widgets/Screenshots/ScreenshotScan.h"

#include "Foundation/UnicodeText.h"
#include "Platform/UniformTypes.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace harbex::ScreenshotScan {

namespace {

bool conformsToMedia(const std::string& name) {
    auto dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    auto tree = UniformTypes::typeTree(std::string_view(name).substr(dot + 1));
    return std::any_of(tree.begin(), tree.end(),
                       [](const std::string& type) { return type == "public.image" || type == "public.movie"; });
}

} // namespace

std::optional<Date> creationDate(const std::string& path) {
    struct statx info {};
    // statx can succeed on a file system that keeps no birth time, so the returned mask is checked
    // too.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &info) != 0 || !(info.stx_mask & STATX_BTIME))
        return std::nullopt;
    return Date(double(info.stx_btime.tv_sec) + double(info.stx_btime.tv_nsec) / 1e9);
}

bool isAccessDenied(int errorNumber) { return errorNumber == EACCES || errorNumber == EPERM; }

std::vector<Entry> mediaEntries(const std::string& folder, int& errorNumber) {
    errorNumber = 0;
    std::vector<Entry> entries;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) {
        errorNumber = errno;
        return entries;
    }
    while (auto* entry = ::readdir(directory)) {
        std::string name = entry->d_name;
        if (name.empty() || name.front() == '.')
            continue;
        auto path = folder + (folder.ends_with('/') ? "" : "/") + name;
        // lstat does not follow links, so a symbolic link to a picture is not a regular file and
        // is left out.
        struct stat info {};
        // An entry whose properties cannot be read is skipped; the scan goes on.
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !conformsToMedia(name))
            continue;
        entries.push_back({path, creationDate(path)});
    }
    ::closedir(directory);
    return entries;
}

void sortNewestFirst(std::vector<Entry>& entries) {
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Two missing dates compare as equal, which keeps the ordering strict as stable_sort
        // requires.
        if (!b.created)
            return a.created.has_value();
        return a.created && *a.created > *b.created;
    });
}

bool isMarkedAsCapture(const std::string& path) {
    char value[16] = {};
    // One byte is held back, so a value longer than 15 bytes fails to read and counts as unmarked.
    auto length = ::getxattr(path.c_str(), captureAttribute, value, sizeof value - 1);
    if (length <= 0)
        return false;
    std::string text(value, static_cast<std::size_t>(length));
    return text == "1" || text == "true" || text == "YES";
}

bool hasCaptureName(const std::string& path, const std::vector<std::string>& prefixes) {
    auto name = UnicodeText::foldedCase(path.substr(path.find_last_of('/') + 1));
    return std::any_of(prefixes.begin(), prefixes.end(), [&](const std::string& prefix) {
        auto folded = UnicodeText::foldedCase(prefix);
        // An empty prefix would match every name, so it is passed over.
        return !folded.empty() && name.rfind(folded, 0) == 0;
    });
}

Result scan(const std::string& folder, bool onlyScreenshots, const std::vector<std::string>& prefixes) {
    Result result;
    int error = 0;
    auto entries = mediaEntries(folder, error);
    if (error) {
        result.accessDenied = isAccessDenied(error);
        return result;
    }
    sortNewestFirst(entries);
    for (const auto& entry : entries) {
        // The limit counts accepted files: with 30 ordinary pictures ahead of them, older captures
        // are still reached.
        if (result.items.size() == limit)
            break;
        if (!onlyScreenshots || isMarkedAsCapture(entry.path) || hasCaptureName(entry.path, prefixes))
            result.items.push_back(entry.path);
    }
    return result;
}

} // namespace harbex::ScreenshotScan
