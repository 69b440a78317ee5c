/*
 * Builds files, folders and links on disk for tests, with names taken relative to one root that is
 * unique to each object.
 */
#pragma once

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// A real folder tree in a fresh temporary folder, removed at the end.
class TempTree {
public:
    TempTree() {
        // mkdtemp writes the new name over the six X's, so it needs a writable buffer that ends
        // with them.
        std::string pattern = (std::filesystem::temp_directory_path() / "harbex-fileindex-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
    }
    ~TempTree() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& root() const { return root_; }
    std::string path(const std::string& relative) const { return root_ + "/" + relative; }

    void folder(const std::string& relative) const { std::filesystem::create_directories(path(relative)); }
    void file(const std::string& relative, const std::string& content = "x") const {
        auto full = std::filesystem::path(path(relative));
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full) << content;
    }
    // The target is used as given, not joined to the root, so a link may point outside the tree or
    // at nothing.
    void link(const std::string& relative, const std::string& target) const {
        std::filesystem::create_symlink(target, path(relative));
    }
    void setModified(const std::string& relative, long seconds) const {
        // Access and modification time get the same whole second. lutimes changes a link itself,
        // not the file it points to.
        struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
        ::lutimes(path(relative).c_str(), times);
    }

private:
    std::string root_;
};
