/*
 * Describes the picture of a dock folder and keeps each result in one map for the whole process.
 * image() first compares the store's set of unreachable folders with the set it saw last and
 * empties the map when they differ, then looks the folder up by a key made from its state and
 * builds the picture only on a miss. A changed folder gets a new key; its old picture stays until
 * the whole map is emptied.
 */
#include "Dock/Model/DockFolderIcon.h"

#include "Dock/Core/AppIconCustomizations.h"
#include "Dock/Model/DockFolderStore.h"
#include "Foundation/FileSystem.h"
#include "Platform/Workspace.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace harbex::DockFolderIcon {

namespace {

struct Cache {
    std::map<std::string, DockImageRef> images;
    std::set<UUID> unavailableSeen;
};

Cache& cache() {
    static Cache shared;
    return shared;
}

std::string resolvedLinks(const std::string& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

// Only the first four apps count, as only those are drawn, so a change to a fifth app keeps the
// cached picture. A reachable app folder with /A.app and /B.app gives its id followed by
// |/A.app|/B.app||false.
std::string keyFor(const DockFolder& folder, bool unavailable) {
    std::string apps;
    if (const auto* list = folder.apps()) {
        for (std::size_t i = 0; i < std::min<std::size_t>(list->size(), 4); ++i)
            apps += (i ? "|" : "") + (*list)[i];
    }
    const std::string path = folder.finder() ? folder.finder()->path : "";
    return folder.id.uuidString() + "|" + apps + "|" + path + "|" + (unavailable ? "true" : "false");
}

} // namespace

DockPicture fileIcon(const std::string& path) {
    const FileIcon icon = Workspace::shared().icon(path);
    // An image without bytes counts as none, and the symbol is used instead.
    if (icon.image && !icon.image->bytes.empty())
        return DockPicture::Image(std::make_shared<const ui::EncodedImage>(
            ui::EncodedImage{{icon.image->bytes.begin(), icon.image->bytes.end()}}));
    return DockPicture::Symbol(icon.symbol);
}

DockImageRef image(const DockFolder& folder, double side) {
    auto& shared = cache();
    const auto& unavailableNow = DockFolderStore::shared().unavailable.get();
    if (unavailableNow != shared.unavailableSeen) {
        shared.images.clear();
        shared.unavailableSeen = unavailableNow;
    }
    const bool unavailable = unavailableNow.contains(folder.id);
    const std::string key = keyFor(folder, unavailable);
    if (auto it = shared.images.find(key); it != shared.images.end())
        return it->second;

    DockImage made{DockImage::Kind::appFolder, {}, Size{side, side}};
    if (const auto* finder = folder.finder()) {
        made.kind = DockImage::Kind::finderFolder;
        made.pictures.push_back(unavailable ? DockPicture::Symbol("folder") : fileIcon(finder->path));
    } else {
        const auto& apps = *folder.apps();
        // The icon takes the path with its links resolved, but the customization is looked up
        // under the path as the folder stores it.
        for (std::size_t i = 0; i < std::min<std::size_t>(apps.size(), 4); ++i)
            made.pictures.push_back(
                DockPicture::AppIcon(resolvedLinks(apps[i]), AppIconCustomizations::shared().customization(apps[i])));
    }
    auto picture = std::make_shared<const DockImage>(std::move(made));
    shared.images[key] = picture;
    return picture;
}

void emptyCache() { cache().images.clear(); }

std::size_t cacheCountForTesting() { return cache().images.size(); }

} // namespace harbex::DockFolderIcon
