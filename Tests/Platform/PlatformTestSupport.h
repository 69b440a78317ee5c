#pragma once

#include "Foundation/FileSystem.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace harbex::testing {

// Sets an environment variable for the life of the object and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : name(name) {
        if (const char* old = std::getenv(name))
            previous = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (previous)
            setenv(name, previous->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> previous;
};

// A fresh folder that goes away with the object.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "harbex-platform-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

// A temporary HOME and system root, so that nothing touches the real home.
class PlatformFixture : public ::testing::Test {
protected:
    TemporaryFolder folder;
    std::string home = folder / "home";
    std::string root = folder / "root";
    ScopedEnvironment homeVariable{"HOME", home};
    ScopedEnvironment rootVariable{"HARBEX_SYSTEM_ROOT", root};

    void SetUp() override {
        FileSystem::createDirectories(home);
        FileSystem::createDirectories(root);
    }

    void write(const std::string& path, const std::string& contents, mode_t mode = 0644) {
        FileSystem::createDirectories(FileSystem::deletingLastPathComponent(path));
        ASSERT_TRUE(FileSystem::writeAtomically(path, contents, mode));
    }
};

} // namespace harbex::testing
