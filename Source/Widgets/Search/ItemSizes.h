#pragma once

#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace harbex {

// On-disk sizes of the files, folders and app bundles the search popup lists:
// each path is worked out once on the serial queue "Harbex.ItemSizes" and kept
// for every row that shows it. Main thread only, apart from the computations.
class ItemSizes {
public:
    struct Size {
        std::int64_t bytes = 0; // allocated on disk (a file's length when that cannot be read)
        bool isPartial = false; // counting stopped early: bytes is a lower bound
        bool operator==(const Size&) const = default;
    };

    static constexpr std::size_t capacity = 2000;
    static constexpr double folderTimeBudget = 1.0; // seconds
    static constexpr std::size_t clockEvery = 500;  // items between looks at the clock

    // Seconds on a monotonic clock; the folder count reads it at the start and every 500 items.
    using Clock = std::function<double()>;
    static double steadySeconds();

    explicit ItemSizes(Clock clock = steadySeconds);
    ~ItemSizes();

    static ItemSizes& shared();
    static void resetSharedForTesting(std::unique_ptr<ItemSizes> sizes = nullptr);

    Published<std::map<std::string, Size>> sizes;

    std::optional<Size> size(const std::string& path) const;
    // Makes sure the size is being or has been worked out; `isFolder` counts
    // everything inside (folders, packages and app bundles).
    void request(const std::string& path, bool isFolder);
    bool isPending(const std::string& path) const { return pending.count(path) > 0; }
    // How many computations were started (tests).
    std::size_t computationsStarted() const { return started; }

    static std::optional<Size> fileSize(const std::string& path);
    static std::optional<Size> folderSize(const std::string& path, const Clock& clock);

private:
    void store(const std::string& path, Size size);

    Clock clock;
    std::set<std::string> pending;
    // Paths by last use, least recent first: the one that goes when the map is full.
    std::list<std::string> recency;
    std::map<std::string, std::list<std::string>::iterator> recencyPlace;
    std::size_t started = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::unique_ptr<SerialQueue> queue;
};

} // namespace harbex
