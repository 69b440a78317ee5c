/*
 * Serves prepared answers over real HTTP on a free local port, so that tests can point fetching
 * code at url() and then look at what was asked. The constructor returns once the server is
 * running, and the destructor stops it and joins its thread. Handlers run on the server's threads
 * while tests read from their own, so the routes and the request log share one mutex.
 */
#pragma once

#include "Support/WaitUntil.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace harbex::testing {

// A real HTTP server on 127.0.0.1 that answers from recorded bodies and keeps
// every request it saw, with its decoded query.
class LoopbackServer {
public:
    struct Seen {
        std::string path;   // decoded
        std::string target; // as sent, with its encoding and query
        std::multimap<std::string, std::string> params;
        std::string userAgent;
        // The "<absent>" text lets a test tell a missing parameter from an empty one.
        std::string param(const std::string& name) const {
            const auto found = params.find(name);
            return found == params.end() ? std::string("<absent>") : found->second;
        }
    };
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer() {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        // One request a connection, so that stopping never waits for an idle client.
        server.set_keep_alive_max_count(1);
        // Binding before listening makes the port known here, so url() holds as soon as the
        // constructor returns.
        port = server.bind_to_any_port("127.0.0.1");
        // One pattern takes every GET and looks the path up in handlers at that moment, so routes
        // can be added while the server runs.
        server.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            Handler handler;
            {
                std::lock_guard lock(mutex);
                // Logged before the answer is made, and for unknown paths too: a count of 1 means
                // asked, not yet answered.
                seen.push_back({request.path,
                                request.target,
                                {request.params.begin(), request.params.end()},
                                request.get_header_value("User-Agent")});
                // The handler is copied out and called after the lock is released, so it may take
                // its time or call count() without a deadlock.
                const auto found = handlers.find(request.path);
                if (found != handlers.end())
                    handler = found->second;
            }
            if (handler)
                handler(request, response);
            else
                response.status = 404;
        });
        thread = std::thread([this] { server.listen_after_bind(); });
        EXPECT_TRUE(waitUntil([this] { return server.is_running(); }));
    }
    ~LoopbackServer() {
        server.stop();
        if (thread.joinable())
            thread.join();
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Matches the whole decoded path without its query; a second route for the same path replaces
    // the first.
    void route(const std::string& path, Handler handler) {
        std::lock_guard lock(mutex);
        handlers[path] = std::move(handler);
    }
    void answer(const std::string& path, int status, const std::string& body) {
        route(path, [status, body](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body, "application/json");
        });
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
    std::vector<Seen> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
    std::size_t count(const std::string& path) {
        std::lock_guard lock(mutex);
        std::size_t n = 0;
        for (const Seen& request : seen)
            n += request.path == path;
        return n;
    }

private:
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::map<std::string, Handler> handlers;
    std::vector<Seen> seen;
};

} // namespace harbex::testing
