#pragma once

#include <map>
#include <mutex>
#include <string>

namespace harbex {

// Whether the system may end the application without asking (sudden
// termination, when it has nothing unsaved) or on its own (automatic
// termination, when it has no windows). Both are counted, as on the Mac: each
// disable needs its own enable. Automatic termination is disabled with a
// reason, and enabled again with the same reason. Safe to use from any thread.
class ProcessTermination {
public:
    static ProcessTermination& shared();

    void disableSuddenTermination();
    void enableSuddenTermination();
    void disableAutomaticTermination(const std::string& reason);
    void enableAutomaticTermination(const std::string& reason);

    bool suddenTerminationAllowed() const;
    bool automaticTerminationAllowed() const;
    // The reasons that hold automatic termination off now, with their counts.
    std::map<std::string, int> automaticTerminationReasons() const;

    // Tests start over.
    void reset();

private:
    mutable std::mutex mutex;
    int suddenDisables = 0;
    std::map<std::string, int> automaticDisables;
};

} // namespace harbex
