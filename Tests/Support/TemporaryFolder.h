#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <stdlib.h>
#include <string>
#include <sys/time.h>
#include <time.h>

namespace harbex::testing {

// Sets an environment variable (or unsets it, given nothing) for the life of
// the object and puts the old value back. A change of TZ takes effect at once.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<std::string>& value) : name(name) {
        if (const char* old = std::getenv(name))
            previous = old;
        apply(value);
    }
    ~ScopedEnvironment() { apply(previous); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void apply(const std::optional<std::string>& value) const {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
        ::tzset();
    }

    const char* name;
    std::optional<std::string> previous;
};

// A fresh folder that goes away with the object, with helpers to lay out a
// small tree in it.
class TemporaryFolder {
public:
    explicit TemporaryFolder(const std::string& prefix = "harbex-test") {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("Could not make a temporary folder.");
        path = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    std::string operator/(const std::string& relative) const { return path + "/" + relative; }

    // Makes `relative` (and its parents) as a folder; returns its full path.
    std::string folder(const std::string& relative) const {
        const std::string full = *this / relative;
        std::filesystem::create_directories(full);
        return full;
    }
    // Writes `content` to `relative`, making its parents; returns its full path.
    std::string file(const std::string& relative, const std::string& content = "x") const {
        const std::filesystem::path full = *this / relative;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full.string();
    }
    // Makes `relative` a symbolic link to `target`.
    void link(const std::string& relative, const std::string& target) const {
        std::filesystem::create_symlink(target, *this / relative);
    }
    // Sets the modification (and access) time of `relative`, not following a link.
    void setModified(const std::string& relative, long secondsSince1970) const {
        const struct timeval times[2] = {{secondsSince1970, 0}, {secondsSince1970, 0}};
        ::lutimes((*this / relative).c_str(), times);
    }

    std::string path;
};

// A fresh folder that stands in for the user's home for one test: HOME points
// at it while the object lives, so nothing reaches the real home.
class TemporaryHome : public TemporaryFolder {
public:
    TemporaryHome() : TemporaryFolder("harbex-home"), home("HOME", path) {}

private:
    ScopedEnvironment home;
};

} // namespace harbex::testing
