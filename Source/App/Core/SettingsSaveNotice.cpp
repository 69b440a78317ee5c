#include "App/Core/SettingsSaveNotice.h"

#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"

#include <utility>

namespace harbex {

namespace {

// "/home/me/Library/x" -> "~/Library/x": the place as the user knows it, short enough for a toast.
std::string shownPath(const std::string& path) {
    const std::string home = FileSystem::homeDirectory();
    if (!home.empty() && home != "/" && path.starts_with(home + "/"))
        return "~" + path.substr(home.size());
    return path;
}

} // namespace

SettingsSaveNotice::SettingsSaveNotice(std::shared_ptr<UserDefaults> defaults,
                                       std::function<void(const std::string&)> toast)
    : defaults(std::move(defaults)), toast(std::move(toast)) {}

SettingsSaveNotice::~SettingsSaveNotice() { *alive = false; }

void SettingsSaveNotice::noteDataFolderProblem(const std::string& folder, const std::string& error) {
    if (FileSystem::exists(folder) && !FileSystem::isDirectory(folder)) {
        dataFolderProblem = "“" + shownPath(folder) + "” is not a folder";
    } else {
        // "Could not create the folder "/x": Read-only file system." -> "Read-only file system".
        std::string reason = error;
        if (const auto quote = error.rfind("\": "); quote != std::string::npos)
            reason = error.substr(quote + 3);
        while (!reason.empty() && reason.back() == '.')
            reason.pop_back();
        dataFolderProblem = reason;
    }
    check();
}

void SettingsSaveNotice::start() {
    if (started)
        return;
    started = true;
    if (defaults->startedFromUnreadableFile()) {
        if (auto kept = defaults->keepUnreadableFileAside()) {
            keptAside = std::string(keptAsidePrefix) + "“" + shownPath(*kept) + "”";
            if (toast)
                toast(*keptAside);
        }
    }
    // Every write announces itself after its save was tried; a write may come from another thread.
    std::weak_ptr<bool> weak = alive;
    changes = defaults->changed.connect([this, weak](const std::string&) {
        MainQueue::shared().post([this, weak] {
            if (auto living = weak.lock(); living && *living)
                check();
        });
    });
    // A gathered save is written a little after the write it holds.
    saves = defaults->saved.connect([this] { check(); });
    check();
}

std::optional<std::string> SettingsSaveNotice::problem() const {
    if (auto reason = defaults->saveProblem()) {
        // The places a reason names, as the user knows them.
        const std::string home = FileSystem::homeDirectory();
        const std::string quoted = "“" + home + "/";
        for (auto at = reason->find(quoted); home.size() > 1 && at != std::string::npos; at = reason->find(quoted, at))
            reason->replace(at, quoted.size(), "“~/");
        return std::string(cannotSavePrefix) + *reason;
    }
    if (dataFolderProblem)
        return std::string(cannotSavePrefix) + *dataFolderProblem;
    return std::nullopt;
}

void SettingsSaveNotice::check() {
    if (!started)
        return;
    const auto now = problem();
    if (now == toasted)
        return;
    toasted = now;
    if (now && toast)
        toast(*now);
}

std::optional<std::string> SettingsSaveNotice::menuRow() const {
    if (auto now = problem())
        return now;
    return keptAside;
}

} // namespace harbex
