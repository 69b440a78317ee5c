/*
 * Finds a helper by building candidate paths from the running executable's folder and taking the
 * first that passes the file check.
 */
#include "Foundation/BundledProgram.h"

#include "Foundation/FileSystem.h"

#include <filesystem>
#include <unistd.h>

namespace harbex {

bool isExecutableFile(const std::string& path) {
    return FileSystem::isRegularFile(path) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> bundledProgram(std::string_view name) {
    std::error_code error;
    // The kernel's link gives the binary's path whatever the working directory.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::nullopt;
    const std::string folder = executable.parent_path().string();
    const std::string file(name);
    // Order matters: the bundle's folder wins when both hold the program.
    for (const std::string& candidate : {FileSystem::appendingPathComponent(folder, "../Helpers/" + file),
                                         FileSystem::appendingPathComponent(folder, "Helpers/" + file)}) {
        if (isExecutableFile(candidate))
            return FileSystem::standardizedPath(candidate);
    }
    return std::nullopt;
}

} // namespace harbex
