#pragma once

#include "Foundation/MainQueue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace harbex {

// The private folder that holds share pictures while a preview or a sharing
// service may still read them: "Harbex Share" in the user's runtime folder (or
// cache folder), mode 0700. The folder is used only while it is a real folder
// (no link) owned by this user; everything is deleted without following links,
// so nobody else can plant a link to make us write or delete elsewhere, or
// read the pictures.
class ShareImageFiles {
public:
    static constexpr const char* folderName = "Harbex Share";

    // `parent` is where "Harbex Share" lives; `owner` the user it must belong to.
    explicit ShareImageFiles(std::string parent, uid_t owner = ::geteuid());
    virtual ~ShareImageFiles() = default;
    // $XDG_RUNTIME_DIR when it is this user's private folder, else
    // $XDG_CACHE_HOME or ~/.cache.
    static std::string defaultParent();
    static ShareImageFiles& shared();

    std::string shareFolder() const;

    // A new UUID-named folder inside the share folder holding the bytes under
    // `name` (".png" appended unless the name ends in it, case-sensitively).
    virtual std::optional<std::string> write(const std::vector<std::uint8_t>& bytes, std::string name);
    // Deletes the picture's folder `afterSeconds` from now, when the folder lies
    // directly inside this share folder (compared by full canonical path).
    void remove(const std::string& file, double afterSeconds);
    // Deletes the whole share folder (start-up: pictures of an earlier run).
    void purgeAll();

private:
    // An open descriptor of the share folder, made when missing; -1 when the
    // path is a link, not a folder or not ours.
    int openShareFolder(bool create) const;

    std::string parent;
    uid_t owner;
    std::vector<TaskHandle> pending;
};

} // namespace harbex
