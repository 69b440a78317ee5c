#pragma once

#include "Foundation/Http/HttpAddress.h"

#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace harbex {

// Requests waiting to run, in the order they came, where at most `perHost` run
// at a time to any one service (scheme, host and port): a service that hangs
// holds back only the requests made to it. Not locked: its owner's lock guards it.
template <typename Item>
class HttpRequestLanes {
public:
    explicit HttpRequestLanes(std::size_t perHost) : perHost_(perHost < 1 ? 1 : perHost) {}

    // The service a request goes to; addresses that can't be read share one.
    static std::string laneOf(std::string_view url) {
        const auto address = HttpAddress::parse(url);
        return address ? address->origin() : std::string();
    }

    void push(std::string lane, Item item) { waiting.push_back(Waiting{std::move(lane), std::move(item)}); }

    // How many waiting requests may start now.
    std::size_t runnable() const {
        std::size_t count = 0;
        std::map<std::string_view, std::size_t> starting;
        for (const auto& request : waiting) {
            if (runningIn(request.lane) + starting[request.lane] < perHost_) {
                ++starting[request.lane];
                ++count;
            }
        }
        return count;
    }

    // The first waiting request whose service has room, counted as running
    // until finished() is called with its lane.
    std::optional<std::pair<std::string, Item>> take() {
        for (auto request = waiting.begin(); request != waiting.end(); ++request) {
            if (runningIn(request->lane) >= perHost_)
                continue;
            std::pair<std::string, Item> taken{std::move(request->lane), std::move(request->item)};
            waiting.erase(request);
            ++running[taken.first];
            return taken;
        }
        return std::nullopt;
    }

    void finished(const std::string& lane) {
        const auto found = running.find(lane);
        if (found != running.end() && --found->second == 0)
            running.erase(found);
    }

    bool empty() const { return waiting.empty(); }
    void clear() { waiting.clear(); }

private:
    struct Waiting {
        std::string lane;
        Item item;
    };

    std::size_t runningIn(std::string_view lane) const {
        const auto found = running.find(lane);
        return found == running.end() ? 0 : found->second;
    }

    std::size_t perHost_;
    std::deque<Waiting> waiting;
    std::map<std::string, std::size_t, std::less<>> running;
};

} // namespace harbex
