/*
 * Resolves the path of each shipped program, with a non-empty environment variable taking
 * precedence over the bundled copy.
 */
#include "Usage/Engine/AIUsageHelperProgram.h"

#include "Foundation/BundledProgram.h"
#include "Usage/Engine/AIUsageHelperControl.h"

#include <cstdlib>

namespace harbex::AIUsageHelperProgram {

namespace {

std::optional<std::string> find(const char* variable, const std::string& name) {
    if (const char* named = std::getenv(variable); named && *named) {
        // A named file that can't be executed ends the search with none; the bundled copy isn't
        // tried in its place.
        if (!AIUsageHelperControl::isExecutableFile(named))
            return std::nullopt;
        return std::string(named);
    }
    return bundledProgram(name);
}

} // namespace

std::optional<std::string> shipped() { return find(environmentVariable, "harbex"); }

std::optional<std::string> shippedBridge() { return find(bridgeEnvironmentVariable, "harbex-statusline"); }

} // namespace harbex::AIUsageHelperProgram
