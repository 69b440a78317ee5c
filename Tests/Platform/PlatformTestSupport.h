/*
 * Points a test's environment at folders of its own, created in SetUp, and writes files there for
 * it.
 */
#pragma once

#include "Foundation/FileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"

#include <gtest/gtest.h>
#include <string>

namespace harbex::testing {

// A temporary HOME and system root, so that nothing touches the real home.
class PlatformFixture : public ::testing::Test {
protected:
    // Members are built in declaration order, so the folder must come before the paths and
    // variables made from it.
    TemporaryFolder folder{"harbex-platform"};
    std::string home = folder / "home";
    std::string root = folder / "root";
    ScopedEnvironment homeVariable{"HOME", home};
    ScopedEnvironment rootVariable{"HARBEX_SYSTEM_ROOT", root};
    ScopedEnvironment dataVariable{"XDG_DATA_HOME", std::nullopt};

    void SetUp() override {
        EXPECT_TRUE(FileSystem::createDirectories(home));
        EXPECT_TRUE(FileSystem::createDirectories(root));
    }

    void write(const std::string& path, const std::string& contents, mode_t mode = 0644) {
        EXPECT_TRUE(FileSystem::createDirectories(FileSystem::deletingLastPathComponent(path)));
        // A failed ASSERT leaves just this function; the calling test runs on.
        ASSERT_TRUE(FileSystem::writeAtomically(path, contents, mode));
    }
};

} // namespace harbex::testing
