// Property lists (XML and binary), as settings files, the macOS Dock's list
// and caches arrive. Invariants: what reads nests no deeper than the readers
// allow, and writes as XML that reads back to the same XML (stable after one
// round), never to a failure.

#include "Foundation/PropertyList.h"

#include "FuzzSupport.h"

using namespace harbex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto value = readPropertyList(std::vector<std::uint8_t>(data, data + size));
    if (!value)
        return 0;
    FUZZ_CHECK(fuzz::plistDepth(*value) <= maximumPropertyListDepth);
    const std::string xml = writeXMLPropertyList(*value);
    auto again = readPropertyList(std::vector<std::uint8_t>(xml.begin(), xml.end()));
    FUZZ_CHECK_MSG(again.hasValue(), xml);
    const std::string xmlAgain = writeXMLPropertyList(*again);
    auto third = readPropertyList(std::vector<std::uint8_t>(xmlAgain.begin(), xmlAgain.end()));
    FUZZ_CHECK(third.hasValue() && writeXMLPropertyList(*third) == xmlAgain);
    return 0;
}
