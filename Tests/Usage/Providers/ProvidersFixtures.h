#pragma once

#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A fresh folder that stands in for the user's home; HOME points at it, and
// the variables that move the tools' folders are cleared, while a test runs.
class ProvidersHome : public harbex::testing::TemporaryHome {
public:
    // Writes a file under the home, making its folders.
    std::string write(const std::string& relative, const std::string& text,
                      std::filesystem::perms perms = std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_write) const {
        const std::string written = file(relative, text);
        std::filesystem::permissions(written, perms);
        return written;
    }

private:
    harbex::testing::ScopedEnvironment claudeConfig{"CLAUDE_CONFIG_DIR", std::nullopt};
    harbex::testing::ScopedEnvironment codexHome{"CODEX_HOME", std::nullopt};
    harbex::testing::ScopedEnvironment user{"USER", "tester"};
};

// A real HTTP server on 127.0.0.1 for one test, with every request it saw.
class LocalServer {
public:
    struct Seen {
        std::string method;
        std::string path;
        std::string body;
        httplib::Headers headers;
        std::string header(const std::string& name) const {
            const auto found = headers.find(name);
            return found == headers.end() ? std::string() : found->second;
        }
    };

    LocalServer() {
        // A proxy set in the environment must not swallow requests to this server.
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        server.set_keep_alive_max_count(1);
        port = server.bind_to_any_port("127.0.0.1");
    }
    ~LocalServer() { stop(); }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    void start() {
        thread = std::thread([this] { server.listen_after_bind(); });
        // stop() does nothing to a server that has not started listening yet.
        EXPECT_TRUE(harbex::testing::waitUntil([this] { return server.is_running(); }));
    }
    void stop() {
        server.stop();
        if (thread.joinable())
            thread.join();
    }

    // Answers `path` (GET or POST) with `respond`, recording each request before it answers.
    void route(const std::string& path, std::function<void(const httplib::Request&, httplib::Response&)> respond) {
        auto handler = [this, respond](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex);
                seen.push_back({request.method, request.path, request.body, request.headers});
            }
            respond(request, response);
        };
        server.Get(path, handler);
        server.Post(path, handler);
    }
    // A fixed answer.
    void answer(const std::string& path, int status, const std::string& body,
                std::vector<std::pair<std::string, std::string>> headers = {}) {
        route(path, [=](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            for (const auto& [name, value] : headers)
                response.set_header(name, value);
            response.set_content(body, "application/json");
        });
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }

    std::vector<Seen> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }

    httplib::Server server;
    int port = 0;

private:
    std::thread thread;
    std::mutex mutex;
    std::vector<Seen> seen;
};
