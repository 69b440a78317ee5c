/*
 * Hands views a file's type symbol at once and its picture when one exists, asking a maker for the
 * picture in the background. A request runs from `thumbnail` or `image` to the maker, returns
 * through the main queue to `received`, and from there goes out by `changed` and the per-key
 * signals. `requested` and `order` hold the same keys, while `images` holds just those whose
 * picture has arrived. All of this state is touched on the main thread alone.
 */
#include "Widgets/Thumbnails/FileThumbnails.h"

#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace harbex {
namespace {

std::unique_ptr<FileThumbnails>& sharedSlot() {
    static std::unique_ptr<FileThumbnails> slot;
    return slot;
}

// Nothing to draw until a maker is handed in: every file shows its type.
struct NoMaker final : ThumbnailMaker {
    void make(const std::string&, int, std::function<void(std::shared_ptr<const ui::EncodedImage>)>) override {}
};

} // namespace

FileThumbnails::FileThumbnails(std::shared_ptr<ThumbnailMaker> maker, std::size_t limit)
    : maker(std::move(maker)), limit(limit) {}

FileThumbnails& FileThumbnails::shared() {
    auto& slot = sharedSlot();
    if (!slot)
        slot = std::make_unique<FileThumbnails>(std::make_shared<NoMaker>());
    return *slot;
}

// Replacing the slot destroys the previous cache, so references taken earlier from `shared()` end
// here.
void FileThumbnails::setShared(std::unique_ptr<FileThumbnails> thumbnails) { sharedSlot() = std::move(thumbnails); }

std::string FileThumbnails::key(const std::string& path) {
    auto info = FileSystem::fileInfo(path);
    // Fractions are cut off: a time of 1000.9 gives "|1000", so two saves within one second share
    // a key.
    const long long seconds = info ? static_cast<long long>(std::trunc(info->modificationDate.secondsSince1970)) : 0;
    return path + "|" + std::to_string(seconds);
}

std::string FileThumbnails::typeSymbol(const std::string& path) {
    // Tested before the extension, so a directory gets "folder" whatever its suffix.
    if (FileSystem::isDirectory(path))
        return "folder";
    std::string extension = FileSystem::pathExtension(path);
    // The table's keys are lower case, so "JPG" must become "jpg"; `unsigned char` keeps bytes
    // above 127 valid for `tolower`.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::map<std::string, std::string> byExtension{
        {"png", "photo"},       {"jpg", "photo"},      {"jpeg", "photo"},     {"gif", "photo"},
        {"heic", "photo"},      {"webp", "photo"},     {"bmp", "photo"},      {"tiff", "photo"},
        {"svg", "photo"},       {"mov", "film"},       {"mp4", "film"},       {"m4v", "film"},
        {"mkv", "film"},        {"mp3", "music.note"}, {"m4a", "music.note"}, {"wav", "music.note"},
        {"flac", "music.note"}, {"txt", "doc.text"},   {"md", "doc.text"},    {"rtf", "doc.text"},
        {"pdf", "doc.text"},    {"zip", "archivebox"}, {"gz", "archivebox"},  {"tar", "archivebox"},
        {"app", "app.badge"},
    };
    auto found = byExtension.find(extension);
    return found == byExtension.end() ? "doc" : found->second;
}

FileThumbnail FileThumbnails::image(const std::string& path, double side) {
    assertMainThread();
    const std::string k = key(path);
    if (auto found = images.find(k); found != images.end())
        return {found->second, typeSymbol(path)};
    // A key stays in `requested` even when the maker gives nothing, so a failed file is not
    // retried until it is forgotten or its modification time changes. `side` is not in the key:
    // the first caller's size decides the picture.
    if (!requested.count(k)) {
        if (order.size() >= limit) {
            const std::string oldest = order.front();
            order.pop_front();
            requested.erase(oldest);
            // Listeners hear of a forgotten key only if it had a picture, since otherwise nothing
            // they draw changes.
            if (images.erase(oldest))
                changed.emit(oldest);
            tellWaiting(oldest);
        }
        requested.insert(k);
        order.push_back(k);
        std::weak_ptr<bool> weak = alive;
        // A side of 20.3 gives 81.2, rounded up to 82 pixels.
        maker->make(path, static_cast<int>(std::ceil(2 * side * 2)),
                    [this, weak, k](std::shared_ptr<const ui::EncodedImage> picture) {
                        if (!picture)
                            return; // a file that cannot be pictured keeps its icon
                        // The answer may come on another thread and after the cache is gone, so
                        // `this` is used only on the main queue, once `alive` is known to exist.
                        MainQueue::shared().post([this, weak, k, picture = std::move(picture)]() mutable {
                            if (weak.lock())
                                received(k, std::move(picture));
                        });
                    });
    }
    return {nullptr, typeSymbol(path)};
}

void FileThumbnails::received(const std::string& k, std::shared_ptr<const ui::EncodedImage> picture) {
    if (!requested.count(k))
        return; // forgotten meanwhile: the late picture is dropped
    // Stored before anyone is told, because the waiting callbacks look the picture up in `images`.
    images[k] = std::move(picture);
    changed.emit(k);
    tellWaiting(k);
}

void FileThumbnails::tellWaiting(const std::string& k) {
    if (const auto found = waiting.find(k); found != waiting.end())
        found->second.emit();
    // Looked up again: a view told may have asked for another file, and so forgotten this one.
    if (const auto found = waiting.find(k); found != waiting.end() && !found->second.hasConnections())
        waiting.erase(found);
}

Subscription FileThumbnails::thumbnail(const std::string& path, double side,
                                       std::function<void(const FileThumbnail&)> callback) {
    const FileThumbnail now = image(path, side);
    callback(now);
    if (now.image)
        return {};
    const std::string k = key(path);
    // Keys nobody waits for any more (their views went before a picture came) are dropped here.
    std::erase_if(waiting, [](const auto& entry) { return !entry.second.hasConnections(); });
    // The signal also fires when the key is forgotten; the lookup then finds nothing and the
    // callback is skipped.
    return waiting[k].connect([this, k, path, callback] {
        auto found = images.find(k);
        if (found != images.end())
            callback({found->second, typeSymbol(path)});
    });
}

} // namespace harbex
