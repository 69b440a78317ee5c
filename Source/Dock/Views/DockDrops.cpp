/*
 * Loads dragged files, ends dock drags and opens files with an app. fileLoads turns a payload into
 * loads, and loadFileURLs runs them and gathers their results in a shared collector, which the
 * last one to finish hands to the main queue.
 */
#include "Dock/Views/DockDrops.h"

#include "Dock/Model/DockModel.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Platform/URLComponents.h"
#include "Platform/Workspace.h"

#include <memory>
#include <mutex>

namespace harbex::DockDrops {

namespace {

// One call's results, one place per load, so that the order is the drag's own.
struct Collector {
    std::mutex lock;
    std::vector<std::optional<std::string>> results;
    std::size_t remaining = 0;
    std::function<void(std::vector<std::string>)> completion;

    // Called once, when no result is outstanding, so it moves the results out without the lock.
    // With three loads of which the second failed, the completion gets the first and third.
    void deliver() {
        std::vector<std::string> urls;
        for (auto& result : results)
            if (result)
                urls.push_back(std::move(*result));
        MainQueue::shared().post([completion = std::move(completion), urls = std::move(urls)] {
            if (completion)
                completion(urls);
        });
    }
};

} // namespace

void loadFileURLs(std::vector<FileURLLoad> loads, std::function<void(std::vector<std::string>)> completion) {
    // Each load's callback shares the collector, so it lives until the last one is released, after
    // this call has returned.
    auto collector = std::make_shared<Collector>();
    collector->completion = std::move(completion);
    collector->results.resize(loads.size());
    collector->remaining = loads.size();
    if (loads.empty()) {
        collector->deliver();
        return;
    }
    for (std::size_t index = 0; index < loads.size(); ++index) {
        // A loader that calls back twice would lower the count twice and deliver too early; the
        // flag lets only its first call count.
        auto once = std::make_shared<std::once_flag>();
        auto done = [collector, index, once](std::optional<std::string> url) {
            std::call_once(*once, [&] {
                bool last = false;
                {
                    // Storing the result and lowering the count share one lock, so exactly one
                    // callback sees zero.
                    std::lock_guard guard(collector->lock);
                    collector->results[index] = std::move(url);
                    last = --collector->remaining == 0;
                }
                if (last)
                    collector->deliver();
            });
        };
        if (loads[index])
            loads[index](done);
        else
            done(std::nullopt);
    }
}

std::vector<FileURLLoad> fileLoads(const ui::DragPayload& payload) {
    std::vector<FileURLLoad> loads;
    if (payload.type != DockDragTypes::fileURL)
        return loads;
    for (const std::string& item : payload.items) {
        loads.push_back([item](std::function<void(std::optional<std::string>)> done) {
            // Qt hands local files over as paths; a URL that is still one is decoded here.
            const std::optional<std::string> path = URLText::filePath(item);
            if (!path || path->empty() || path->front() != '/')
                done(std::nullopt);
            else
                done(FileSystem::standardizedPath(*path));
        });
    }
    return loads;
}

void showDraggedItem(DockModel& model, const std::function<void()>& endGhost) {
    // A folder hover that this same event started is cleared after it.
    MainQueue::shared().post([&model] { model.disarmFolder(); });
    // Clearing this also tells the watchdog that the drag is over.
    model.draggingID = std::nullopt;
    if (endGhost)
        endGhost();
}

void openFiles(Workspace& workspace, const std::string& appPath, const std::vector<std::string>& files) {
    // Without files the app is not even brought forward.
    if (files.empty())
        return;
    OpenConfiguration configuration;
    configuration.activates = true;
    workspace.open(files, appPath, configuration, nullptr);
}

} // namespace harbex::DockDrops
