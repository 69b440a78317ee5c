#include "Foundation/Http/HttpClient.h"
#include "Foundation/MainQueue.h"
#include "Support/WaitUntil.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace harbex;

namespace {

// A port on 127.0.0.1 that nothing listens on. The socket stays bound while it
// lives, so that no client socket can take the port and connect to itself.
class UnlistenedPort {
public:
    UnlistenedPort() : socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~UnlistenedPort() { ::close(socket); }
    UnlistenedPort(const UnlistenedPort&) = delete;
    UnlistenedPort& operator=(const UnlistenedPort&) = delete;

    int socket;
    int port = 0;
};

bool httpLibraryLoaded() { return ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

// Before any test: the program itself must not bring the library in.
const bool httpLibraryLoadedAtStart = httpLibraryLoaded();

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy set in the environment must not swallow requests to the test server.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        addRoutes();
        // Closed after each answer, so that stopping the server never waits for an idle kept-alive connection.
        server.set_keep_alive_max_count(1);
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        // stop() does nothing to a server that has not started listening yet.
        ASSERT_TRUE(harbex::testing::waitUntil([&] { return server.is_running(); }));
    }

    void TearDown() override {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        release.notify_all();
        server.stop();
        if (serverThread.joinable())
            serverThread.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    HttpClient::Result send(HttpRequest request) { return client.sendSynchronously(request); }

    httplib::Server server;
    std::thread serverThread;
    int port = 0;
    std::mutex mutex;
    std::condition_variable release;
    bool released = false; // lets a slow handler finish when the test ends
    std::condition_variable arrived;
    int slowRequestsArrived = 0;
    HttpClient client;

private:
    void addRoutes() {
        server.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("X-Harbex-Test", "42");
            response.set_content("hello, world", "text/plain");
        });
        const auto echo = [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("X-Method", request.method);
            response.set_header("X-Authorization", request.get_header_value("Authorization"));
            response.set_header("X-Content-Type", request.get_header_value("Content-Type"));
            response.set_content(request.body, "text/plain");
        };
        server.Post("/echo", echo);
        server.Put("/echo", echo);
        server.Patch("/echo", echo);
        server.Delete("/echo", echo);
        server.Get("/query", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(request.get_param_value("q") + "|" + request.get_param_value("k&"), "text/plain");
        });
        server.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            response.set_content("status " + std::string(request.matches[1]), "text/plain");
        });
        // /hop/N redirects N times before it answers.
        server.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const int remaining = std::stoi(request.matches[1]);
            if (remaining == 0)
                return response.set_content("arrived", "text/plain");
            response.set_redirect("/hop/" + std::to_string(remaining - 1));
        });
        server.Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("file:///etc/passwd");
        });
        server.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex);
            ++slowRequestsArrived;
            arrived.notify_all();
            release.wait_for(lock, std::chrono::seconds(5), [this] { return released; });
            response.set_content("late", "text/plain");
        });
    }
};

TEST_F(HttpClientTest, GetReturnsStatusBodyAndHeadersLookedUpWithoutCase) {
    auto result = send({.url = url("/hello")});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->body, "hello, world");
    EXPECT_EQ(result->header("x-harbex-test"), "42");
    EXPECT_EQ(result->header("CONTENT-TYPE"), "text/plain");
    EXPECT_EQ(result->header("X-Missing"), std::nullopt);

    auto head = send({.method = "HEAD", .url = url("/hello")});
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
}

// libcurl and the TLS, Kerberos and LDAP libraries it brings would be the
// dynamic linker's work at every start: the client opens it with its first request.
TEST_F(HttpClientTest, TheLibraryIsOpenedByTheFirstRequestNotWithTheProgram) {
    EXPECT_FALSE(httpLibraryLoadedAtStart);
    auto result = send({.url = url("/hello")});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_TRUE(httpLibraryLoaded());
}

TEST_F(HttpClientTest, MethodsBodyAndHeadersReachTheServer) {
    struct Case {
        std::string method;
        std::string body;
    };
    for (const Case& c :
         std::vector<Case>{{"POST", R"({"model":"x"})"}, {"PUT", "put body"}, {"PATCH", "patch"}, {"DELETE", ""}}) {
        SCOPED_TRACE(c.method);
        auto result = send({.method = c.method,
                            .url = url("/echo"),
                            .headers = {{"Authorization", "Bearer t0ken"}, {"Content-Type", "application/json"}},
                            .body = c.body});
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->status, 200);
        EXPECT_EQ(result->header("X-Method"), c.method);
        EXPECT_EQ(result->header("X-Authorization"), "Bearer t0ken");
        EXPECT_EQ(result->header("X-Content-Type"), "application/json");
        EXPECT_EQ(result->body, c.body);
    }
}

TEST_F(HttpClientTest, ErrorStatusesAreResponses) {
    for (const int status : {404, 429, 500}) {
        auto result = send({.url = url("/status/" + std::to_string(status))});
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->status, status);
        EXPECT_EQ(result->body, "status " + std::to_string(status));
    }
}

TEST_F(HttpClientTest, FollowsAtMostFiveRedirectsOverHttpOnly) {
    auto fiveHops = send({.url = url("/hop/5")});
    ASSERT_TRUE(fiveHops) << fiveHops.error().message;
    EXPECT_EQ(fiveHops->status, 200);
    EXPECT_EQ(fiveHops->body, "arrived");
    EXPECT_EQ(fiveHops->header("Location"), std::nullopt) << "headers are those of the final response";

    auto sixHops = send({.url = url("/hop/6")});
    ASSERT_FALSE(sixHops);
    EXPECT_EQ(sixHops.error().kind, HttpError::Kind::other);

    auto toFile = send({.url = url("/to-file")});
    ASSERT_FALSE(toFile);
    EXPECT_EQ(toFile.error().kind, HttpError::Kind::invalidURL);
}

TEST_F(HttpClientTest, QueryItemsArriveDecoded) {
    const std::string text = "one two & three=4/é?#";
    auto result = send({.url = appendingQueryItems(url("/query"), {{"q", text}, {"k&", "v"}})});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->body, text + "|v");
}

TEST_F(HttpClientTest, SlowServerTimesOutWithAMessageThatLeavesOutTheQuery) {
    auto result = send({.url = url("/slow?token=secret"), .timeoutSeconds = 0.3});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpError::Kind::timedOut);
    EXPECT_EQ(result.error().message, "The request to " + url("/slow") + " timed out.");
}

TEST_F(HttpClientTest, RefusedConnectionCannotConnect) {
    UnlistenedPort unlistened;
    ASSERT_GT(unlistened.port, 0);
    auto result = send({.url = "http://127.0.0.1:" + std::to_string(unlistened.port) + "/x", .timeoutSeconds = 5});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpError::Kind::cannotConnect);
    EXPECT_FALSE(result.error().message.empty());
}

TEST_F(HttpClientTest, InvalidAddressesAndOtherSchemesAreRejected) {
    for (const std::string address :
         {"file:///etc/passwd", "ftp://127.0.0.1/", "", "no scheme at all", "http://", "http://[::1"}) {
        SCOPED_TRACE(address);
        auto result = send({.url = address});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind, HttpError::Kind::invalidURL);
        EXPECT_FALSE(result.error().message.empty());
    }
}

TEST_F(HttpClientTest, SendCompletesOnTheMainQueue) {
    ManualClock clock;
    struct Outcome {
        int status = 0;
        HttpError::Kind error = HttpError::Kind::other;
        bool onMainThread = false;
    };
    auto outcomes = std::make_shared<std::vector<Outcome>>();
    const std::vector<std::string> addresses = {url("/hello"),      url("/status/404"), url("/hello"),
                                                url("/status/500"), url("/hello"),      "file:///etc/passwd"};
    for (const auto& address : addresses) {
        client.send({.url = address}, [outcomes](HttpClient::Result result) {
            Outcome outcome;
            outcome.onMainThread = MainQueue::shared().isMainThread();
            if (result)
                outcome.status = result->status;
            else
                outcome.error = result.error().kind;
            outcomes->push_back(outcome);
        });
    }
    EXPECT_TRUE(outcomes->empty()) << "completions wait for the main queue";

    ASSERT_TRUE(clock.runUntil([&] { return outcomes->size() == addresses.size(); }, 10));
    int ok = 0, notFound = 0, serverError = 0, invalid = 0;
    for (const auto& outcome : *outcomes) {
        EXPECT_TRUE(outcome.onMainThread);
        ok += outcome.status == 200;
        notFound += outcome.status == 404;
        serverError += outcome.status == 500;
        invalid += outcome.status == 0 && outcome.error == HttpError::Kind::invalidURL;
    }
    EXPECT_EQ(ok, 3);
    EXPECT_EQ(notFound, 1);
    EXPECT_EQ(serverError, 1);
    EXPECT_EQ(invalid, 1);
}

TEST_F(HttpClientTest, DestroyingAClientAbortsItsRequestsAndDropsTheirCompletions) {
    ManualClock clock;
    bool completed = false;
    {
        HttpClient local(1);
        local.send({.url = url("/slow")}, [&](HttpClient::Result) { completed = true; });
        local.send({.url = url("/hello")}, [&](HttpClient::Result) { completed = true; });
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [this] { return slowRequestsArrived == 1; }));
    }
    clock.runDue();
    EXPECT_FALSE(completed);
}

TEST(URLQuery, EncodesQueryItems) {
    struct Case {
        std::string text, encoded;
    };
    for (const Case& c : std::vector<Case>{{"", ""},
                                           {"AZaz09-._~", "AZaz09-._~"},
                                           {"a b&c=d/e?f#g+h", "a%20b%26c%3Dd%2Fe%3Ff%23g%2Bh"},
                                           {"é", "%C3%A9"}})
        EXPECT_EQ(urlEncode(c.text), c.encoded) << c.text;

    struct Append {
        std::string url;
        std::vector<std::pair<std::string, std::string>> items;
        std::string expected;
    };
    for (const Append& c : std::vector<Append>{
             {"https://h/p", {}, "https://h/p"},
             {"https://h/p", {{"a", "1"}, {"b", "two words"}}, "https://h/p?a=1&b=two%20words"},
             {"https://h/p?z=0", {{"a", "1"}}, "https://h/p?z=0&a=1"},
             {"https://h/p?", {{"a", "1"}}, "https://h/p?a=1"},
         })
        EXPECT_EQ(appendingQueryItems(c.url, c.items), c.expected) << c.url;
}

} // namespace
