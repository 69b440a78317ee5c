#include "Widgets/System/SystemReaders.h"

#include <arpa/inet.h>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <ifaddrs.h>
#include <map>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sstream>
#include <unistd.h>

namespace harbex {

ProcSystemReader::ProcSystemReader(std::filesystem::path root) : root(std::move(root)) {}

std::optional<CpuTicks> ProcSystemReader::cpuTicks() {
    std::ifstream in(root / "proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu ", 0) != 0)
            continue;
        std::istringstream fields(line.substr(4));
        std::uint64_t values[8] = {};
        int count = 0;
        while (count < 8 && fields >> values[count])
            ++count;
        if (count < 4)
            return std::nullopt;
        // user nice system idle iowait irq softirq steal: interrupts count as
        // system work, waiting for I/O and stolen time as idle.
        CpuTicks ticks;
        ticks.user = values[0];
        ticks.nice = values[1];
        ticks.system = values[2] + values[5] + values[6];
        ticks.idle = values[3] + values[4] + values[7];
        return ticks;
    }
    return std::nullopt;
}

namespace {

std::optional<std::map<std::string, std::uint64_t>> meminfo(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in)
        return std::nullopt;
    std::map<std::string, std::uint64_t> values;
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::istringstream rest(line.substr(colon + 1));
        std::uint64_t kilobytes = 0;
        if (rest >> kilobytes)
            values[line.substr(0, colon)] = kilobytes * 1024;
    }
    if (values.empty())
        return std::nullopt;
    return values;
}

std::uint64_t value(const std::map<std::string, std::uint64_t>& map, const char* key) {
    auto it = map.find(key);
    return it == map.end() ? 0 : it->second;
}

std::uint64_t minusOrZero(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

} // namespace

std::optional<MemoryCounters> ProcSystemReader::memory() {
    auto info = meminfo(root / "proc/meminfo");
    if (!info)
        return std::nullopt;
    MemoryCounters counters;
    const auto shmem = value(*info, "Shmem");
    counters.internal = value(*info, "AnonPages") + shmem;
    counters.purgeable = 0; // Linux has no purgeable anonymous memory
    counters.wired = value(*info, "SUnreclaim") + value(*info, "KernelStack") + value(*info, "PageTables") +
                     value(*info, "Unevictable");
    counters.compressed = value(*info, "Zswap");
    counters.external =
        minusOrZero(value(*info, "Cached") + value(*info, "Buffers"), shmem) + value(*info, "SReclaimable");
    if (info->count("SwapTotal") && info->count("SwapFree")) {
        counters.swapUsed = minusOrZero(value(*info, "SwapTotal"), value(*info, "SwapFree"));
        counters.swapKnown = true;
    }
    return counters;
}

bool ProcSystemReader::isPhysicalInterface(const std::string& name) const {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    std::error_code error;
    return std::filesystem::exists(root / "sys/class/net" / name / "device", error);
}

bool ProcSystemReader::isWirelessInterface(const std::string& name) const {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    std::error_code error;
    return std::filesystem::exists(root / "sys/class/net" / name / "wireless", error) ||
           std::filesystem::exists(root / "sys/class/net" / name / "phy80211", error);
}

std::optional<NetworkBytes> ProcSystemReader::networkBytes() {
    std::ifstream in(root / "proc/net/dev");
    if (!in)
        return std::nullopt;
    NetworkBytes bytes;
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        name.erase(0, name.find_first_not_of(' '));
        std::istringstream fields(line.substr(colon + 1));
        std::uint64_t columns[9] = {};
        int count = 0;
        while (count < 9 && fields >> columns[count])
            ++count;
        if (count < 9 || !isPhysicalInterface(name))
            continue;
        bytes.received += columns[0];
        bytes.sent += columns[8];
    }
    return bytes;
}

std::optional<NetworkConnection> ProcSystemReader::primaryConnection() {
    // The interface of the default route with the lowest metric.
    std::ifstream in(root / "proc/net/route");
    std::string line;
    std::getline(in, line); // header
    std::optional<std::string> best;
    long bestMetric = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask))
            continue;
        if (destination != "00000000" || mask != "00000000")
            continue;
        const long m = std::strtol(metric.c_str(), nullptr, 10);
        if (!best || m < bestMetric) {
            best = name;
            bestMetric = m;
        }
    }
    if (!best)
        return std::nullopt;
    NetworkConnection connection;
    connection.kind = isWirelessInterface(*best) ? "Wi-Fi" : isPhysicalInterface(*best) ? "Ethernet" : *best;
    connection.address = interfaceIPv4Address(*best);
    return connection;
}

std::uint64_t ProcSystemReader::memoryTotal() {
    auto info = meminfo(root / "proc/meminfo");
    return info ? value(*info, "MemTotal") : 0;
}

int ProcSystemReader::coreCount() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

std::vector<double> ProcSystemReader::loadAverage() {
    std::ifstream in(root / "proc/loadavg");
    double values[3];
    if (!(in >> values[0] >> values[1] >> values[2]))
        return {};
    return {values[0], values[1], values[2]};
}

MemoryPressure ProcSystemReader::memoryPressure() {
    std::ifstream in(root / "proc/pressure/memory");
    std::stringstream text;
    text << in.rdbuf();
    return memoryPressure(text.str());
}

MemoryPressure ProcSystemReader::memoryPressure(const std::string& pressureFile) {
    std::istringstream lines(pressureFile);
    std::string line;
    double some = 0, full = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string kind, average;
        if (!(fields >> kind >> average) || average.rfind("avg10=", 0) != 0)
            continue;
        char* end = nullptr;
        const double value = std::strtod(average.c_str() + 6, &end);
        if (end == average.c_str() + 6 || !std::isfinite(value))
            continue;
        if (kind == "full")
            full = value;
        else if (kind == "some")
            some = value;
    }
    if (full >= 10)
        return MemoryPressure::critical;
    if (some >= 10)
        return MemoryPressure::warning;
    return MemoryPressure::normal;
}

std::optional<std::string> interfaceIPv4Address(const std::string& name) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<std::string> address;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || name != entry->ifa_name)
            continue;
        char host[1025];
        if (::getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0) {
            address = host;
            break;
        }
    }
    ::freeifaddrs(list);
    return address;
}

} // namespace harbex
