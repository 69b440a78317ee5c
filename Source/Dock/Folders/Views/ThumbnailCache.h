#pragma once

#include "Foundation/Published.h"
#include "Platform/Workspace.h"
#include "UI/View.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace harbex {

// Makes pictures of files' contents. Whoever renders thumbnails of a kind of
// file implements it; the browser only asks.
class FileThumbnailSource {
public:
    using Done = std::function<void(std::shared_ptr<const ui::EncodedImage>)>;
    virtual ~FileThumbnailSource() = default;
    // A picture of the file fitting a square of `side` points, or none when the
    // file has no picture of its own. `done` runs on the main thread, now or later.
    virtual void thumbnail(const std::string& path, double side, Done done) = 0;
};

// No file has a picture of its content: each shows the icon of its type.
class TypeIconThumbnails final : public FileThumbnailSource {
public:
    void thumbnail(const std::string&, double, Done done) override { done(nullptr); }
};

// The icons and thumbnails already made, for the whole run. A full store is
// emptied whole before it takes the next entry. Main thread only.
class ThumbnailCache {
public:
    static constexpr std::size_t iconLimit = 2000;
    static constexpr std::size_t thumbnailLimit = 600;
    static constexpr double smallestThumbnail = 30; // points; pictures this small show the icon alone

    static ThumbnailCache& shared();

    void setSource(std::shared_ptr<FileThumbnailSource> source) { source_ = std::move(source); }
    void setIconSource(std::function<FileIcon(const std::string&)> icons) { iconSource = std::move(icons); }

    // The icon of the file's type (or an app's own), from the store or made now.
    FileIcon icon(const std::string& path);
    // The thumbnail made for the file as it is now, if any.
    std::shared_ptr<const ui::EncodedImage> thumbnail(const std::string& path) const;
    // Asks for a thumbnail unless the picture is small, one is stored or one is
    // on its way. What arrives after `cancel` is dropped.
    void request(const std::string& path, double side);
    void cancel(const std::string& path) { pending.erase(path); }

    // The key of a thumbnail: the path and the file's modification time, so a
    // file saved again gets a new one.
    static std::string thumbnailKey(const std::string& path);

    std::size_t iconCount() const { return icons.size(); }
    std::size_t thumbnailCount() const { return thumbnails.size(); }
    void empty();

    // Counts thumbnails stored, so pictures waiting for one draw again.
    Published<int> arrivals{0};

private:
    ThumbnailCache();
    void store(const std::string& key, std::shared_ptr<const ui::EncodedImage> image);

    std::shared_ptr<FileThumbnailSource> source_;
    std::function<FileIcon(const std::string&)> iconSource;
    std::map<std::string, FileIcon> icons;
    std::map<std::string, std::shared_ptr<const ui::EncodedImage>> thumbnails;
    std::set<std::string> pending;
};

// The type symbol of a file that is not an app: a picture, a film, music,
// text, an archive, a folder or a plain document.
std::string fileTypeSymbol(const std::string& path, bool isFolder);

// A file's picture: its thumbnail once there is one, its icon until then.
ui::View FolderThumbnailView(const std::string& path, double side, ThumbnailCache& cache = ThumbnailCache::shared());

} // namespace harbex
