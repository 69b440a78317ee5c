#pragma once

#include "Foundation/Expected.h"

#include <functional>
#include <string>

namespace harbex {

// The Finder's AppleScript service: a script for the Finder, compiled from
// source and run. Linux has no Finder, so the simulated one understands what
// the dock asks of it: emptying the Trash, which needs the Automation
// permission for the Finder.
class FinderScript {
public:
    static constexpr const char* emptyTrashSource = "tell application \"Finder\" to empty trash";
    static constexpr const char* finderIdentifier = "com.apple.finder";

    // Fails when the source cannot be compiled.
    static Expected<FinderScript> make(std::string source);
    Status run() const;

    // Tests replace what compiling does (an empty function restores it).
    static void setCompilerForTesting(std::function<Expected<FinderScript>(const std::string&)> compiler);

    const std::string& source() const { return source_; }

private:
    explicit FinderScript(std::string source) : source_(std::move(source)) {}
    std::string source_;
};

} // namespace harbex
