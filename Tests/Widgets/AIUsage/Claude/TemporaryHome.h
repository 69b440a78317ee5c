#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

// A fresh folder that stands in for the user's home for one test; HOME points
// at it while the test runs, so nothing reaches the real home.
class TemporaryHome {
public:
    TemporaryHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "harbex-claude-XXXXXX").string();
        path = ::mkdtemp(pattern.data()) ? pattern : std::string();
        if (const char* home = std::getenv("HOME"))
            previousHome = home;
        ::setenv("HOME", path.c_str(), 1);
    }
    ~TemporaryHome() {
        if (previousHome)
            ::setenv("HOME", previousHome->c_str(), 1);
        else
            ::unsetenv("HOME");
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    std::string path;

private:
    std::optional<std::string> previousHome;
};
