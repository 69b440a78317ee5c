// A settings file chosen for import: any property list a user can pick.
// Invariants: reading is deterministic, refuses a file without categories,
// lists exactly the categories it carries, in category order, and carries no
// value nested deeper than the property-list reader allows.

#include "FuzzSupport.h"
#include "Settings/Window/SettingsCategory.h"
#include "Settings/Window/SettingsTransfer.h"

#include <algorithm>

using namespace harbex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    auto file = SettingsTransfer::read(bytes);
    auto again = SettingsTransfer::read(bytes);
    FUZZ_CHECK(static_cast<bool>(file) == static_cast<bool>(again));
    if (!file)
        return 0;
    FUZZ_CHECK(!file->categories.empty());
    const auto available = file->available();
    FUZZ_CHECK(available.size() == file->categories.size());
    FUZZ_CHECK(std::is_sorted(available.begin(), available.end()));
    FUZZ_CHECK(again->categories.size() == file->categories.size() && again->appVersion == file->appVersion);
    for (const auto& [category, values] : file->categories)
        FUZZ_CHECK(fuzz::plistDepth(PlistValue(values)) <= maximumPropertyListDepth);
    return 0;
}
