#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace harbex {

// The writes of the steps left with "Continue", run together a moment later,
// so that the page can slide away before the settings change under it. The
// scheduled flush holds the queue weakly: a queue that is gone runs nothing.
// Main thread.
class PendingSteps : public std::enable_shared_from_this<PendingSteps> {
public:
    static constexpr double delay = 0.5; // seconds from the first action added since the last flush

    static std::shared_ptr<PendingSteps> make() { return std::make_shared<PendingSteps>(); }

    void add(std::function<void()> action);
    // Runs every queued action in the order added and empties the queue.
    void flush();

    bool scheduled = false;
    std::size_t count() const { return queue.size(); }

private:
    std::vector<std::function<void()>> queue;
};

} // namespace harbex
