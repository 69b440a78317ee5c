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

ui::View fileIcon(const std::string& path) {
    const FileIcon icon = Workspace::shared().icon(path);
    if (icon.image && !icon.image->bytes.empty())
        return ui::Image(std::make_shared<const ui::EncodedImage>(
                             ui::EncodedImage{{icon.image->bytes.begin(), icon.image->bytes.end()}}))
            .resizable();
    return ui::Symbol(icon.symbol).resizable();
}

ui::View appGrid(const std::vector<std::string>& apps, double side) {
    using namespace ui;
    const double inset = 0.1 * side;
    const double width = side - 2 * inset;
    const double pad = 0.09 * width;
    const double cell = (width - 3 * pad) / 2;
    const double step = pad + cell;
    const double grow = 0.08 * cell;

    std::vector<View> layers;
    layers.push_back(RoundedRectangle(0.225 * width)
                         .fill(Color(0.5, 0.5, 0.5).opacity(0.32))
                         .overlay(RoundedRectangle(0.225 * width).stroke(Color(1, 1, 1).opacity(0.18), 0.006 * side))
                         .frame(width, width)
                         .offset(inset, inset));
    const std::size_t shown = std::min<std::size_t>(apps.size(), 4);
    for (std::size_t i = 0; i < shown; ++i) {
        const double x = inset + pad + step * static_cast<double>(i % 2) - grow;
        const double y = inset + pad + step * static_cast<double>(i / 2) - grow;
        View icon = AppIconCustomizations::shared().apply(AppIcon(resolvedLinks(apps[i])).resizable(), apps[i]);
        layers.push_back(icon.frame(cell + 2 * grow, cell + 2 * grow).offset(x, y));
    }
    return ZStack(Alignment::topLeading, std::move(layers)).frame(side, side, Alignment::topLeading);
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

    ui::View view;
    if (const auto* finder = folder.finder()) {
        const ui::View icon = unavailable ? ui::Symbol("folder").resizable() : fileIcon(finder->path);
        view = icon.frame(side * 0.82, side * 0.82).frame(side, side);
    } else {
        view = appGrid(*folder.apps(), side);
    }
    auto made = std::make_shared<const DockImage>(DockImage{std::move(view), Size{side, side}});
    shared.images[key] = made;
    return made;
}

void emptyCache() { cache().images.clear(); }

std::size_t cacheCountForTesting() { return cache().images.size(); }

} // namespace harbex::DockFolderIcon
