/*
 * Locates the helper executable, from an environment variable if set, else beside the running
 * program, and returns it only if it can be executed.
 */
#include "Widgets/AIUsage/Core/AIUsageHelperProgram.h"

#include "Foundation/FileSystem.h"
#include "Widgets/AIUsage/Core/AIUsageHelperControl.h"

#include <cstdlib>
#include <filesystem>

namespace harbex::AIUsageHelperProgram {

std::optional<std::string> shipped() {
    std::string candidate;
    // A named path that turns out not to be executable gives nothing; the shipped location isn't
    // tried instead.
    if (const char* named = std::getenv(environmentVariable); named && *named) {
        candidate = named;
    } else {
        std::error_code error;
        const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error)
            return std::nullopt;
        candidate = FileSystem::appendingPathComponent(executable.parent_path().string(), "Helpers/harbex");
    }
    if (!AIUsageHelperControl::isExecutableFile(candidate))
        return std::nullopt;
    return candidate;
}

} // namespace harbex::AIUsageHelperProgram
