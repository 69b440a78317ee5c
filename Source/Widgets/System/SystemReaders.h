#pragma once

#include "Widgets/System/ThermalState.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// Tick sums over all processors since boot.
struct CpuTicks {
    std::uint64_t user = 0, system = 0, nice = 0, idle = 0;
};

// Memory counters in bytes, in the sampler's terms: "internal" is anonymous
// memory, of which "purgeable" can be dropped; "external" is file-backed cache.
struct MemoryCounters {
    std::uint64_t internal = 0, purgeable = 0, wired = 0, compressed = 0, external = 0;
    std::uint64_t swapUsed = 0;
    bool swapKnown = false;
};

struct NetworkBytes {
    std::uint64_t received = 0, sent = 0;
};

struct NetworkConnection {
    std::string kind;                   // "Wi-Fi", "Ethernet" or the interface's own name
    std::optional<std::string> address; // numeric IPv4
    bool operator==(const NetworkConnection&) const = default;
};

// How hard the kernel finds it to give out memory.
enum class MemoryPressure { normal, warning, critical };

// What the system monitor reads each sample. Every read may fail on its own.
class SystemReader {
public:
    virtual ~SystemReader() = default;
    virtual std::optional<CpuTicks> cpuTicks() = 0;
    virtual std::optional<MemoryCounters> memory() = 0;
    virtual std::optional<NetworkBytes> networkBytes() = 0;
    virtual std::optional<NetworkConnection> primaryConnection() = 0;
    virtual std::uint64_t memoryTotal() = 0;
    virtual int coreCount() = 0;
    virtual std::vector<double> loadAverage() = 0;
    virtual MemoryPressure memoryPressure() { return MemoryPressure::normal; }
    virtual ThermalState thermalState() { return ThermalState::unknown; }
};

// Reads /proc and /sys under `root` ("/" for the running machine).
class ProcSystemReader : public SystemReader {
public:
    explicit ProcSystemReader(std::filesystem::path root = "/");
    ~ProcSystemReader() override;
    ProcSystemReader(const ProcSystemReader&) = delete;
    ProcSystemReader& operator=(const ProcSystemReader&) = delete;

    std::optional<CpuTicks> cpuTicks() override;
    std::optional<MemoryCounters> memory() override;
    std::optional<NetworkBytes> networkBytes() override;
    std::optional<NetworkConnection> primaryConnection() override;
    std::uint64_t memoryTotal() override;
    int coreCount() override;
    std::vector<double> loadAverage() override;
    // From the kernel's pressure-stall figures (proc/pressure/memory) over the
    // last 10 s: critical when every task stalled on memory for 10 % of the
    // time or more ("full"), warning when some task did for 10 % or more
    // ("some"); normal below that and when the file can't be read.
    MemoryPressure memoryPressure() override;
    static MemoryPressure memoryPressure(const std::string& pressureFile);
    // Thermal zones' trip points and the processors' throttle counters (ThermalStateReader).
    ThermalState thermalState() override { return thermal.read(); }

    // An interface counts as a physical port when the kernel lists a device
    // behind it: loopback, tunnels, bridges, veth pairs and other virtual
    // interfaces have none.
    bool isPhysicalInterface(const std::string& name) const;
    bool isWirelessInterface(const std::string& name) const;

private:
    // A file the reader reads at every sample. One of the kernel's own (on
    // procfs) is read again through the descriptor it was first opened with:
    // each reading from the start is made afresh, and opening it was much of
    // what a reading cost. Any other file is opened each time, as it may be
    // replaced.
    struct SampledFile {
        std::filesystem::path path;
        int descriptor = -1;
        ~SampledFile();
        // The whole file into `text`; false when it can't be read.
        bool read(std::string& text);
    };

    std::filesystem::path root;
    ThermalStateReader thermal{root};
    SampledFile statFile{root / "proc/stat"};
    SampledFile meminfoFile{root / "proc/meminfo"};
    SampledFile netDevFile{root / "proc/net/dev"};
    // Whether each interface of the last reading is physical, in its order. An
    // interface keeps its kind while it exists, so the kernel is asked again only
    // when the list of interfaces changes: asking was most of a sample's cost.
    struct InterfaceKinds {
        std::vector<std::string> names;
        std::vector<bool> physical;
    };
    InterfaceKinds interfaceKinds;
};

// The numeric IPv4 address of an interface of this machine, if it has one.
std::optional<std::string> interfaceIPv4Address(const std::string& name);

} // namespace harbex
