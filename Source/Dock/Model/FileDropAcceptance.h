#pragma once

#include "Dock/Core/DizeDoem.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class DockFolderStore;

// Whether a tile takes the files dragged over it: the Trash and the Finder
// always, a Finder folder unless it stands for a file, an app folder only
// apps, an app only files it declares it opens (read off the main thread and
// remembered per app and file). The dock model holds one. Main thread only.
class FileDropAcceptance {
public:
    FileDropAcceptance(DockFolderStore& folders, SerialQueue& background);
    ~FileDropAcceptance();
    FileDropAcceptance(const FileDropAcceptance&) = delete;
    FileDropAcceptance& operator=(const FileDropAcceptance&) = delete;

    // The tile under the drag while it takes the files; none otherwise.
    Published<std::optional<std::string>> targetID;

    // The tile the files are dragged over.
    std::optional<std::string> hovered;
    // The last answer per tile id.
    std::map<std::string, bool> accepts;
    // Whether an app opens a file, by "<app>|<file>".
    std::map<std::string, bool> openability;

    // The dragged files' URLs arrive with the drag; the answer comes on a later turn.
    void entered(const DizeDoem& item, std::vector<std::string> fileURLs);
    void exited(const DizeDoem& item);
    // None until decided.
    std::optional<bool> accepted(const DizeDoem& item) const;

private:
    using Weak = std::weak_ptr<FileDropAcceptance*>;
    static FileDropAcceptance* alive(const Weak& weak);

    void decide(const std::vector<std::string>& urls, const DizeDoem& item);

    DockFolderStore& folders;
    SerialQueue& backgroundQueue;
    std::shared_ptr<FileDropAcceptance*> self;
};

} // namespace harbex
