#pragma once

#include "Foundation/Expected.h"

#include <string>

namespace harbex::ShareSaving {

// Copies `source` to `target` so that the target is either what it was or the
// whole new file: written to a temporary file beside it, then renamed over it.
// A folder at the target is refused and left alone; a link at the target is
// replaced by the file, its destination untouched.
Status saveCopy(const std::string& source, const std::string& target);

} // namespace harbex::ShareSaving
