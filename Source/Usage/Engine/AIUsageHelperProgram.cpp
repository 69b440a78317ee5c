#include "Usage/Engine/AIUsageHelperProgram.h"

#include "Foundation/FileSystem.h"
#include "Usage/Engine/AIUsageHelperControl.h"

#include <cstdlib>
#include <filesystem>

namespace harbex::AIUsageHelperProgram {

namespace {

std::optional<std::string> find(const char* variable, const std::string& name) {
    if (const char* named = std::getenv(variable); named && *named) {
        if (!AIUsageHelperControl::isExecutableFile(named))
            return std::nullopt;
        return std::string(named);
    }
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    // The bundle's "Contents/Helpers" beside "Contents/MacOS", else "Helpers"
    // next to an executable that runs outside a bundle.
    const std::string folder = executable.parent_path().string();
    for (const std::string& candidate : {FileSystem::appendingPathComponent(folder, "../Helpers/" + name),
                                         FileSystem::appendingPathComponent(folder, "Helpers/" + name)}) {
        if (AIUsageHelperControl::isExecutableFile(candidate))
            return FileSystem::standardizedPath(candidate);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> shipped() { return find(environmentVariable, "harbex"); }

std::optional<std::string> shippedBridge() { return find(bridgeEnvironmentVariable, "harbex-statusline"); }

} // namespace harbex::AIUsageHelperProgram
