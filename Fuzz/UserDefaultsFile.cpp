// A preferences file as another program, an older version or a damaged disk
// leaves it. Invariants: opening never loses the file silently (an unreadable
// one is set aside, not overwritten); a change is written and reads back in a
// fresh instance together with every value that was there.

#include "Foundation/PropertyList.h"
#include "Foundation/UserDefaults.h"
#include "FuzzSupport.h"

using namespace harbex;
using namespace harbex::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string folder = freshFolder("prefs");
    const std::string file = folder + "/QZ.Harbex.plist";
    const std::string original(reinterpret_cast<const char*>(data), size);
    writeFile(file, original);
    const bool readable = static_cast<bool>(readPropertyList(std::vector<std::uint8_t>(data, data + size)));

    std::size_t keysBefore = 0;
    {
        auto defaults = UserDefaults::persistent("QZ.Harbex", file);
        keysBefore = defaults->storedKeys().size();
        defaults->set("fuzzMarker", PlistValue(std::string("set")));
    }
    auto reopened = UserDefaults::persistent("QZ.Harbex", file);
    FUZZ_CHECK(reopened->string("fuzzMarker") == std::string("set"));
    FUZZ_CHECK(reopened->storedKeys().size() >= keysBefore);
    if (!readable && size > 0) {
        // The damaged original must still exist somewhere beside the new file.
        bool kept = false;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path() != file && readFile(entry.path().string()) == original)
                kept = true;
        FUZZ_CHECK_MSG(kept, "an unreadable preferences file was overwritten without a copy");
    }
    return 0;
}
