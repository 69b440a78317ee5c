#pragma once

#include "Foundation/Date.h"

#include <string>

namespace harbex {

// How long ago a clip was made, in short numeric words ("5 min. ago").
std::string clipRelativeAge(Date date, Date now);
// The tile header's age: "now" under 30 seconds, then the relative age.
std::string clipHeaderAge(Date date, Date now);

} // namespace harbex
