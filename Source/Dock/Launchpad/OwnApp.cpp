/*
 * Decides whether a bundle path is this application, first by comparing resolved paths and then by
 * the identifier in the bundle's Info.plist. The own path comes from a test's override or else
 * from the environment.
 */
#include "Dock/Launchpad/OwnApp.h"

#include "Foundation/FileSystem.h"
#include "Foundation/PropertyList.h"

#include <cstdlib>
#include <filesystem>

namespace harbex::OwnApp {

namespace {

// The outer optional says whether a test has set anything and the inner one what it set, so a test
// can also force "no bundle".
std::optional<std::optional<std::string>>& testingPath() {
    static std::optional<std::optional<std::string>> path;
    return path;
}

std::string resolvedPath(const std::string& path) {
    std::error_code error;
    auto canonical = std::filesystem::weakly_canonical(path, error);
    return FileSystem::standardizedPath(error ? path : canonical.string());
}

std::optional<std::string> identifierOf(const std::string& bundle) {
    auto info = readPropertyListFile(bundle + "/Contents/Info.plist");
    if (!info)
        return std::nullopt;
    const PlistValue* identifier = info->find("CFBundleIdentifier");
    return identifier ? identifier->asString() : std::nullopt;
}

} // namespace

std::optional<std::string> bundlePath() {
    if (testingPath())
        return *testingPath();
    if (const char* path = std::getenv("HARBEX_APP_BUNDLE"); path && *path)
        return std::string(path);
    return std::nullopt;
}

void setBundlePathForTesting(std::optional<std::string> path) { testingPath() = std::move(path); }

bool isHarbex(const std::string& path) {
    if (path.empty())
        return false;
    const std::string resolved = resolvedPath(path);
    if (auto own = bundlePath(); own && resolvedPath(*own) == resolved)
        return true;
    // A missing plist or identifier gives none, which never equals the filled optional on the
    // right.
    return identifierOf(resolved) == std::optional<std::string>(bundleIdentifier);
}

} // namespace harbex::OwnApp
