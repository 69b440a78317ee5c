/*
 * Finds the application's bundle folder and answers questions about what lies in it. A path set by
 * a test wins, then the environment variable, then the location of the running executable. The
 * Info.plist and resource lookups start from that answer and come back empty when there is no
 * bundle. The test override is shared state behind a mutex; nothing else is remembered, so each
 * lookup resolves the folder again.
 */
#include "Platform/MainBundle.h"

#include "Foundation/FileSystem.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace harbex::MainBundle {

namespace {

struct TestingOverride {
    std::mutex mutex;
    // Kept apart from `path`, because an active override without a path means "no bundle" and must
    // not fall through to the environment.
    bool active = false;
    std::optional<std::string> path;
};

TestingOverride& testing() {
    static TestingOverride value;
    return value;
}

// "/x/Harbex.app/Contents/MacOS/harbex" gives "/x/Harbex.app".
std::optional<std::string> bundleHoldingExecutable() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    const auto macOS = executable.parent_path();
    const auto contents = macOS.parent_path();
    const auto bundle = contents.parent_path();
    // All three names must fit: "/usr/bin/harbex" gives none, as its folder is "bin" and not
    // "MacOS".
    if (macOS.filename() != "MacOS" || contents.filename() != "Contents" || bundle.extension() != ".app")
        return std::nullopt;
    return bundle.string();
}

bool isIdentifierCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

} // namespace

std::optional<std::string> path() {
    {
        auto& override = testing();
        std::lock_guard lock(override.mutex);
        if (override.active)
            return override.path;
    }
    // A variable that is set but empty counts as unset.
    if (const char* named = std::getenv(environmentVariable); named && *named)
        return FileSystem::standardizedPath(named);
    return bundleHoldingExecutable();
}

void setPathForTesting(std::optional<std::string> path) {
    auto& override = testing();
    std::lock_guard lock(override.mutex);
    override.active = true;
    override.path = std::move(path);
}

void resetPathForTesting() {
    auto& override = testing();
    std::lock_guard lock(override.mutex);
    override.active = false;
    override.path.reset();
}

PlistValue::Dictionary infoDictionary() {
    const auto bundle = path();
    if (!bundle)
        return {};
    auto info = readPropertyListFile(*bundle + "/Contents/Info.plist");
    if (!info)
        return {};
    auto dictionary = info->asDictionary();
    // A plist that can be read but has no dictionary at its top also gives an empty one.
    return dictionary ? std::move(*dictionary) : PlistValue::Dictionary();
}

std::optional<std::string> infoString(const std::string& key) {
    const auto info = infoDictionary();
    const auto found = info.find(key);
    if (found == info.end())
        return std::nullopt;
    return found->second.asString();
}

std::optional<std::string> bundleIdentifier() { return infoString("CFBundleIdentifier"); }

std::optional<std::string> resourcePath(const std::string& name, const std::string& extension) {
    const auto bundle = path();
    if (!bundle || name.empty())
        return std::nullopt;
    std::string file = *bundle + "/Contents/Resources/" + name;
    if (!extension.empty())
        file += "." + extension;
    if (!FileSystem::isRegularFile(file))
        return std::nullopt;
    return file;
}

bool isUsableIdentifier(std::string_view identifier) {
    if (identifier.empty())
        return false;
    // True at the start and after each dot, so a dot met while it is true closes an empty part:
    // ".a" fails at its first dot, "a..b" at its second, and "a." at the final return.
    bool partIsEmpty = true;
    for (char c : identifier) {
        if (c == '.') {
            if (partIsEmpty)
                return false;
            partIsEmpty = true;
            continue;
        }
        if (!isIdentifierCharacter(c))
            return false;
        partIsEmpty = false;
    }
    return !partIsEmpty;
}

} // namespace harbex::MainBundle
