#pragma once

#include "Foundation/Signal.h"
#include "Foundation/Subscription.h"
#include "UI/View.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace harbex {

// Makes a picture of a file's content at a size, off the main thread; answers
// on any thread with the encoded picture, or nothing when it cannot.
class ThumbnailMaker {
public:
    virtual ~ThumbnailMaker() = default;
    virtual void make(const std::string& path, int pixelSide,
                      std::function<void(std::shared_ptr<const ui::EncodedImage>)> done) = 0;
};

// What to draw for a file right now: its thumbnail once made, else the symbol
// of its type.
struct FileThumbnail {
    std::shared_ptr<const ui::EncodedImage> image;
    std::string typeSymbol;
};

// A small shared cache of file thumbnails. Each file version (path and whole
// seconds of its modification time) is asked for once; at most 120 are kept, the
// oldest forgotten first, and a late answer for a forgotten key is dropped.
// Main thread only; the maker's answers are taken back on the main queue.
class FileThumbnails {
public:
    static constexpr std::size_t defaultLimit = 120;

    explicit FileThumbnails(std::shared_ptr<ThumbnailMaker> maker, std::size_t limit = defaultLimit);
    static FileThumbnails& shared();
    // The application hands in the Qt maker (FileThumbnailMaker) at start-up.
    static void setShared(std::unique_ptr<FileThumbnails> thumbnails);

    // "<path>|<modification seconds>", or "<path>|0" when the time cannot be read.
    static std::string key(const std::string& path);
    // The symbol standing for a file of this kind until its picture arrives.
    static std::string typeSymbol(const std::string& path);

    // Answers at once; asks for the thumbnail (twice `side`, at scale 2) the first time.
    FileThumbnail image(const std::string& path, double side);
    // Calls `callback` at once with what is known and again when the thumbnail
    // arrives, until the subscription ends.
    [[nodiscard]] Subscription thumbnail(const std::string& path, double side,
                                         std::function<void(const FileThumbnail&)> callback);

    // The key whose picture arrived or was forgotten.
    Signal<std::string> changed;

    bool isRequested(const std::string& key) const { return requested.count(key) != 0; }
    std::size_t count() const { return order.size(); }

private:
    void received(const std::string& key, std::shared_ptr<const ui::EncodedImage> image);
    // Tells the views waiting for `key`, and forgets the key's waiters once none is left.
    void tellWaiting(const std::string& key);

    std::shared_ptr<ThumbnailMaker> maker;
    std::size_t limit;
    std::map<std::string, std::shared_ptr<const ui::EncodedImage>> images;
    std::set<std::string> requested;
    std::deque<std::string> order;
    // The views waiting for a picture, each key its own signal: an arrival reaches only its own.
    std::map<std::string, Signal<>> waiting;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
