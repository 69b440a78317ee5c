#include "Foundation/FileSystem.h"
#include "Foundation/Process.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"
#include "Usage/Providers/AntigravityProcess.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace harbex;

namespace {

// A stand-in language server: named as Antigravity's, handed a token, listening
// on a loopback port of its choosing, which it writes down.
const char* server = R"(#!/usr/bin/env python3
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen()
with open(sys.argv[-1], "w") as f: f.write(str(s.getsockname()[1]))
time.sleep(60)
)";

} // namespace

TEST(AntigravityProcess, TheRunningLanguageServerIsFoundWithItsPortAndToken) {
    harbex::testing::TemporaryFolder folder;
    const std::string program = folder.path + "/language_server_linux_x64";
    ASSERT_TRUE(FileSystem::writeAtomically(program, server, 0755));
    const std::string portFile = folder.path + "/port";
    auto running =
        Process::spawnDetached(program, {"--csrf_token", "s3cret-token", "--extension_server_port", "1", portFile},
                               std::nullopt, {}, {}, DetachedLifetime::endsWithUs);
    ASSERT_TRUE(running);
    ASSERT_TRUE(harbex::testing::waitUntil([&] { return !FileSystem::readFile(portFile).valueOr("").empty(); },
                                           std::chrono::seconds(10)));
    const std::string port = FileSystem::readFile(portFile).valueOr("");
    std::optional<AntigravityLocalServer::Endpoint> found;
    EXPECT_TRUE(harbex::testing::waitUntil([&] { return (found = AntigravityProcess::find()).has_value(); },
                                           std::chrono::seconds(5)));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->baseURL, "http://127.0.0.1:" + port);
    EXPECT_EQ(found->csrfToken, "s3cret-token");
    running->kill();
    running->wait();
    const auto after = AntigravityProcess::find();
    EXPECT_FALSE(after && after->csrfToken == "s3cret-token") << "gone with its process";
}
