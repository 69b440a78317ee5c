/*
 * Turns the kernel's text files under a root folder, and a few library calls, into the figures a
 * monitor samples. The files read at every sample are pulled whole into a string, walked with
 * nextLine and picked apart with readNumbers; the views this yields point into that string, so it
 * must outlive them. Open descriptors and the interface kinds stay in the reader between samples
 * without a lock, so calls on one reader must not overlap. A source that can't be read gives an
 * empty or neutral value.
 */
#include "Widgets/System/SystemReaders.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <ifaddrs.h>
#include <linux/magic.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sstream>
#include <string_view>
#include <sys/vfs.h>
#include <unistd.h>

namespace harbex {

// The thermal reader and the sampled files take their paths from the member root in their default
// initializers. That works because root is declared before them; moved below, they would be built
// from a path not yet constructed.
ProcSystemReader::ProcSystemReader(std::filesystem::path root) : root(std::move(root)) {}

ProcSystemReader::~ProcSystemReader() = default;

// Only a descriptor kept between readings is left to close here; read closes the others itself.
ProcSystemReader::SampledFile::~SampledFile() {
    if (descriptor >= 0)
        ::close(descriptor);
}

// Collects the file in chunks until a read returns nothing. After a failure the text may hold the
// part read so far, so callers must check the result before parsing.
bool ProcSystemReader::SampledFile::read(std::string& text) {
    text.clear();
    int fd = descriptor;
    if (fd < 0) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct statfs where {};
        // The file system decides, not the path: with a root that holds ordinary files the
        // descriptor isn't kept, and the next reading opens the path again.
        if (::fstatfs(fd, &where) == 0 && where.f_type == PROC_SUPER_MAGIC)
            descriptor = fd;
    }
    char chunk[4096];
    off_t offset = 0;
    bool ok = true;
    for (;;) {
        // Reading at an explicit offset leaves the descriptor's own position alone, so a kept
        // descriptor starts from 0 each time without seeking back.
        const ssize_t got = ::pread(fd, chunk, sizeof chunk, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
        offset += got;
    }
    // Equal means the descriptor was kept for the next reading, and closing it would leave a dead
    // number behind.
    if (fd != descriptor)
        ::close(fd);
    return ok;
}

namespace {

// The next line of `text` from `at`, without its newline; `at` moves past it.
bool nextLine(std::string_view text, std::size_t& at, std::string_view& line) {
    if (at >= text.size())
        return false;
    // Without a last newline the line runs to the end of the text. For "a\nb" the first call gives
    // "a" and moves to 2, the second gives "b" and moves to 4, past the size of 3, which ends the
    // walk.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    line = text.substr(at, end - at);
    at = end + 1;
    return true;
}

// Up to `capacity` whitespace-separated unsigned numbers from the start of `fields`.
int readNumbers(std::string_view fields, std::uint64_t* values, int capacity) {
    int count = 0;
    const char* at = fields.data();
    const char* end = fields.data() + fields.size();
    while (count < capacity) {
        // from_chars doesn't skip white space itself, so the blanks between columns are passed
        // over here.
        while (at < end && (*at == ' ' || *at == '\t'))
            ++at;
        // A word, a minus sign or a number too large for 64 bits ends the reading; the count tells
        // callers how many leading values are valid.
        const auto [next, error] = std::from_chars(at, end, values[count]);
        if (error != std::errc() || next == at)
            break;
        at = next;
        ++count;
    }
    return count;
}

} // namespace

std::optional<CpuTicks> ProcSystemReader::cpuTicks() {
    std::string text;
    if (!statFile.read(text))
        return std::nullopt;
    std::string_view line;
    for (std::size_t at = 0; nextLine(text, at, line);) {
        // The space matters: it picks the line of all processors together and passes over "cpu0",
        // "cpu1" and so on.
        if (!line.starts_with("cpu "))
            continue;
        std::uint64_t values[8] = {};
        const int count = readNumbers(line.substr(4), values, 8);
        // Four columns reach as far as idle and are required. Later ones that are absent keep
        // their 0 from the initialization and add nothing to the sums.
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

// The figures of a meminfo file in bytes, by name.
using Meminfo = std::vector<std::pair<std::string_view, std::uint64_t>>;

// The names in the result are views into the given text, which must stay alive and unchanged while
// they are used. Lines without a colon or a number are skipped, and a text that yields no figure
// at all counts as unreadable.
std::optional<Meminfo> parseMeminfo(std::string_view text) {
    Meminfo values;
    std::string_view line;
    for (std::size_t at = 0; nextLine(text, at, line);) {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::uint64_t kilobytes = 0;
        // The file counts in units of 1024 bytes: "MemTotal: 16384 kB" is stored as 16777216.
        if (readNumbers(line.substr(colon + 1), &kilobytes, 1) == 1)
            values.emplace_back(line.substr(0, colon), kilobytes * 1024);
    }
    if (values.empty())
        return std::nullopt;
    return values;
}

// Tells a missing figure (null) from one that is 0, which value does not. The pointer leads into
// info and lasts only as long as it does.
const std::uint64_t* find(const Meminfo& info, std::string_view key) {
    for (const auto& [name, bytes] : info)
        if (name == key)
            return &bytes;
    return nullptr;
}

std::uint64_t value(const Meminfo& info, std::string_view key) {
    const std::uint64_t* found = find(info, key);
    return found ? *found : 0;
}

std::uint64_t minusOrZero(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

} // namespace

std::optional<MemoryCounters> ProcSystemReader::memory() {
    std::string text;
    if (!meminfoFile.read(text))
        return std::nullopt;
    const auto info = parseMeminfo(text);
    if (!info)
        return std::nullopt;
    MemoryCounters counters;
    // Shared memory is part of Cached in this file although no file backs it. It is therefore
    // added to the internal share and taken out of the external one, so it isn't counted twice.
    const auto shmem = value(*info, "Shmem");
    counters.internal = value(*info, "AnonPages") + shmem;
    counters.purgeable = 0; // Linux has no purgeable anonymous memory
    counters.wired = value(*info, "SUnreclaim") + value(*info, "KernelStack") + value(*info, "PageTables") +
                     value(*info, "Unevictable");
    counters.compressed = value(*info, "Zswap");
    counters.external =
        minusOrZero(value(*info, "Cached") + value(*info, "Buffers"), shmem) + value(*info, "SReclaimable");
    // Linux counts as used what can't be had back without swapping: the total
    // less MemAvailable. The kernel keeps more than the named counters hold
    // (drivers' pages, the GPU's, per-CPU data); that rest counts as wired, so
    // the parts add up to what free, top and the desktops' monitors show.
    if (find(*info, "MemTotal") && find(*info, "MemAvailable")) {
        // With a total of 16000, 10000 available, 500 compressed and 4000 internal, 6000 are used
        // and 1500 are left as wired. Each share is capped by what the ones before it leave, in
        // this order, so neither subtraction below can wrap.
        const std::uint64_t used = minusOrZero(value(*info, "MemTotal"), value(*info, "MemAvailable"));
        counters.compressed = std::min(counters.compressed, used);
        counters.internal = std::min(counters.internal, used - counters.compressed);
        counters.wired = used - counters.compressed - counters.internal;
    }
    if (find(*info, "SwapTotal") && find(*info, "SwapFree")) {
        // Only with both figures present is swap marked as known; otherwise a 0 here would look
        // like unused swap.
        counters.swapUsed = minusOrZero(value(*info, "SwapTotal"), value(*info, "SwapFree"));
        counters.swapKnown = true;
    }
    return counters;
}

bool ProcSystemReader::isPhysicalInterface(const std::string& name) const {
    // The name becomes one component of a path, so a name that would point to some other folder is
    // refused.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    std::error_code error;
    // The error code keeps exists from throwing; a failed check counts as no device.
    return std::filesystem::exists(root / "sys/class/net" / name / "device", error);
}

bool ProcSystemReader::isWirelessInterface(const std::string& name) const {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return false;
    std::error_code error;
    return std::filesystem::exists(root / "sys/class/net" / name / "wireless", error) ||
           std::filesystem::exists(root / "sys/class/net" / name / "phy80211", error);
}

// Adds up the bytes of the physical interfaces only. Traffic through a tunnel or bridge also
// crosses a physical port, so counting both would show it twice.
std::optional<NetworkBytes> ProcSystemReader::networkBytes() {
    std::string text;
    if (!netDevFile.read(text))
        return std::nullopt;
    struct Counted {
        std::string_view name;
        std::uint64_t received = 0, sent = 0;
    };
    std::vector<Counted> counted;
    std::string_view line;
    for (std::size_t at = 0; nextLine(text, at, line);) {
        // The two header lines have no colon and drop out here.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view name = line.substr(0, colon);
        name.remove_prefix(std::min(name.find_first_not_of(' '), name.size()));
        std::uint64_t columns[9] = {};
        // Eight receive columns come before the sent bytes, so the first and the ninth number are
        // wanted: "eth0: 1000 10 0 0 0 0 0 0 400" gives 1000 received and 400 sent.
        if (readNumbers(line.substr(colon + 1), columns, 9) < 9)
            continue;
        counted.push_back({name, columns[0], columns[8]});
    }
    // Names and order must both match, because the stored kinds are looked up by position further
    // down.
    const bool sameInterfaces =
        std::equal(counted.begin(), counted.end(), interfaceKinds.names.begin(), interfaceKinds.names.end(),
                   [](const Counted& c, const std::string& name) { return c.name == name; });
    if (!sameInterfaces) {
        interfaceKinds.names.clear();
        interfaceKinds.physical.clear();
        for (const Counted& c : counted) {
            interfaceKinds.names.emplace_back(c.name);
            interfaceKinds.physical.push_back(isPhysicalInterface(interfaceKinds.names.back()));
        }
    }
    NetworkBytes bytes;
    for (std::size_t i = 0; i < counted.size(); ++i) {
        if (!interfaceKinds.physical[i])
            continue;
        bytes.received += counted[i].received;
        bytes.sent += counted[i].sent;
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
        // Destination and mask are hexadecimal; both all zero marks the default route.
        if (destination != "00000000" || mask != "00000000")
            continue;
        const long m = std::strtol(metric.c_str(), nullptr, 10);
        // On equal metrics the route listed first stays.
        if (!best || m < bestMetric) {
            best = name;
            bestMetric = m;
        }
    }
    if (!best)
        return std::nullopt;
    NetworkConnection connection;
    // Wireless is asked first, since a wireless card has a device behind it too and would
    // otherwise pass as Ethernet.
    connection.kind = isWirelessInterface(*best) ? "Wi-Fi" : isPhysicalInterface(*best) ? "Ethernet" : *best;
    // The address comes from the running machine, whatever root is set to.
    connection.address = interfaceIPv4Address(*best);
    return connection;
}

// Gives 0 when the file or the figure is missing, so callers must check before dividing by it.
std::uint64_t ProcSystemReader::memoryTotal() {
    std::string text;
    if (!meminfoFile.read(text))
        return 0;
    const auto info = parseMeminfo(text);
    return info ? value(*info, "MemTotal") : 0;
}

int ProcSystemReader::coreCount() {
    // Counts the processors online now; a failed call gives -1, which becomes 1.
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
    // An unreadable file leaves the text empty, so no line is parsed and the result is normal.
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
        // The value starts after the six characters of "avg10=". strtod also accepts "nan" and
        // "inf", which are skipped like a missing number.
        if (end == average.c_str() + 6 || !std::isfinite(value))
            continue;
        if (kind == "full")
            full = value;
        else if (kind == "some")
            some = value;
    }
    // The worse state is tested first: with some at 40 and full at 12 the result is critical, not
    // warning.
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
        // An entry may come without an address, so that is checked before its family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || name != entry->ifa_name)
            continue;
        char host[1025];
        // The numeric flag gives the address as digits and keeps a name lookup out of the call.
        if (::getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0) {
            address = host;
            break;
        }
    }
    ::freeifaddrs(list);
    return address;
}

} // namespace harbex
