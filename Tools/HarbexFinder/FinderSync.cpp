/*
 * Turns what a file manager reports as chosen into one URL and delivers it to the application.
 * itemList() makes the paths absolute, addURL() packs them, and open() sends the result, launching
 * the application if nobody answers. The system calls come in as functions in Controller and
 * Opener.
 */
#include "FinderSync.h"

#include "Platform/DesktopIntegration.h"
#include "Platform/URLComponents.h"
#include "Platform/URLEventChannel.h"

namespace harbex::FinderSync {

std::optional<Menu> menu(int kind) {
    if (kind != contextualMenuForItems && kind != contextualMenuForContainer && kind != contextualMenuForSidebar)
        return std::nullopt;
    return Menu{"", {MenuItem{commandTitle, "addToHarbex:", ""}}};
}

namespace {

// Gives no path for a file URL that can't be decoded or an empty item. With the working folder
// "/home/me", "docs//" becomes "/home/me/docs".
std::optional<std::string> absolutePath(const std::string& item, const std::string& workingFolder) {
    std::string path = item;
    if (item.starts_with("file:")) {
        auto fromURL = URLText::filePath(item);
        if (!fromURL)
            return std::nullopt;
        path = *fromURL;
    }
    // Checked before the join below, which would turn an empty item into the working folder
    // itself.
    if (path.empty())
        return std::nullopt;
    if (!path.starts_with('/'))
        path = (workingFolder.ends_with('/') ? workingFolder : workingFolder + "/") + path;
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    return path;
}

} // namespace

std::vector<std::string> itemList(const Controller& controller, const std::string& workingFolder) {
    std::vector<std::string> raw;
    if (controller.selectedItems)
        if (auto selected = controller.selectedItems())
            raw = *selected;
    // The fallback depends on the raw selection: if items were selected but none gives a usable
    // path, the result is empty and the targeted folder isn't used.
    if (raw.empty() && controller.targetedItem)
        if (auto target = controller.targetedItem())
            raw.push_back(*target);
    std::vector<std::string> paths;
    for (const auto& item : raw)
        if (auto path = absolutePath(item, workingFolder))
            paths.push_back(*path);
    return paths;
}

std::optional<std::string> addURL(const std::vector<std::string>& paths) {
    if (paths.empty())
        return std::nullopt;
    return AddToDockRequest::url(paths);
}

Status open(const std::string& url, const Opener& opener) {
    auto sent = opener.send(url);
    // Captures `sent` by reference, so each call judges the latest attempt. A failed send still
    // counts as answered when a copy is listening.
    const auto answered = [&] { return sent || (opener.isListening && opener.isListening()); };
    if (answered() || !opener.launchApplication)
        return sent;
    if (!opener.launchApplication())
        return sent;
    // The application opens its channel once it has started.
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Waits before each retry: 50 rounds of 0.2 seconds give the application about 10 seconds,
        // after which the last failure is returned.
        opener.wait(0.2);
        sent = opener.send(url);
        if (answered())
            return sent;
    }
    return sent;
}

Status addToHarbex(const Controller& controller, const std::string& workingFolder, const Opener& opener) {
    auto url = addURL(itemList(controller, workingFolder));
    if (!url)
        return {};
    return open(*url, opener);
}

std::string desktopExecArgument(const std::string& argument) { return DesktopIntegration::execArgument(argument); }

} // namespace harbex::FinderSync
