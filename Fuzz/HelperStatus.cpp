// "helper-status.json" as the background helper (or anything else that can
// write the user's files) leaves it.
// Invariants: a status that reads carries the pid written in the file, dates
// of whole seconds, and writes a file that reads back to the same status.

#include "FuzzSupport.h"
#include "Usage/Engine/AIUsageHelperStatus.h"

#include <cmath>
#include <nlohmann/json.hpp>

using namespace harbex;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto status = AIUsageHelperStatus::decode(bytes);
    if (!status)
        return 0;
    const auto json = nlohmann::json::parse(bytes, nullptr, false);
    FUZZ_CHECK(json.is_object() && json.contains("pid"));
    const auto& pid = json["pid"];
    if (pid.is_number_unsigned())
        FUZZ_CHECK_MSG(status->pid >= 0 && pid.get<std::uint64_t>() == static_cast<std::uint64_t>(status->pid),
                       pid.dump());
    else
        FUZZ_CHECK_MSG(pid.get<std::int64_t>() == status->pid, pid.dump());
    for (const Date date : {status->startedAt, status->heartbeatAt, status->lastScanAt.value_or(status->startedAt)})
        FUZZ_CHECK(std::isfinite(date.secondsSince1970) && date.secondsSince1970 == std::floor(date.secondsSince1970));

    const std::string written = status->encoded();
    const auto back = AIUsageHelperStatus::decode(written);
    FUZZ_CHECK_MSG(back, written);
    FUZZ_CHECK_MSG(*back == *status, written);
    return 0;
}
