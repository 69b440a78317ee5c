#pragma once

#include "Foundation/MainQueue.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/Signal.h"
#include "Foundation/Subscription.h"
#include "Platform/SpotlightIndex.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

// A live Spotlight query: gathers once, then keeps its results current while
// it runs, announcing updates at most every `batchingInterval`. Main thread only;
// the search itself runs on a queue of its own.
class MetadataQuery {
public:
    struct Request {
        // The metadata query string a Mac would be given. The stand-in checks
        // that it is well formed and otherwise searches `text` by binding it.
        std::string queryString;
        std::string text;
        std::vector<std::string> scopes;
        double batchingInterval = 0.25; // seconds
        std::size_t limit = 1000;
    };

    explicit MetadataQuery(SpotlightIndex& index);
    ~MetadataQuery();
    MetadataQuery(const MetadataQuery&) = delete;
    MetadataQuery& operator=(const MetadataQuery&) = delete;

    // False when the query string is rejected; nothing starts then.
    bool start(Request request);
    void stop();
    bool isStarted() const { return started; }
    const Request& request() const { return current; }

    // Sorted by last-used date, newest first.
    const std::vector<MetadataItem>& results() const { return items; }
    void disableUpdates() { ++disabled; }
    void enableUpdates();

    Signal<> didUpdate;
    Signal<> didFinishGathering;

    // Whether a query string is well formed: balanced parentheses outside
    // quoted strings, every quote closed, and a backslash escaping one character.
    static bool isWellFormed(const std::string& queryString);

private:
    void gather(bool first);

    SpotlightIndex& index;
    Request current;
    bool started = false;
    int disabled = 0;
    bool updateWaiting = false;
    std::uint64_t generation = 0;
    std::vector<MetadataItem> items;
    TaskHandle batch;
    Subscription indexChanged;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
    SerialQueue queue{"Harbex.MetadataQuery"};
};

} // namespace harbex
