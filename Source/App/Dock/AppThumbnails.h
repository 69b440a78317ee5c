#pragma once

#include "Dock/Folders/Views/ThumbnailCache.h"
#include "Foundation/Subscription.h"
#include "Widgets/Thumbnails/FileThumbnails.h"
#include "Widgets/Thumbnails/Views/FileThumbnailMaker.h"

#include <list>
#include <memory>

namespace harbex {

// The folder browser's file pictures from the widgets' shared thumbnail cache:
// each request answers once, with the picture when it is known or arrives, or
// with none when the cache has the file's type symbol only and nothing comes.
class SharedFileThumbnailSource final : public FileThumbnailSource {
public:
    explicit SharedFileThumbnailSource(FileThumbnails& thumbnails) : thumbnails(thumbnails) {}
    void thumbnail(const std::string& path, double side, Done done) override;
    std::size_t pendingCount() const { return pending.size(); }

private:
    FileThumbnails& thumbnails;
    std::list<Subscription> pending;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

namespace AppThumbnails {
// The Qt picture maker behind the shared file thumbnails, and the folder
// popups' pictures from them (once, at start).
void install();
} // namespace AppThumbnails

} // namespace harbex
