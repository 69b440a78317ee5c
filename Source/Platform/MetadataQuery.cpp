/*
 * Searches the index on a serial queue, publishes the results on the main queue, and searches
 * again after the index changes. Each start and stop raises `generation`, so an answer asked for
 * before then is dropped when it arrives.
 */
#include "Platform/MetadataQuery.h"

namespace harbex {

MetadataQuery::MetadataQuery(SpotlightIndex& i) : index(i) {}

MetadataQuery::~MetadataQuery() { stop(); }

bool MetadataQuery::isWellFormed(const std::string& queryString) {
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < queryString.size(); ++i) {
        const char c = queryString[i];
        if (quoted) {
            if (c == '\\') {
                // Steps over the escaped character, so an escaped quote does not end the string; a
                // backslash at the very end has nothing to escape.
                if (++i == queryString.size())
                    return false;
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"')
            quoted = true;
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth < 0)
            return false;
    }
    return !quoted && depth == 0 && !queryString.empty();
}

bool MetadataQuery::start(Request request) {
    stop();
    if (!isWellFormed(request.queryString))
        return false;
    current = std::move(request);
    started = true;
    ++generation;
    // Changes of the index while the query runs reach it as batched updates.
    indexChanged = index.changed.connect([this, alive = std::weak_ptr<int>(lifetime)] {
        // Handled on the main queue, where `started` and `batch` belong. A pending batch will
        // cover this change too.
        MainQueue::shared().post([this, alive] {
            if (alive.expired() || !started || batch.isPending())
                return;
            batch = MainQueue::shared().postAfter(current.batchingInterval, [this, alive] {
                if (!alive.expired() && started)
                    gather(false);
            });
        });
    });
    gather(true);
    return true;
}

// The last results and the count of disabled updates survive a stop.
void MetadataQuery::stop() {
    started = false;
    ++generation;
    batch.cancel();
    indexChanged = Subscription();
}

void MetadataQuery::enableUpdates() {
    // After two disableUpdates() calls the first enable leaves 1 and stays silent; the second
    // reaches 0 and emits once, however many gathers landed meanwhile.
    if (disabled > 0 && --disabled == 0 && updateWaiting) {
        updateWaiting = false;
        didUpdate.emit();
    }
}

void MetadataQuery::gather(bool first) {
    const std::uint64_t asked = generation;
    // The request is copied, so the search does not read `current` while the main thread replaces
    // it.
    queue.async([this, asked, first, request = current, alive = std::weak_ptr<int>(lifetime)] {
        auto found = index.search(request.text, request.scopes, request.limit);
        MainQueue::shared().post([this, asked, first, found = std::move(found), alive]() mutable {
            // `alive` is tested first, since the other two are members of an object that may be
            // gone.
            if (alive.expired() || asked != generation || !started)
                return;
            items = std::move(found);
            if (disabled > 0) {
                updateWaiting = true;
            } else {
                didUpdate.emit();
            }
            if (first)
                didFinishGathering.emit();
        });
    });
}

} // namespace harbex
