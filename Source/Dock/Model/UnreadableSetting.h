#pragma once

#include "Foundation/PropertyList.h"

#include <string>
#include <string_view>

namespace harbex {

// A stored value this version cannot read (a newer version's, a damaged one)
// is copied aside before anything replaces it, so the user's data survives a
// fallback: to "<key>.unreadable-<YYYY-MM-DD>" (with "-2", "-3"… when that key
// is taken by a different value), and the copy is logged once. Returns the key used.
namespace UnreadableSetting {

std::string keepCopy(const std::string& key, const PlistValue& value, std::string_view reason);

} // namespace UnreadableSetting

} // namespace harbex
