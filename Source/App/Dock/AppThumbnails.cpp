#include "App/Dock/AppThumbnails.h"

#include "Foundation/MainQueue.h"

namespace harbex {

void SharedFileThumbnailSource::thumbnail(const std::string& path, double side, Done done) {
    const struct FileThumbnail now = thumbnails.image(path, side);
    if (now.image) {
        done(now.image);
        return;
    }
    // The first answer (at once, without a picture) is skipped; the picture's
    // arrival answers and ends the wait.
    auto slot = pending.emplace(pending.end());
    auto answered = std::make_shared<bool>(false);
    *slot = thumbnails.thumbnail(path, side, [this, slot, answered, done](const struct FileThumbnail& thumbnail) {
        if (!thumbnail.image || *answered)
            return;
        *answered = true;
        done(thumbnail.image);
        // Ends this subscription after its own call has returned.
        MainQueue::shared().post([this, slot, alive = std::weak_ptr<bool>(alive)] {
            if (alive.lock())
                pending.erase(slot);
        });
    });
}

namespace AppThumbnails {

void install() {
    FileThumbnails::setShared(std::make_unique<FileThumbnails>(std::make_shared<FileThumbnailMaker>()));
    ThumbnailCache::shared().setSource(std::make_shared<SharedFileThumbnailSource>(FileThumbnails::shared()));
}

} // namespace AppThumbnails

} // namespace harbex
