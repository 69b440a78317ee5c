/*
 * Holds a script's source text and runs it by comparing it with the one script it knows. make
 * refuses only an empty source unless a test compiler is set, so an unknown script is made without
 * error and fails in run.
 */
#include "Platform/FinderScript.h"

#include "Foundation/FileSystem.h"
#include "Platform/FreedesktopTrash.h"
#include "Platform/Permissions.h"
#include "Platform/SystemPaths.h"

#include <mutex>

namespace harbex {

namespace {

std::mutex compilerMutex;
std::function<Expected<FinderScript>(const std::string&)>& testCompiler() {
    static std::function<Expected<FinderScript>(const std::string&)> compiler;
    return compiler;
}

// The Finder empties the user's Trash and the Trash folders on other volumes that the dock used.
Status emptyTrashFolders() {
    if (auto emptied = FreedesktopTrash::emptyAll(); !emptied)
        return makeError("The Finder got an error: The operation can’t be completed (" + emptied.error().message +
                         ").");
    return {};
}

} // namespace

Expected<FinderScript> FinderScript::make(std::string source) {
    // The compiler is copied under the lock and called after it is released, so it may itself call
    // setCompilerForTesting without a deadlock.
    std::function<Expected<FinderScript>(const std::string&)> compiler;
    {
        std::lock_guard lock(compilerMutex);
        compiler = testCompiler();
    }
    if (compiler)
        return compiler(source);
    if (source.empty())
        return makeError("The script could not be compiled: it is empty.");
    return FinderScript(std::move(source));
}

void FinderScript::setCompilerForTesting(std::function<Expected<FinderScript>(const std::string&)> compiler) {
    std::lock_guard lock(compilerMutex);
    testCompiler() = std::move(compiler);
}

// Consent comes before the source is looked at, so without it even an unknown script reports the
// authorization error.
Status FinderScript::run() const {
    // The first script asks, as the system does; a refusal stands.
    if (Permissions::shared().automationConsent(finderIdentifier, true, true) != Permissions::automationAllowed)
        return makeError("Not authorized to send Apple events to Finder.");
    // The text must match exactly; one extra space makes it an unknown script.
    if (source_ == emptyTrashSource)
        return emptyTrashFolders();
    return makeError("The Finder doesn’t understand this script.");
}

} // namespace harbex
