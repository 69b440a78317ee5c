/*
 * Sends requests from an HTTP client to a real server on this machine, both inside the test
 * process and through a helper program, and checks answers, errors, limits and ordering. The
 * fixture starts the server before each test with routes that echo, redirect, stall or send bodies
 * of a chosen size. Tests either block in sendSynchronously or use send, whose completions run
 * when a ManualClock turns the main queue. Stalled handlers and tests meet through one mutex:
 * `arrived` tells a test that a handler has been entered, `release` lets the handler finish.
 */
#include "Foundation/Http/HttpClient.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Support/WaitUntil.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace harbex;

namespace {

// A port on 127.0.0.1 that nothing listens on. The socket stays bound while it
// lives, so that no client socket can take the port and connect to itself.
class UnlistenedPort {
public:
    // The port is left at 0, so the system picks a free one at bind and getsockname reads it back.
    // Since listen is not called, a connection to the port is refused. The leading colons reach
    // the system functions past the member named socket.
    UnlistenedPort() : socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname takes this as the room available and overwrites it with the size used, so it
        // has to be set beforehand.
        socklen_t length = sizeof address;
        ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
        // The system fills in the port in network byte order. It stays 0 when no port was
        // obtained, which a test can check.
        port = ntohs(address.sin_port);
    }
    ~UnlistenedPort() { ::close(socket); }
    // The object owns its descriptor; a copy would close the same one a second time.
    UnlistenedPort(const UnlistenedPort&) = delete;
    UnlistenedPort& operator=(const UnlistenedPort&) = delete;

    int socket;
    int port = 0;
};

// Larger than a pipe holds, and every byte value, so that frames are cut across reads.
std::string bigBody() {
    // 3 × 1,048,576 + 17 = 3,145,745 bytes, so the length is no multiple of a usual buffer size
    // and the last read is a partial one.
    std::string body(3 * 1024 * 1024 + 17, '\0');
    // 131 is odd and shares no factor with 256, so each run of 256 bytes holds every value once:
    // 0, 131, 6 (262 − 256), 137 and so on. The pattern is fixed, so a test can build the body
    // again to compare.
    for (std::size_t index = 0; index < body.size(); ++index)
        body[index] = static_cast<char>((index * 131) % 256);
    return body;
}

// `size` zero bytes, gzip-compressed: about a thousandth of that on the wire.
std::string gzippedZeros(std::size_t size) {
    // Zeroed so that zlib finds no custom allocator and uses its own.
    z_stream stream{};
    // 15 is the largest window, and adding 16 makes zlib write a gzip header and trailer in place
    // of its own format, which matches the Content-Encoding the route declares.
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // One buffer of 1 MiB is fed again and again, so a body of many MiB is compressed without ever
    // being held whole. A size of 1,000,000 takes one pass, 64 MiB takes 64.
    const std::string zeros(1 << 20, '\0');
    std::string compressed;
    char buffer[64 * 1024];
    for (std::size_t fed = 0; fed < size;) {
        const std::size_t piece = std::min(zeros.size(), size - fed);
        fed += piece;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        stream.avail_in = static_cast<uInt>(piece);
        // `fed` already includes this piece, so equality marks the last one. Only then is zlib
        // told to finish, which writes out what it still holds and the gzip trailer.
        const int flush = fed == size ? Z_FINISH : Z_NO_FLUSH;
        // A completely filled output buffer may mean that more is waiting, so the loop goes on
        // with fresh room. Space left over means the piece has been used up.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, flush);
            // avail_out is the room not used, so the difference is what this call produced.
            compressed.append(buffer, sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return compressed;
}

// The limit the body-size tests ask for.
constexpr std::size_t smallLimit = 1'000'000;

// The 20 s default keeps a helper from ending by itself between two steps of a test; the test of
// idle helpers passes a short time instead.
HttpClient::Helper helperProgram(double idleSeconds = 20) {
    return HttpClient::Helper{.program = HARBEX_HTTP_HELPER_PATH, .idleSeconds = idleSeconds};
}

// Signal 0 is not delivered and only asks whether the process is there. The check for a positive
// id matters, as 0 would address the caller's own process group and succeed. An ended child that
// nobody has waited for still counts as existing, so false also means it was reaped.
bool processExists(int pid) { return pid > 0 && ::kill(pid, 0) == 0; }

// RTLD_NOLOAD yields a handle only if the library is already in the process, so asking does not
// load it.
bool httpLibraryLoaded() { return ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

// Before any test: the program itself must not bring the library in.
const bool httpLibraryLoadedAtStart = httpLibraryLoaded();

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A proxy set in the environment must not swallow requests to the test server.
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        // Both spellings are set, so the exemption holds whichever one is read.
        setenv("NO_PROXY", "127.0.0.1,localhost", 1);
        // Added before the server thread starts, so the routes do not change while requests are
        // being served.
        addRoutes();
        // Closed after each answer, so that stopping the server never waits for an idle kept-alive connection.
        server.set_keep_alive_max_count(1);
        // Bound here and not in the thread, so the port is known before a test builds its first
        // address.
        port = server.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port, 0);
        serverThread = std::thread([this] { server.listen_after_bind(); });
        // stop() does nothing to a server that has not started listening yet.
        ASSERT_TRUE(harbex::testing::waitUntil([&] { return server.is_running(); }));
    }

    // The flag is set and announced before the server is stopped. Joining the thread waits for
    // handlers still at work, and a stalled one would otherwise hold it up until its own wait of 5
    // or 10 s runs out.
    void TearDown() override {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        release.notify_all();
        server.stop();
        // gtest calls TearDown even after SetUp failed, and joining a thread that was never
        // started would throw.
        if (serverThread.joinable())
            serverThread.join();
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

    // Blocks until the answer or error is there, so tests that use it need no clock.
    HttpClient::Result send(HttpRequest request) { return client.sendSynchronously(request); }

    httplib::Server server;
    std::thread serverThread;
    int port = 0;
    // Guards `released` and `slowRequestsArrived`, which handler threads and the test thread both
    // use.
    std::mutex mutex;
    std::condition_variable release;
    bool released = false; // lets a slow handler finish when the test ends
    std::condition_variable arrived;
    // Raised on entry to the slow handler, before it waits, so a test that reads 1 knows a request
    // is being held. Tests with several rounds set it back to 0.
    int slowRequestsArrived = 0;
    HttpClient client;

private:
    void addRoutes() {
        server.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("X-Harbex-Test", "42");
            response.set_content("hello, world", "text/plain");
        });
        // Returns the method and two request headers as response headers and the body as the body,
        // so a test can see from the answer what reached the server.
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
            // The second name contains an ampersand itself, so it is found only if names are
            // encoded as well as values.
            response.set_content(request.get_param_value("q") + "|" + request.get_param_value("k&"), "text/plain");
        });
        server.Get(R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.status = std::stoi(request.matches[1]);
            response.set_content("status " + std::string(request.matches[1]), "text/plain");
        });
        // /hop/N redirects N times before it answers.
        server.Get(R"(/hop/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const int remaining = std::stoi(request.matches[1]);
            // For N = 2 the client visits 2, 1 and 0, which makes two redirects before the answer.
            if (remaining == 0)
                return response.set_content("arrived", "text/plain");
            // The target is a bare path, which the client has to resolve against the address it
            // came from. The status is 302, httplib's default for a redirect.
            response.set_redirect("/hop/" + std::to_string(remaining - 1));
        });
        server.Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("file:///etc/passwd");
        });
        server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(bigBody(), "application/octet-stream");
        });
        // Bodies at, just over and far over `smallLimit`: with their length, in
        // chunks without one, and small on the wire but large once inflated.
        server.Get(R"(/sized/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(std::string(std::stoul(request.matches[1]), 'x'), "application/octet-stream");
        });
        server.Get(R"(/chunked/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            const std::size_t size = std::stoul(request.matches[1]);
            // Without a length in the header, the client learns the size only by counting what
            // arrives.
            response.set_chunked_content_provider(
                "application/octet-stream",
                [size, sent = std::size_t(0)](std::size_t, httplib::DataSink& sink) mutable {
                    if (sent >= size) {
                        sink.done();
                        return true;
                    }
                    const std::string piece(std::min<std::size_t>(64 * 1024, size - sent), 'x');
                    sent += piece.size();
                    // A failed write, as when the client has hung up at its limit, returns false
                    // and ends the answer.
                    return sink.write(piece.data(), piece.size());
                });
        });
        server.Get(R"(/gzip/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
            response.set_header("Content-Encoding", "gzip");
            response.set_content(gzippedZeros(std::stoul(request.matches[1])), "application/octet-stream");
        });
        // Says it will send a huge body, then sends none until the test ends.
        server.Get("/declared-huge", [this](const httplib::Request&, httplib::Response& response) {
            // The declared length is 4 × 2^30 = 4,294,967,296 bytes. The cast comes before the
            // shift because the result does not fit in an int.
            response.set_content_provider(
                std::size_t(4) << 30, "application/octet-stream", [this](std::size_t, std::size_t, httplib::DataSink&) {
                    std::unique_lock lock(mutex);
                    // The predicate makes the wait return at once if the flag is already set and
                    // ignore stray wake-ups. Returning false afterwards breaks the answer off
                    // without a body.
                    release.wait_for(lock, std::chrono::seconds(10), [this] { return released; });
                    return false;
                });
        });
        server.Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex);
            // Counted and announced before the wait. The wait gives up the mutex while it sleeps,
            // so a test can read the count and other handlers can enter.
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

    // httplib answers HEAD through the route registered for GET and leaves out the body, so the
    // status is 200 and the body empty.
    auto head = send({.method = "HEAD", .url = url("/hello")});
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->body, "");
}

// libcurl and the TLS, Kerberos and LDAP libraries it brings would be the
// dynamic linker's work at every start: the client opens it with its first request.
TEST_F(HttpClientTest, TheLibraryIsOpenedByTheFirstRequestNotWithTheProgram) {
    // Taken from a constant set before any test ran, since a test earlier in the same process may
    // have loaded the library by now.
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
    // The empty DELETE body must come back empty, with the same headers as the others.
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
        // The echo route sets a content type of its own for the answer, so the one from the
        // request comes back under a separate name.
        EXPECT_EQ(result->header("X-Content-Type"), "application/json");
        EXPECT_EQ(result->body, c.body);
    }
}

TEST_F(HttpClientTest, ErrorStatusesAreResponses) {
    for (const int status : {404, 429, 500}) {
        auto result = send({.url = url("/status/" + std::to_string(status))});
        // A 404 is still an answer, so the result must hold a response with its status and body,
        // not an HttpError.
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(result->status, status);
        EXPECT_EQ(result->body, "status " + std::to_string(status));
    }
}

TEST_F(HttpClientTest, FollowsAtMostFiveRedirectsOverHttpOnly) {
    // Five redirects are the most that are followed, so this one just succeeds and the next, with
    // six, fails.
    auto fiveHops = send({.url = url("/hop/5")});
    ASSERT_TRUE(fiveHops) << fiveHops.error().message;
    EXPECT_EQ(fiveHops->status, 200);
    EXPECT_EQ(fiveHops->body, "arrived");
    EXPECT_EQ(fiveHops->header("Location"), std::nullopt) << "headers are those of the final response";

    auto sixHops = send({.url = url("/hop/6")});
    ASSERT_FALSE(sixHops);
    EXPECT_EQ(sixHops.error().kind, HttpError::Kind::other);

    // The kind is the same as for asking for such an address directly, which sets it apart from
    // the failure by count above.
    auto toFile = send({.url = url("/to-file")});
    ASSERT_FALSE(toFile);
    EXPECT_EQ(toFile.error().kind, HttpError::Kind::invalidURL);
}

TEST_F(HttpClientTest, QueryItemsArriveDecoded) {
    // Mixes a space, a letter of two UTF-8 bytes and characters with a meaning in addresses. Left
    // as they are, the ampersand would split the value and the hash would cut off the rest.
    const std::string text = "one two & three=4/é?#";
    auto result = send({.url = appendingQueryItems(url("/query"), {{"q", text}, {"k&", "v"}})});
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result->body, text + "|v");
}

TEST_F(HttpClientTest, SlowServerTimesOutWithAMessageThatLeavesOutTheQuery) {
    // The handler holds its answer for up to 5 s, so the client's limit of 0.3 s runs out first.
    auto result = send({.url = url("/slow?token=secret"), .timeoutSeconds = 0.3});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpError::Kind::timedOut);
    // The path stays in the message while the query, which may carry a token, is dropped.
    EXPECT_EQ(result.error().message, "The request to " + url("/slow") + " timed out.");
}

TEST_F(HttpClientTest, RefusedConnectionCannotConnect) {
    // Has to live until the request has failed, because its socket is what keeps the port
    // reserved.
    UnlistenedPort unlistened;
    ASSERT_GT(unlistened.port, 0);
    auto result = send({.url = "http://127.0.0.1:" + std::to_string(unlistened.port) + "/x", .timeoutSeconds = 5});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, HttpError::Kind::cannotConnect);
    EXPECT_FALSE(result.error().message.empty());
}

TEST_F(HttpClientTest, InvalidAddressesAndOtherSchemesAreRejected) {
    // Covers other schemes, empty text, text without a scheme, a missing host and an unclosed
    // bracket.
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
        // Stays 0 when the request ended in an error, which the count of invalid addresses below
        // relies on.
        int status = 0;
        HttpError::Kind error = HttpError::Kind::other;
        bool onMainThread = false;
    };
    // Each completion holds a share of the vector, so it stays alive for as long as one of them
    // might still write to it.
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
    // The clock has not run yet, so no completion may have been called, not even the one for the
    // address that can be refused without any network.
    EXPECT_TRUE(outcomes->empty()) << "completions wait for the main queue";

    ASSERT_TRUE(clock.runUntil([&] { return outcomes->size() == addresses.size(); }, 10));
    // Counted by kind because requests may finish in any order. Each comparison adds 0 or 1, and 3
    // + 1 + 1 + 1 accounts for all six.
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
    for (const bool inHelper : {false, true}) {
        SCOPED_TRACE(inHelper ? "in the helper" : "here");
        ManualClock clock;
        bool completed = false;
        int helper = 0;
        {
            // With room for one request, the slow one is in progress and the second still waits
            // behind it when the client is destroyed, so both states are covered.
            HttpClient local(1, inHelper ? std::optional(helperProgram()) : std::nullopt);
            local.send({.url = url("/slow")}, [&](HttpClient::Result) { completed = true; });
            local.send({.url = url("/hello")}, [&](HttpClient::Result) { completed = true; });
            // Declared after the client and so destroyed before it, which leaves the mutex free
            // while the client shuts down.
            std::unique_lock lock(mutex);
            ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [this] { return slowRequestsArrived == 1; }));
            // Set back under the lock, so that the next round can wait for 1 again.
            slowRequestsArrived = 0;
            // Read while the client still lives; it is 0 when requests run in this process.
            helper = local.helperProcessId();
        }
        // Runs what is due on the main queue, so a completion that was posted but not dropped
        // would show up here.
        clock.runDue();
        EXPECT_FALSE(completed);
        EXPECT_EQ(helper != 0, inHelper);
        // Holds in the round without a helper too, because processExists answers false for 0.
        EXPECT_FALSE(processExists(helper)) << "the helper ends with its client";
    }
}

// The same requests give the same results, field for field, whether they run
// here or in the helper program.
TEST_F(HttpClientTest, TheHelperAnswersAsTheClientItselfWould) {
    // If an earlier test has already loaded the library, its absence proves nothing, and the check
    // below is left out.
    const bool loadedBefore = httpLibraryLoaded();
    UnlistenedPort unlistened;
    // Answers and errors both have to survive the way between the two programs. The POST body
    // states its length of 11 because it starts with a zero byte, where a plain string literal
    // would be taken to end.
    const std::vector<HttpRequest> requests = {
        {.url = url("/hello")},
        {.method = "HEAD", .url = url("/hello")},
        {.method = "POST",
         .url = url("/echo"),
         .headers = {{"Authorization", "Bearer t0ken"}, {"Content-Type", "application/octet-stream"}},
         .body = std::string("\0\x01\xff binary\n", 11)},
        {.method = "DELETE", .url = url("/echo"), .headers = {{"X-Empty", ""}}},
        {.url = url("/big")},
        {.url = url("/status/429")},
        {.url = appendingQueryItems(url("/query"), {{"q", "é & ="}, {"k&", "v"}})},
        {.url = url("/hop/5")},
        {.url = url("/hop/6")},
        {.url = url("/to-file")},
        {.url = url("/slow?token=secret"), .timeoutSeconds = 0.3},
        {.url = "http://127.0.0.1:" + std::to_string(unlistened.port) + "/x", .timeoutSeconds = 5},
        {.url = "ftp://127.0.0.1/"},
    };
    HttpClient viaHelper(3, helperProgram());
    ManualClock clock;
    // Sized in advance with an empty slot for each request; a completion fills the slot of its
    // index, so answers stay matched however they finish.
    std::vector<std::optional<HttpClient::Result>> answers(requests.size());
    for (std::size_t index = 0; index < requests.size(); ++index)
        viaHelper.send(requests[index], [&answers, index](HttpClient::Result result) { answers[index] = result; });
    ASSERT_TRUE(clock.runUntil(
        [&] { return std::all_of(answers.begin(), answers.end(), [](const auto& a) { return a.has_value(); }); }, 20));
    // These checks have to come before the loop below, whose direct requests load the library into
    // this process.
    EXPECT_NE(viaHelper.helperProcessId(), 0);
    if (!loadedBefore) {
        EXPECT_FALSE(httpLibraryLoaded()) << "libcurl stays in the helper";
    }

    for (std::size_t index = 0; index < requests.size(); ++index) {
        SCOPED_TRACE(requests[index].method + " " + requests[index].url);
        const HttpClient::Result& helped = *answers[index];
        const HttpClient::Result here = client.sendSynchronously(requests[index]);
        // On a mismatch, shows the message of whichever side failed.
        ASSERT_EQ(bool(helped), bool(here)) << (helped ? here.error().message : helped.error().message);
        if (!here) {
            EXPECT_EQ(helped.error().kind, here.error().kind);
            EXPECT_EQ(helped.error().hostNotFound, here.error().hostNotFound);
            EXPECT_EQ(helped.error().message, here.error().message);
            // Failed requests have no response to compare, and kind, host flag and message have
            // been checked by now.
            continue;
        }
        EXPECT_EQ(helped->status, here->status);
        EXPECT_EQ(helped->body, here->body);
        for (const char* name : {"Content-Type", "Content-Length", "X-Method", "X-Authorization", "X-Content-Type"})
            EXPECT_EQ(helped->header(name), here->header(name)) << name;
    }
    // Index 4 is the request for the big body, so a request inserted before it shifts this number.
    // Comparing with the known body also catches an error that both ways share.
    EXPECT_EQ(answers[4]->value().body, bigBody());
}

TEST_F(HttpClientTest, AnIdleHelperEndsAndTheNextRequestStartsAnother) {
    HttpClient viaHelper(1, helperProgram(0.3));
    ManualClock clock;
    std::vector<int> helpers;
    for (int round = 0; round < 2; ++round) {
        std::optional<HttpClient::Result> answer;
        viaHelper.send({.url = url("/hello")}, [&](HttpClient::Result result) { answer = result; });
        // Noted as soon as it appears, because it goes back to 0 once the helper has been idle for
        // 0.3 s.
        ASSERT_TRUE(harbex::testing::waitUntil([&] { return viaHelper.helperProcessId() != 0; }));
        helpers.push_back(viaHelper.helperProcessId());
        ASSERT_TRUE(clock.runUntil([&] { return answer.has_value(); }, 10));
        ASSERT_TRUE(*answer) << answer->error().message;
        EXPECT_EQ((*answer)->body, "hello, world");
        // Only waits and sends nothing, as a new request would keep the helper busy.
        ASSERT_TRUE(harbex::testing::waitUntil([&] { return viaHelper.helperProcessId() == 0; }));
        EXPECT_FALSE(processExists(helpers.back())) << "ended and reaped";
    }
    // The second round must have been served by a newly started process.
    EXPECT_NE(helpers[0], helpers[1]);
}

TEST_F(HttpClientTest, AHelperThatDiesFailsWhatItHadAndTheNextRequestGetsANewOne) {
    HttpClient viaHelper(2, helperProgram());
    ManualClock clock;
    std::optional<HttpClient::Result> lost;
    viaHelper.send({.url = url("/slow?token=secret")}, [&](HttpClient::Result result) { lost = result; });
    {
        // Waits until the request has reached the server, so that the kill below hits a helper
        // with work in hand.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [this] { return slowRequestsArrived == 1; }));
    }
    const int helper = viaHelper.helperProcessId();
    ASSERT_NE(helper, 0);
    ::kill(helper, SIGKILL);
    // SIGKILL cannot be caught, so the helper has no chance to report anything; the client has to
    // notice its end and fail the request itself.
    ASSERT_TRUE(clock.runUntil([&] { return lost.has_value(); }, 10));
    ASSERT_FALSE(*lost);
    EXPECT_EQ(lost->error().message,
              "The request to " + url("/slow") + " failed: the HTTP helper ended before it answered.");

    std::optional<HttpClient::Result> next;
    // Goes through the same client, which must not stay unusable after losing its helper.
    viaHelper.send({.url = url("/hello")}, [&](HttpClient::Result result) { next = result; });
    ASSERT_TRUE(clock.runUntil([&] { return next.has_value(); }, 10));
    ASSERT_TRUE(*next) << next->error().message;
    EXPECT_EQ((*next)->status, 200);
    EXPECT_NE(viaHelper.helperProcessId(), helper);
}

TEST_F(HttpClientTest, WithoutItsHelperTheClientRunsTheRequestsItself) {
    // Starts before the client is made, so the warning cannot be missed.
    auto log = Log::captureForTesting();
    HttpClient viaHelper(1, HttpClient::Helper{.program = "/nonexistent/harbex-http"});
    ManualClock clock;
    std::vector<int> statuses;
    // The first round meets the helper that cannot start; the second shows that later requests are
    // still answered.
    for (int round = 0; round < 2; ++round) {
        // -1 marks a failed request, so it cannot be mistaken for a status.
        viaHelper.send({.url = url("/hello")},
                       [&](HttpClient::Result result) { statuses.push_back(result ? result->status : -1); });
        // Waits for one answer in the first round and two in the second, so the requests run one
        // after the other.
        ASSERT_TRUE(clock.runUntil([&] { return statuses.size() == std::size_t(round + 1); }, 10));
    }
    EXPECT_EQ(statuses, (std::vector<int>{200, 200}));
    EXPECT_EQ(viaHelper.helperProcessId(), 0);
    EXPECT_TRUE(log.contains("The HTTP helper could not be started, so requests run in the application"));
}

// A body is bounded by what it becomes once decoded, whether its length is
// declared, sent in chunks or hidden in a compressed stream, here and in the helper.
TEST_F(HttpClientTest, AnswersLargerThanTheRequestAllowsFail) {
    // One byte too many, 1,000,001, to show that the limit itself still fits and the next byte
    // does not.
    const std::string over = std::to_string(smallLimit + 1);
    const std::string at = std::to_string(smallLimit);
    struct Case {
        std::string path;
        bool fits;
    };
    // Each way of sending has a body of exactly the limit, which must pass. The large gzip body is
    // 64 × 2^20 = 67,108,864 bytes once inflated but far below the limit on the wire, so only
    // counting decoded bytes refuses it.
    const std::vector<Case> cases = {
        {"/sized/" + at, true},   {"/sized/" + over, false},
        {"/chunked/" + at, true}, {"/chunked/" + over, false},
        {"/gzip/" + at, true},    {"/gzip/" + std::to_string(std::size_t(64) << 20), false},
    };
    HttpClient viaHelper(2, helperProgram());
    ManualClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The query is there to show that the error message leaves it out.
        const HttpRequest request{.url = url(c.path + "?key=secret"), .maximumBodyBytes = smallLimit};
        std::optional<HttpClient::Result> helped;
        viaHelper.send(request, [&](HttpClient::Result result) { helped = std::move(result); });
        ASSERT_TRUE(clock.runUntil([&] { return helped.has_value(); }, 20));
        // Puts the direct result and the helper's through the same checks, in that order.
        for (const HttpClient::Result& result : {send(request), std::move(*helped)}) {
            if (c.fits) {
                ASSERT_TRUE(result) << result.error().message;
                EXPECT_EQ(result->body.size(), smallLimit);
                continue;
            }
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind, HttpError::Kind::other);
            // The limit of 1,000,000 bytes reads as 1 MB, so the message counts in decimal units.
            EXPECT_EQ(result.error().message,
                      "The answer from " + url(c.path) + " is larger than 1 MB, so it was not read.");
        }
    }

    // Without a limit of its own a request takes up to 8 MB.
    auto usual = send({.url = url("/gzip/" + std::to_string(HttpRequest::defaultMaximumBodyBytes + 1))});
    ASSERT_FALSE(usual);
    EXPECT_EQ(usual.error().message,
              "The answer from " + url("/gzip/8000001") + " is larger than 8 MB, so it was not read.");
    // Exactly the default still fits.
    EXPECT_TRUE(send({.url = url("/sized/" + std::to_string(HttpRequest::defaultMaximumBodyBytes))}));
}

// The server declares 4 GiB and sends nothing: the length alone refuses it,
// long before the request would time out waiting for the body.
TEST_F(HttpClientTest, ADeclaredLengthOverTheLimitIsRefusedBeforeTheBody) {
    // The timeout of 20 s is longer than the 10 s the handler holds out, so the exact message
    // below is what shows that the length was the reason.
    auto result = send({.url = url("/declared-huge"), .timeoutSeconds = 20});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message,
              "The answer from " + url("/declared-huge") + " is larger than 8 MB, so it was not read.");
}

// A service that hangs holds back only its own requests: with room for one
// request per service, the other server answers while the first one hangs,
// and the hung one's second request waits for its first.
TEST_F(HttpClientTest, AHungServiceDelaysOnlyItsOwnRequests) {
    httplib::Server other;
    // As in the fixture: no idle connection may hold up the stop at the end.
    other.set_keep_alive_max_count(1);
    other.Get("/hello", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("other", "text/plain");
    });
    const int otherPort = other.bind_to_any_port("127.0.0.1");
    ASSERT_GT(otherPort, 0);
    std::thread otherThread([&] { other.listen_after_bind(); });
    // The stop at the end has an effect only on a server that is already listening.
    ASSERT_TRUE(harbex::testing::waitUntil([&] { return other.is_running(); }));

    for (const bool inHelper : {false, true}) {
        SCOPED_TRACE(inHelper ? "in the helper" : "here");
        {
            // The first round leaves the flag set, and with it the slow route would answer at once
            // in the second.
            std::lock_guard lock(mutex);
            released = false;
            slowRequestsArrived = 0;
        }
        HttpClient perService(1, inHelper ? std::optional(helperProgram()) : std::nullopt);
        ManualClock clock;
        std::vector<std::string> answered;
        for (int n = 0; n < 2; ++n)
            perService.send({.url = url("/slow")}, [&](HttpClient::Result result) {
                answered.push_back(result ? result->body : result.error().message);
            });
        {
            std::unique_lock lock(mutex);
            // Makes sure that the first slow request occupies its place before the other server is
            // asked.
            ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [this] { return slowRequestsArrived == 1; }));
        }
        perService.send(
            {.url = "http://127.0.0.1:" + std::to_string(otherPort) + "/hello"},
            [&](HttpClient::Result result) { answered.push_back(result ? result->body : result.error().message); });
        // Ends at the first answer, whichever it is, so the comparison below shows that the other
        // server came first.
        ASSERT_TRUE(clock.runUntil([&] { return !answered.empty(); }, 10));
        EXPECT_EQ(answered, std::vector<std::string>{"other"});
        {
            std::lock_guard lock(mutex);
            EXPECT_EQ(slowRequestsArrived, 1) << "the hung service's second request waits";
            // The flag stays set after the notification, which matters for the second slow
            // request: it reaches the handler only after the first has finished and must then pass
            // the wait at once.
            released = true;
        }
        release.notify_all();
        ASSERT_TRUE(clock.runUntil([&] { return answered.size() == 3; }, 10));
        // Both slow requests are answered in the end, so the second was held back and not dropped.
        EXPECT_EQ(answered, (std::vector<std::string>{"other", "late", "late"}));
    }
    // Stopping makes the listening call return, so the join can finish; a thread still joinable
    // when destroyed would end the program.
    other.stop();
    otherThread.join();
}

TEST_F(HttpClientTest, RedirectsAreFollowedAsTheRequestAllows) {
    auto followed = send({.url = url("/hop/1")});
    ASSERT_TRUE(followed) << followed.error().message;
    EXPECT_EQ(followed->body, "arrived");

    // A request that carries a token goes on only to https: here the redirect to http ends it.
    auto secure = send({.url = url("/hop/1"), .redirects = HttpRedirects::httpsOnly});
    ASSERT_FALSE(secure);
    EXPECT_EQ(secure.error().kind, HttpError::Kind::invalidURL);
    EXPECT_EQ(secure.error().message,
              "The request to " + url("/hop/1") + " was redirected to an address that does not use https.");

    // With redirects turned off the redirect is itself the answer, with its status and its target
    // as the server sent it.
    auto kept = send({.url = url("/hop/1"), .redirects = HttpRedirects::none});
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(kept->status, 302);
    EXPECT_EQ(kept->header("Location"), "/hop/0");
}

TEST(URLQuery, EncodesQueryItems) {
    struct Case {
        std::string text, encoded;
    };
    // Letters, digits and the marks - . _ ~ pass unchanged, and other bytes become a percent sign
    // and two hex digits. The accented letter is two bytes in UTF-8, C3 and A9, so it gives two
    // escapes. A space becomes %20, and a real plus sign %2B.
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
    // The joining character depends on the address: a question mark if it has no query, an
    // ampersand after an existing one, and nothing more after a bare question mark. Without items
    // the address comes back unchanged.
    for (const Append& c : std::vector<Append>{
             {"https://h/p", {}, "https://h/p"},
             {"https://h/p", {{"a", "1"}, {"b", "two words"}}, "https://h/p?a=1&b=two%20words"},
             {"https://h/p?z=0", {{"a", "1"}}, "https://h/p?z=0&a=1"},
             {"https://h/p?", {{"a", "1"}}, "https://h/p?a=1"},
         })
        EXPECT_EQ(appendingQueryItems(c.url, c.items), c.expected) << c.url;
}

} // namespace
