// Claude Desktop's plan-usage history file, read leniently because its form is
// not ours. Invariants: percentages are finite and within 0…100, samples come
// oldest first, and each sample survives the usage database's JSON form.

#include "FuzzSupport.h"
#include "Usage/History/ClaudeDesktopUsage.h"

#include <cmath>
#include <nlohmann/json.hpp>

using namespace harbex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto samples = ClaudeDesktopUsage::parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!samples)
        return 0;
    for (std::size_t i = 0; i < samples->size(); ++i) {
        const auto& sample = (*samples)[i];
        FUZZ_CHECK(std::isfinite(sample.timestamp.secondsSince1970));
        for (const auto& value : {sample.fiveHour, sample.weekly})
            if (value)
                FUZZ_CHECK(std::isfinite(*value) && *value >= 0 && *value <= 100);
        if (i > 0)
            FUZZ_CHECK((*samples)[i - 1].timestamp <= sample.timestamp);
        auto back = ClaudePlanSample::decode(sample.json());
        FUZZ_CHECK(back.has_value() && back->json() == sample.json());
    }
    return 0;
}
