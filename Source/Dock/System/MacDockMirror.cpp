#include "Dock/System/MacDockMirror.h"

#include "Dock/System/SystemDockController.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Hex.h"
#include "Foundation/UUID.h"
#include "Platform/PreferencesDomains.h"
#include "Platform/SystemPaths.h"

#include <cctype>

namespace harbex {

namespace {

std::string percentDecoded(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0) {
            result += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
            continue;
        }
        result += text[i];
    }
    return result;
}

// A "file://" URL or a plain path, as the tile stores it; nullopt for anything else.
std::optional<std::string> pathOf(const std::string& urlString) {
    constexpr std::string_view scheme = "file://";
    if (urlString.starts_with(scheme)) {
        std::string_view rest = std::string_view(urlString).substr(scheme.size());
        if (rest.starts_with("localhost"))
            rest.remove_prefix(std::string_view("localhost").size());
        if (!rest.starts_with("/"))
            return std::nullopt;
        return percentDecoded(rest);
    }
    if (urlString.starts_with("/"))
        return urlString;
    return std::nullopt;
}

std::optional<std::string> tilePath(const PlistValue& tile) {
    const PlistValue* data = tile.find("tile-data");
    const PlistValue* file = data ? data->find("file-data") : nullptr;
    const PlistValue* url = file ? file->find("_CFURLString") : nullptr;
    const auto text = url ? url->asString() : std::nullopt;
    if (!text)
        return std::nullopt;
    auto path = pathOf(*text);
    if (!path)
        return std::nullopt;
    return SystemPaths::resolve(FileSystem::standardizedPath(*path));
}

} // namespace

std::vector<std::string> MacDockMirror::pinnedEntries() {
    auto& domains = PreferencesDomains::shared();
    domains.synchronize(SystemDockController::domain);
    std::vector<std::string> entries;
    if (auto tiles = domains.copyValue(SystemDockController::domain, "persistent-apps"); tiles && tiles->isArray()) {
        for (const auto& tile : *tiles->getIf<PlistValue::Array>()) {
            const auto type = tile.find("tile-type") ? tile.find("tile-type")->asString() : std::nullopt;
            if (type && type->find("spacer") != std::string::npos) {
                entries.push_back("separator:" + UUID::random().uuidString());
                continue;
            }
            if (auto path = tilePath(tile))
                entries.push_back(*path);
        }
    }
    entries.push_back(SystemPaths::resolve("/System/Library/CoreServices/Finder.app"));
    return entries;
}

std::vector<std::string> MacDockMirror::recentApps() {
    auto& domains = PreferencesDomains::shared();
    domains.synchronize(SystemDockController::domain);
    if (auto shows = domains.copyValue(SystemDockController::domain, "show-recents"); shows && shows->asBool() == false)
        return {};
    std::vector<std::string> paths;
    auto tiles = domains.copyValue(SystemDockController::domain, "recent-apps");
    if (!tiles || !tiles->isArray())
        return paths;
    for (const auto& tile : *tiles->getIf<PlistValue::Array>()) {
        auto path = tilePath(tile);
        if (!path || path->starts_with("separator:") || !FileSystem::exists(*path))
            continue;
        paths.push_back(*path);
    }
    return paths;
}

} // namespace harbex
