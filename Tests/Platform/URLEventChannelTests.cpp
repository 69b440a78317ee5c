/*
 * Follows a URL from a sender, through a Unix socket in the session's runtime folder, to a handler
 * on the main queue and back as an answer. Each test has its own XDG_RUNTIME_DIR, so sockets and
 * locks don't meet those of a running application. Because the handler needs the main queue and
 * the sender waits for its answer, sends that should succeed go through whileQueueRuns(). Raw
 * sockets stand in for clients that crash, stall or trickle. Two further matters are tested here:
 * the instance lock and the Dock tiles read from a world file.
 */
#include "Foundation/MainQueue.h"
#include "Platform/MacDockElements.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/URLEventChannel.h"
#include "PlatformTestSupport.h"
#include "Support/WhileQueueRuns.h"

#include <chrono>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>

using namespace harbex;
using namespace harbex::testing;

class URLEventChannelTests : public PlatformFixture {
protected:
    ManualClock clock;
    std::string runtime = folder / "run";
    ScopedEnvironment runtimeVariable{"XDG_RUNTIME_DIR", runtime};

    void SetUp() override {
        PlatformFixture::SetUp();
        ::mkdir(runtime.c_str(), 0700);
    }
    // Uses lstat so that a link is reported as itself and not as its target. The mask drops the
    // file type and keeps the permission bits.
    static mode_t modeOf(const std::string& path) {
        struct stat info {};
        ::lstat(path.c_str(), &info);
        return info.st_mode & 07777;
    }
};

TEST_F(URLEventChannelTests, TheRuntimeFolderIsOursAndClosedToOthers) {
    auto made = URLEventChannel::runtimeFolder();
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(*made, runtime + "/harbex");
    EXPECT_EQ(modeOf(*made), 0700u);
    EXPECT_EQ(URLEventChannel::socketPath().valueOr(""), runtime + "/harbex/url-events.sock");

    ::chmod(made->c_str(), 0777);
    // Asking for the folder again is what repairs it: 0777 goes back to 0700.
    ASSERT_TRUE(URLEventChannel::runtimeFolder());
    EXPECT_EQ(modeOf(*made), 0700u) << "opened up: closed again";

    // The folder has to go first, as symlink() fails on a path that exists.
    EXPECT_TRUE(FileSystem::removeItem(*made));
    const std::string elsewhere = folder / "elsewhere";
    EXPECT_TRUE(FileSystem::createDirectories(elsewhere));
    ASSERT_EQ(::symlink(elsewhere.c_str(), made->c_str()), 0);
    EXPECT_FALSE(URLEventChannel::runtimeFolder()) << "a link is never followed";
}

TEST_F(URLEventChannelTests, AURLArrivesOnTheMainQueueAndLeftoverSocketsAreHandled) {
    const std::string socket = folder / "events.sock";
    std::vector<std::string> received;
    {
        auto listener = URLEventListener::listen({.socketPath = socket}, [&](std::string url) {
            received.push_back(url);
            return Status{};
        });
        ASSERT_TRUE(listener) << listener.error().message;
        // The socket is alive here, so a second listener is turned away; further down, the same
        // call succeeds on a socket nobody listens on.
        EXPECT_FALSE(URLEventListener::listen({.socketPath = socket}, [](std::string) { return Status{}; }))
            << "another instance listens";
        EXPECT_TRUE(URLEventChannel::isListening(socket));
        // The queue must run during the send. A plain call on this thread would wait for an answer
        // that only this thread's queue can produce.
        ASSERT_TRUE(whileQueueRuns(clock, [&] { return URLEventChannel::send("harbex://add?path=/x", socket); }));
        ASSERT_EQ(received.size(), 1u) << "handled on the main queue before the answer";
        EXPECT_EQ(received[0], "harbex://add?path=/x");

        const std::string tooLong(70 * 1024, 'a');
        // Sent without running the queue: the request of over 70 KB is refused on its length,
        // before any handler is needed. The count of 1 also shows that neither the second listener
        // nor the isListening() probe was taken for a refused request.
        EXPECT_FALSE(URLEventChannel::send("harbex://add?path=/" + tooLong, socket));
        EXPECT_EQ((*listener)->refusedCount(), 1);
    }
    // A socket left by a crash: bind one and never listen on it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    // bind() fails on a path that exists, so this also relies on the first listener having removed
    // its socket file when the block above ended.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    // Closing a bound socket leaves its file behind. The file alone must not count as a listener.
    EXPECT_FALSE(URLEventChannel::isListening(socket));
    auto again = URLEventListener::listen({.socketPath = socket}, [&](std::string url) {
        received.push_back(url);
        return Status{};
    });
    ASSERT_TRUE(again) << again.error().message;
    // Ends the listener, so that the path is free for the plain file written next.
    again->reset();

    ASSERT_TRUE(FileSystem::writeAtomically(socket, "not a socket"));
    EXPECT_FALSE(URLEventListener::listen({.socketPath = socket}, [](std::string) { return Status{}; }));
    EXPECT_TRUE(FileSystem::isRegularFile(socket)) << "someone's file is never removed";
}

namespace {

// Connects without the channel's own sender, so a test can send part of a request and then wait.
// Gives -1 if nobody accepts; otherwise the caller owns the descriptor and has to close it.
int connectTo(const std::string& path) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

TEST_F(URLEventChannelTests, AStalledClientHoldsUpNoOtherRequest) {
    const std::string socket = folder / "events.sock";
    std::vector<std::string> received;
    // A deadline far longer than the sender waits for its answer.
    auto listener = URLEventListener::listen({.socketPath = socket, .readTimeoutSeconds = 60}, [&](std::string url) {
        received.push_back(url);
        return Status{};
    });
    ASSERT_TRUE(listener) << listener.error().message;
    const int stalled = connectTo(socket);
    ASSERT_GE(stalled, 0);
    ASSERT_EQ(::send(stalled, "harbex://add?pa", 15, MSG_NOSIGNAL), 15) << "half a request, then nothing";

    // A listener that read its clients one after another would still be waiting for the rest of
    // the first request here.
    ASSERT_TRUE(whileQueueRuns(clock, [&] { return URLEventChannel::send("harbex://add?path=/x", socket); }))
        << "answered while the other one stalls";
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], "harbex://add?path=/x");

    ASSERT_EQ(::send(stalled, "th=/y\n", 6, MSG_NOSIGNAL), 6);
    // The handler runs on the main queue, so the queue has to be driven until the second URL is
    // there.
    ASSERT_TRUE(clock.runUntil([&] { return received.size() == 2; })) << "the slow one is still served";
    EXPECT_EQ(received[1], "harbex://add?path=/y");
    ::close(stalled);
}

// The answer is the handler's: the sender learns whether the request was
// applied, in the application's own words, and a copy that answered a failure
// is not asked again.
TEST_F(URLEventChannelTests, TheAnswerSaysWhetherTheHandlerAppliedTheRequest) {
    const std::string socket = folder / "events.sock";
    std::vector<std::string> received;
    // The handler captures this by reference, so each case below decides what the one listener
    // answers.
    Status outcome;
    auto listener = URLEventListener::listen({.socketPath = socket}, [&](std::string url) {
        received.push_back(url);
        return outcome;
    });
    ASSERT_TRUE(listener) << listener.error().message;
    struct Case {
        Status outcome;
        std::optional<std::string> failure; // what the sender is told; none for success
    } cases[] = {
        {Status{}, std::nullopt},
        {makeError("Harbex couldn’t save the Dock: No space left on device."),
         "Harbex couldn’t save the Dock: No space left on device."},
        {makeError("one\ntwo"), "one two"},
    };
    // Three outcomes sent in two ways make six requests. A line break in an error reaches the
    // sender as a space: "one\ntwo" arrives as "one two".
    for (const auto& c : cases) {
        outcome = c.outcome;
        for (bool waiting : {false, true}) {
            // Counting from here shows a repeated request: a sendWhenListening() that took a
            // failure for a missing listener would ask again and add more than one.
            const std::size_t before = received.size();
            const auto sent = whileQueueRuns(clock, [&] {
                return waiting ? URLEventChannel::sendWhenListening("harbex://add?path=/x", 5, socket)
                               : URLEventChannel::send("harbex://add?path=/x", socket);
            });
            EXPECT_EQ(received.size(), before + 1) << "handled once before the answer";
            if (c.failure) {
                ASSERT_FALSE(sent);
                EXPECT_EQ(sent.error().message, *c.failure);
            } else {
                EXPECT_TRUE(sent) << sent.error().message;
            }
        }
    }
}

TEST_F(URLEventChannelTests, ARequestHasOneDeadlineHoweverSlowlyItsBytesCome) {
    const std::string socket = folder / "events.sock";
    std::vector<std::string> received;
    auto listener = URLEventListener::listen({.socketPath = socket, .readTimeoutSeconds = 1}, [&](std::string url) {
        received.push_back(url);
        return Status{};
    });
    ASSERT_TRUE(listener) << listener.error().message;
    const int trickling = connectTo(socket);
    ASSERT_GE(trickling, 0);
    // One byte at a time, each well within any per-read time-out, for up to 20 s.
    bool cutOff = false;
    for (int byte = 0; byte < 400 && !cutOff; ++byte) {
        // Once the listener has closed its end, send() gives -1. MSG_NOSIGNAL matters here, since
        // without it the broken connection would raise SIGPIPE and end the test program.
        cutOff = ::send(trickling, "a", 1, MSG_NOSIGNAL) != 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(trickling);
    EXPECT_TRUE(cutOff) << "closed once its second was up";
    EXPECT_EQ((*listener)->timedOutCount(), 1);
    // The condition is never met, so the queue runs for the whole time given. A URL wrongly handed
    // over would arrive now, before the check that follows.
    clock.runUntil([] { return false; }, 0.2);
    EXPECT_TRUE(received.empty()) << "nothing of it was taken as a URL";
}

TEST_F(URLEventChannelTests, OneCopyPerSessionHoldsTheInstanceLockUntilItEnds) {
    // Each claim in a process of its own, as each start of the application is.
    auto claimedByAnotherProcess = [] {
        // The child reports through its exit status alone and leaves with _exit, so that exit
        // handlers and buffered output copied from this process don't run or appear twice.
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(URLEventChannel::claimInstance() ? 0 : 1);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child ended by a signal counts as not having claimed the lock.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_TRUE(claimedByAnotherProcess()) << "nobody runs";
    EXPECT_TRUE(claimedByAnotherProcess()) << "a copy that ended, however, let go of it";

    // Has to come after the two claims above: from here on this process holds the lock, and
    // nothing in the test gives it back.
    ASSERT_TRUE(URLEventChannel::claimInstance()); // this process is the running copy now
    EXPECT_FALSE(claimedByAnotherProcess()) << "a second copy in the same session";

    const std::string otherSession = folder / "other-run";
    ::mkdir(otherSession.c_str(), 0700);
    // The child inherits this variable, so it claims the lock in the other folder while this
    // process keeps the first one.
    const ScopedEnvironment other{"XDG_RUNTIME_DIR", otherSession};
    EXPECT_TRUE(claimedByAnotherProcess()) << "another session has its own";
}

TEST_F(URLEventChannelTests, TheWorldFileGivesTheMacOSDocksTilesAndBadges) {
    const std::string world = folder / "world.json";
    write(world, R"({"dockElements": [{"frame": [10, 900, 600, 70], "tiles": [
        {"url": "/Applications/Mail.app", "statusLabel": "3"}, {"url": "file:///Applications/Notes.app/"}]}]})");
    auto& shared = SimulatedWorld::shared();
    ASSERT_TRUE(shared.load(world));
    auto lists = MacDockElements::children(4242);
    ASSERT_TRUE(lists);
    ASSERT_EQ(lists->size(), 1u);
    EXPECT_EQ((*lists)[0].role, "AXList");
    EXPECT_EQ((*lists)[0].frame, Rect(10, 900, 600, 70));
    ASSERT_EQ((*lists)[0].tiles.size(), 2u);
    EXPECT_EQ((*lists)[0].tiles[0].url, root + "/Applications/Mail.app") << "a world path is resolved";
    EXPECT_EQ((*lists)[0].tiles[0].statusLabel, "3");
    EXPECT_EQ((*lists)[0].tiles[1].statusLabel, std::nullopt);
    // Zero gives no result at all, whereas after the reset another number still gives a list, only
    // an empty one.
    EXPECT_FALSE(MacDockElements::children(0));
    // The world is shared by the whole process, so the tiles must not stay behind for later tests.
    shared.reset();
    EXPECT_TRUE(MacDockElements::children(4242)->empty());
}

TEST_F(URLEventChannelTests, WithoutARuntimeFolderEachDisplayKeepsItsOwnSocket) {
    struct Case {
        const char* x11;
        const char* wayland;
        const char* name;
    };
    // The X11 display wins when both are set. Its screen number is dropped, so :0 and :0.0 are one
    // session. Colons and slashes become underscores and leading ones go: localhost:10.0 gives
    // localhost_10, and /tmp/../x:3 gives tmp_.._x_3, which is a single folder name and can't lead
    // elsewhere.
    for (const Case& c : {Case{":0", "", "0"}, Case{":0.0", "", "0"}, Case{":1", "", "1"},
                          Case{"localhost:10.0", "", "localhost_10"}, Case{"", "wayland-0", "wayland-0"},
                          Case{":2", "wayland-0", "2"}, Case{"", "", ""}, Case{"/tmp/../x:3", "", "tmp_.._x_3"}})
        EXPECT_EQ(URLEventChannel::sessionName(c.x11, c.wayland), c.name) << c.x11 << " " << c.wayland;

    ScopedEnvironment noRuntime{"XDG_RUNTIME_DIR", std::nullopt};
    // Without this, a test run on a Wayland desktop would depend on a variable the test doesn't
    // set.
    ScopedEnvironment noWayland{"WAYLAND_DISPLAY", std::nullopt};
    const std::string base = "/tmp/harbex-" + std::to_string(::getuid());
    std::string first, second;
    {
        ScopedEnvironment display{"DISPLAY", ":9041"};
        first = URLEventChannel::socketPath().valueOr("");
    }
    {
        ScopedEnvironment display{"DISPLAY", ":9042.0"};
        second = URLEventChannel::socketPath().valueOr("");
    }
    EXPECT_EQ(first, base + "-9041/url-events.sock");
    EXPECT_EQ(second, base + "-9042/url-events.sock");
    // Asking for the socket path has also made the folder. These two are directly in /tmp, outside
    // the test's own folder, so they are removed by hand.
    EXPECT_TRUE(FileSystem::removeItem(base + "-9041"));
    EXPECT_TRUE(FileSystem::removeItem(base + "-9042"));
}
