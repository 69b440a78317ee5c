/*
 * Counts the requests that hold termination off: one number for sudden termination and one per
 * reason for automatic termination, all behind one mutex. Termination is allowed again once the
 * number is zero or the map is empty.
 */
#include "Platform/ProcessTermination.h"

namespace harbex {

ProcessTermination& ProcessTermination::shared() {
    static ProcessTermination termination;
    return termination;
}

void ProcessTermination::disableSuddenTermination() {
    std::lock_guard lock(mutex);
    ++suddenDisables;
}

void ProcessTermination::enableSuddenTermination() {
    std::lock_guard lock(mutex);
    // An enable without a matching disable is ignored, so it cannot cancel a later disable.
    if (suddenDisables > 0)
        --suddenDisables;
}

void ProcessTermination::disableAutomaticTermination(const std::string& reason) {
    std::lock_guard lock(mutex);
    ++automaticDisables[reason];
}

void ProcessTermination::enableAutomaticTermination(const std::string& reason) {
    std::lock_guard lock(mutex);
    auto it = automaticDisables.find(reason);
    if (it == automaticDisables.end())
        return;
    // The entry must go at zero because automaticTerminationAllowed() tests for an empty map. Two
    // disables for one reason count 2, then 1, then the entry is erased.
    if (--it->second <= 0)
        automaticDisables.erase(it);
}

bool ProcessTermination::suddenTerminationAllowed() const {
    std::lock_guard lock(mutex);
    return suddenDisables == 0;
}

bool ProcessTermination::automaticTerminationAllowed() const {
    std::lock_guard lock(mutex);
    return automaticDisables.empty();
}

std::map<std::string, int> ProcessTermination::automaticTerminationReasons() const {
    std::lock_guard lock(mutex);
    return automaticDisables;
}

void ProcessTermination::reset() {
    std::lock_guard lock(mutex);
    suddenDisables = 0;
    automaticDisables.clear();
}

} // namespace harbex
