/*
 * Decides whether files dragged over a Dock item may be dropped on it, and keeps the answer under
 * the item's id. Entering an item notes it as hovered and puts the decision off to a later turn.
 * Fixed rules settle the trash, folders and Finder at once; for other items the background queue
 * looks up the URLs that openability has no answer for yet.
 */
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Model/DocumentOpeners.h"
#include "Foundation/FileSystem.h"

#include <algorithm>

namespace harbex {

void DockModel::fileDragEntered(const DizeDoem& item, std::vector<std::string> fileURLs) {
    fileDragHover = item.id;
    // An answer from an earlier drag was about other files, so it goes before the new decision.
    fileDropAccepts.erase(item.id);
    // The dragged URLs load asynchronously; the answer comes on a later turn.
    later(0, [item, urls = std::move(fileURLs)](DockModel& model) {
        if (model.fileDragHover == item.id)
            model.decideAcceptance(urls, item);
    });
}

void DockModel::decideAcceptance(const std::vector<std::string>& urls, const DizeDoem& item) {
    if (urls.empty())
        return;
    // The answer is stored even when the drag has moved on, but only the item still hovered may
    // set or clear the drop target.
    auto record = [this, id = item.id](bool accepted) {
        fileDropAccepts[id] = accepted;
        if (fileDragHover == id)
            fileDropTargetID = accepted ? std::optional<std::string>(id) : std::nullopt;
    };
    if (item.kind == DizeDoem::Kind::trash) {
        record(true);
        return;
    }
    if (item.kind == DizeDoem::Kind::folder) {
        auto folder = folders.folder(item.id);
        if (folder && folder->finder()) {
            record(!folder->finder()->isFile.value_or(false));
            return;
        }
        // An app folder takes the drop only if every URL has the extension app: /A.app together
        // with /b.txt is refused.
        record(std::all_of(urls.begin(), urls.end(),
                           [](const std::string& url) { return FileSystem::pathExtension(url) == "app"; }));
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
    backgroundQueue.asyncThenMain(
        [app, missing] {
            std::vector<std::pair<std::string, bool>> answers;
            for (const auto& url : missing)
                answers.emplace_back(url, DocumentOpeners::canOpen(app, url));
            return answers;
        },
        [weak, record, allOpen, key](std::vector<std::pair<std::string, bool>> answers) {
            // record and allOpen hold a bare this, so the model must be known to be alive before
            // either of them runs.
            auto* model = alive(weak);
            if (!model)
                return;
            for (const auto& [url, opens] : answers)
                model->openability[key(url)] = opens;
            record(allOpen());
        });
}

void DockModel::fileDragExited(const DizeDoem& item) {
    // If another item was entered before this exit arrived, the newer hover and its target are
    // left alone.
    if (fileDragHover != item.id)
        return;
    fileDragHover.reset();
    fileDropTargetID = std::nullopt;
}

// No value means undecided, which is different from a refusal.
std::optional<bool> DockModel::fileDropAccepted(const DizeDoem& item) const {
    auto it = fileDropAccepts.find(item.id);
    if (it == fileDropAccepts.end())
        return std::nullopt;
    return it->second;
}

} // namespace harbex
