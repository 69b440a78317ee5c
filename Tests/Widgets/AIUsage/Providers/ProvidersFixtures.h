/*
 * Gives provider tests a private home folder and a local HTTP server, so that they touch neither
 * the user's files nor a remote service. The home swaps environment variables for its lifetime and
 * puts them back at the end. The server binds its port when constructed, answers from its own
 * thread once started, and keeps a copy of each routed request under a mutex for the test to look
 * at.
 */
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// A fresh folder that stands in for the user's home; HOME points at it (and
// the variables that move the tools' folders are cleared) while a test runs.
class ProvidersHome {
public:
    ProvidersHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "harbex-providers-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs a writable buffer and the
        // pattern then holds the real path.
        path = ::mkdtemp(pattern.data()) ? pattern : std::string();
        for (const char* name : {"HOME", "CLAUDE_CONFIG_DIR", "CODEX_HOME", "USER"}) {
            const char* value = std::getenv(name);
            // Saved before it is cleared; nullopt marks a variable that wasn't set, which differs
            // from one set to an empty text.
            saved.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
            ::unsetenv(name);
        }
        ::setenv("HOME", path.c_str(), 1);
        ::setenv("USER", "tester", 1);
    }
    ~ProvidersHome() {
        for (const auto& [name, value] : saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        // With an error code remove_all reports a failure instead of throwing, which would end the
        // program from a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    // A copy would restore the variables and remove the folder a second time.
    ProvidersHome(const ProvidersHome&) = delete;
    ProvidersHome& operator=(const ProvidersHome&) = delete;

    // Writes a file under the home, making its folders.
    std::string write(const std::string& relative, const std::string& text, std::filesystem::perms perms =
                                                                                std::filesystem::perms::owner_read |
                                                                                std::filesystem::perms::owner_write) const {
        // The path must be relative: joining an absolute one would drop the home and write outside
        // it.
        const std::filesystem::path file = std::filesystem::path(path) / relative;
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the permissions change.
        std::ofstream(file, std::ios::binary) << text;
        std::filesystem::permissions(file, perms);
        return file.string();
    }

    std::string path;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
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
            // Header names are compared without regard to case. A missing header and an empty one
            // both give an empty text.
            const auto found = headers.find(name);
            return found == headers.end() ? std::string() : found->second;
        }
    };

    LocalServer() {
        // A proxy set in the environment must not swallow requests to this server.
        ::setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        // Closes each connection after one request, so an idle one can't hold up stop().
        server.set_keep_alive_max_count(1);
        // Bound here rather than in start(), so url() is already right while routes are being set
        // up.
        port = server.bind_to_any_port("127.0.0.1");
    }
    ~LocalServer() { stop(); }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Returns once the server is listening, so a request made right after it isn't refused.
    void start() {
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Can be called again, as a joined thread is no longer joinable. The destructor relies on it:
    // the thread uses this object and must end before the members go.
    void stop() {
        server.stop();
        if (thread.joinable())
            thread.join();
    }

    // Answers `path` (GET or POST) with `respond`, recording each request before it answers.
    void route(const std::string& path, std::function<void(const httplib::Request&, httplib::Response&)> respond) {
        auto handler = [this, respond](const httplib::Request& request, httplib::Response& response) {
            {
                // The lock ends before respond runs, so a responder may call requests() without a
                // deadlock.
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
        // Captures by value, because the answer is given long after the arguments are gone.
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
