/*
 * Runs a real HTTP server on its own thread, so client code is tested over a socket. A test
 * registers answers, points the client at site() and then reads seen(). Requests arrive on the
 * server's threads, so the handler, answer() and seen() share one mutex.
 */
#pragma once

#include "Support/WaitUntil.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace harbex::testing {

// A stand-in for the feedback web service on 127.0.0.1: answers by path with
// a status and a body, and keeps every request with its headers and body.
class FeedbackServer {
public:
    struct Seen {
        std::string method;
        std::string path;
        std::map<std::string, std::string> headers;
        std::string body;
    };
    struct Answer {
        int status = 200;
        std::string body;
        std::string type = "application/json";
    };

    FeedbackServer() {
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        server.set_keep_alive_max_count(1);
        // The port is known before the thread starts and does not change afterwards, so site()
        // needs no lock.
        port = server.bind_to_any_port("127.0.0.1");
        auto handle = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            Seen seen{request.method, request.path, {}, request.body};
            for (const auto& [name, value] : request.headers)
                seen.headers[name] = value;
            // Recorded before the lookup, so a request that ends in 404 shows up in seen() too.
            requests.push_back(seen);
            auto found = answers.find(request.method + " " + request.path);
            if (found == answers.end()) {
                response.status = 404;
                return;
            }
            response.status = found->second.status;
            response.set_content(found->second.body, found->second.type);
        };
        server.Get(R"(/.*)", handle);
        server.Post(R"(/.*)", handle);
        thread = std::thread([this] { server.listen_after_bind(); });
        // A stop() before the loop runs could go unheeded and leave the destructor's join waiting.
        EXPECT_TRUE(waitUntil([this] { return server.is_running(); }));
    }
    // The handler reaches the members through this, so the thread has to end before they are
    // destroyed.
    ~FeedbackServer() {
        server.stop();
        if (thread.joinable())
            thread.join();
    }

    void answer(const std::string& methodAndPath, int status, std::string body, std::string type = "application/json") {
        std::lock_guard lock(mutex);
        // Replaces an earlier answer for the same key, so a test can let "POST /api/feedback" fail
        // first and succeed on the next try.
        answers[methodAndPath] = {status, std::move(body), std::move(type)};
    }
    std::string site() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex);
        return requests;
    }

private:
    httplib::Server server;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::map<std::string, Answer> answers;
    std::vector<Seen> requests;
};

} // namespace harbex::testing
