/*
 * Compares two dock items field by field and leaves running apps for last, because those are equal
 * by process id, not by reference.
 */
#include "Dock/Core/DizeDoem.h"

namespace harbex {

bool DizeDoem::operator==(const DizeDoem& other) const {
    if (id != other.id || kind != other.kind || name != other.name || isPinned != other.isPinned || url != other.url)
        return false;
    // A running item never equals one that is not, and past this test both references can be used.
    if (!runningApp || !other.runningApp)
        return !runningApp && !other.runningApp;
    return runningApp->processIdentifier() == other.runningApp->processIdentifier();
}

} // namespace harbex
