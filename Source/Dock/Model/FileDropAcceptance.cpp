/*
 * Works out whether the tile under a drag takes the dragged files and publishes that tile's id
 * while it does. entered clears the old answer and defers the decision to a later main-queue turn.
 * decide answers at once for the Trash, folders and the Finder, and for an app when every pair of
 * app and file is already remembered. Otherwise it asks DocumentOpeners on the background queue
 * and records the answer back on the main thread.
 */
#include "Dock/Model/FileDropAcceptance.h"

#include "Dock/Core/DockProfile.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DocumentOpeners.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Platform/AppBundle.h"

#include <algorithm>

namespace harbex {

FileDropAcceptance::FileDropAcceptance(DockFolderStore& folders, SerialQueue& background)
    : folders(folders), backgroundQueue(background), self(std::make_shared<FileDropAcceptance*>(this)) {}

FileDropAcceptance::~FileDropAcceptance() { self.reset(); }

FileDropAcceptance* FileDropAcceptance::alive(const Weak& weak) {
    auto acceptance = weak.lock();
    return acceptance ? *acceptance : nullptr;
}

void FileDropAcceptance::entered(const DizeDoem& item, std::vector<std::string> fileURLs) {
    hovered = item.id;
    // Until the new decision is recorded, accepted returns none rather than the answer of an
    // earlier drag.
    accepts.erase(item.id);
    // The dragged URLs load asynchronously; the answer comes on a later turn.
    Weak weak = self;
    MainQueue::shared().postAfter(0, [weak, item, urls = std::move(fileURLs)] {
        auto* acceptance = alive(weak);
        // The drag may have left this tile before the turn comes; the decision is then dropped.
        if (acceptance && acceptance->hovered == item.id)
            acceptance->decide(urls, item);
    });
}

void FileDropAcceptance::decide(const std::vector<std::string>& urls, const DizeDoem& item) {
    if (urls.empty())
        return;
    // The answer is stored for its tile even if the drag has moved on, but the published target
    // changes only while that tile is still hovered. A late answer for one tile so cannot
    // highlight it or clear another.
    auto record = [this, id = item.id](bool accepted) {
        accepts[id] = accepted;
        if (hovered == id)
            targetID = accepted ? std::optional<std::string>(id) : std::nullopt;
    };
    if (item.kind == DizeDoem::Kind::trash) {
        record(true);
        return;
    }
    if (item.kind == DizeDoem::Kind::folder) {
        auto folder = folders.folder(item.id);
        if (folder && folder->finder()) {
            // A Finder folder whose isFile is not set counts as a real folder and takes the files.
            record(!folder->finder()->isFile.value_or(false));
            return;
        }
        record(std::all_of(urls.begin(), urls.end(), [](const std::string& url) { return isApplicationPath(url); }));
        return;
    }
    if (item.id == DockProfile::finderPath()) {
        record(true);
        return;
    }
    auto key = [id = item.id](const std::string& url) { return id + "|" + url; };
    std::vector<std::string> missing;
    for (const auto& url : urls) {
        if (!openability.contains(key(url)))
            missing.push_back(url);
    }
    // Looks the answers up each time it is called, so the same function serves both the remembered
    // case and the one where they have just arrived. One refused or unknown file makes the whole
    // drop refused.
    auto allOpen = [this, urls, key] {
        return std::all_of(urls.begin(), urls.end(), [&](const std::string& url) {
            auto it = openability.find(key(url));
            return it != openability.end() && it->second;
        });
    };
    if (missing.empty()) {
        record(allOpen());
        return;
    }
    Weak weak = self;
    const std::string app = item.id;
    // The job gets copies of the app id and the unanswered files only, and touches none of this
    // object's maps off the main thread.
    backgroundQueue.asyncThenMain(
        [app, missing] {
            std::vector<std::pair<std::string, bool>> answers;
            for (const auto& url : missing)
                answers.emplace_back(url, DocumentOpeners::canOpen(app, url));
            return answers;
        },
        [weak, record, allOpen, key](std::vector<std::pair<std::string, bool>> answers) {
            auto* acceptance = alive(weak);
            if (!acceptance)
                return;
            // The answers must be stored before allOpen runs, since it reads them from the map.
            for (const auto& [url, opens] : answers)
                acceptance->openability[key(url)] = opens;
            record(allOpen());
        });
}

void FileDropAcceptance::exited(const DizeDoem& item) {
    // When the drag enters tile B before the exit of tile A arrives, A's exit is ignored and B
    // stays hovered.
    if (hovered != item.id)
        return;
    hovered.reset();
    targetID = std::nullopt;
}

std::optional<bool> FileDropAcceptance::accepted(const DizeDoem& item) const {
    auto it = accepts.find(item.id);
    if (it == accepts.end())
        return std::nullopt;
    return it->second;
}

} // namespace harbex
