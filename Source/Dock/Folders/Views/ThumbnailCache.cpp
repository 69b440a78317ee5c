/*
 * Supplies pictures of files from two stores in memory, icons by path and thumbnails by path and
 * modification time. FolderThumbnailView draws a stored thumbnail or else the icon, and the icon's
 * appearance starts a request. The source's answer is stored and raises arrivals, which redraws
 * the views that read it. The pending set ties these steps together, since an answer whose path
 * has left it is dropped.
 */
#include "Dock/Folders/Views/ThumbnailCache.h"

#include "Foundation/FileSystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sys/stat.h>

namespace harbex {

namespace {

// The dot must stand at least two places after the last slash, so a hidden file has no extension:
// in "/a/.rc" the slash is at 2 and the dot at 3, which is below 4. A dot in a folder's name fails
// the same test. Only the last extension counts, so "/a/b.tar.GZ" gives "gz".
std::string lowerExtension(const std::string& path) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash + 2))
        return {};
    std::string extension = path.substr(dot + 1);
    // Taking unsigned char matters, because std::tolower is undefined for negative values, which
    // bytes of non-ASCII names can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool oneOf(const std::string& value, std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* item) { return value == item; });
}

ui::View iconView(const FileIcon& icon, double side) {
    using namespace ui;
    if (icon.image) {
        auto data = std::make_shared<EncodedImage>(EncodedImage{icon.image->bytes});
        return Image(data).resizable().frame(side, side);
    }
    // The symbol is drawn smaller than its frame: a side of 32 gives 19.84, rounded to 20.
    return Symbol(icon.symbol)
        .symbolSize(std::round(side * 0.62), Weight::light)
        .foregroundStyle(icon.symbol == "folder" ? Paint(Color(0.35, 0.62, 0.95)) : Paint(Style::secondary))
        .frame(side, side);
}

} // namespace

ThumbnailCache& ThumbnailCache::shared() {
    static ThumbnailCache cache;
    return cache;
}

ThumbnailCache::ThumbnailCache() : source_(std::make_shared<TypeIconThumbnails>()) {
    iconSource = [](const std::string& path) {
        FileIcon icon = Workspace::shared().icon(path);
        // The workspace knows apps, folders and disks; other files get the symbol of their type.
        if (!icon.image && icon.symbol == "doc")
            icon.symbol = fileTypeSymbol(path, false);
        return icon;
    };
}

std::string fileTypeSymbol(const std::string& path, bool isFolder) {
    if (isFolder)
        return "folder";
    const std::string e = lowerExtension(path);
    if (oneOf(e, {"png", "jpg", "jpeg", "gif", "heic", "tif", "tiff", "bmp", "webp", "svg"}))
        return "photo";
    if (oneOf(e, {"mov", "mp4", "m4v", "avi", "mkv", "webm"}))
        return "film";
    if (oneOf(e, {"mp3", "m4a", "aac", "wav", "flac", "aiff", "ogg"}))
        return "music.note";
    if (oneOf(e, {"txt", "md", "rtf", "csv", "json", "xml", "log", "pdf", "doc", "docx", "pages"}))
        return "doc.text";
    if (oneOf(e, {"zip", "gz", "tgz", "bz2", "xz", "tar", "dmg", "7z", "rar"}))
        return "archivebox";
    return "doc";
}

FileIcon ThumbnailCache::icon(const std::string& path) {
    if (auto found = icons.find(path); found != icons.end())
        return found->second;
    // Icons are keyed by path alone, so one stays until the store is emptied, even if the file
    // changes.
    if (icons.size() > iconLimit)
        icons.clear();
    FileIcon made = iconSource ? iconSource(path) : FileIcon{std::nullopt, fileTypeSymbol(path, false)};
    icons.emplace(path, made);
    return made;
}

std::string ThumbnailCache::thumbnailKey(const std::string& path) {
    struct stat attributes {};
    long long seconds = 0;
    // A file that cannot be read by stat gets time 0, so its key is the path followed by "|0".
    if (::stat(path.c_str(), &attributes) == 0)
        seconds = static_cast<long long>(attributes.st_mtim.tv_sec);
    return path + "|" + std::to_string(seconds);
}

std::shared_ptr<const ui::EncodedImage> ThumbnailCache::thumbnail(const std::string& path) const {
    if (auto found = thumbnails.find(thumbnailKey(path)); found != thumbnails.end())
        return found->second;
    return nullptr;
}

void ThumbnailCache::request(const std::string& path, double side) {
    if (side <= smallestThumbnail || !source_ || pending.count(path) || thumbnail(path))
        return;
    // The path goes in before the source is asked, because a source may answer within the call, as
    // TypeIconThumbnails does, and the answer must find it there.
    pending.insert(path);
    // The key is fixed before rendering starts. If the file is saved meanwhile, the picture is
    // stored under the old time and lookups for the new one do not find it.
    const std::string key = thumbnailKey(path);
    source_->thumbnail(path, side, [this, path, key](std::shared_ptr<const ui::EncodedImage> image) {
        const bool wanted = pending.erase(path) > 0;
        if (!wanted || !image)
            return;
        store(key, std::move(image));
    });
}

void ThumbnailCache::store(const std::string& key, std::shared_ptr<const ui::EncodedImage> image) {
    if (thumbnails.size() > thumbnailLimit)
        thumbnails.clear();
    thumbnails[key] = std::move(image);
    // Raised only after the picture is stored, so that a redraw finds it.
    arrivals = arrivals.get() + 1;
}

void ThumbnailCache::empty() {
    icons.clear();
    thumbnails.clear();
    // Forgetting the pending paths also drops answers still on their way, so they cannot refill
    // the emptied store.
    pending.clear();
}

ui::View FolderThumbnailView(const std::string& path, double side, ThumbnailCache& cache) {
    using namespace ui;
    (void)cache.arrivals.get(); // a thumbnail that arrives draws the picture again
    if (auto image = cache.thumbnail(path))
        return Image(image).resizable().frame(side, side);
    View icon = iconView(cache.icon(path), side);
    if (side <= ThumbnailCache::smallestThumbnail)
        return icon;
    // The actions hold a plain pointer, so the cache must outlive the view.
    ThumbnailCache* c = &cache;
    return icon.onAppear([c, path, side] { c->request(path, side); }).onDisappear([c, path] { c->cancel(path); });
}

} // namespace harbex
