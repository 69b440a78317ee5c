#pragma once

#include "Dock/Core/DockImage.h"
#include "Dock/Model/TrashWatcher.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/SerialQueue.h"
#include "Foundation/Signal.h"
#include "Foundation/Subscription.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

class Workspace;

// A shredder request: the icons of the first files dropped, how many, and
// whether the Trash was full when the drop began.
struct TrashShred {
    std::vector<DockImageRef> icons;
    int count = 0;
    bool wasFull = false;
};

// The dock's Trash: what its folders hold (the user's own and those on other
// volumes that drops have used), whether the tile shows it full, the drops and
// the shredding the tile animates, its sound, moving files into it and
// emptying it. The dock model holds one. Main thread only; moves run on the
// background queue the model shares with its other file work.
class DockTrash {
public:
    static constexpr double interval = 10; // seconds between recounts
    static constexpr const char* soundPath =
        "/System/Library/Components/CoreAudio.component/Contents/SharedSupport/SystemSounds/dock/drag to trash.aif";
    // The desktop sound theme's sound for the Trash.
    static constexpr const char* themeSound = "trash-empty";

    // `confirmEmptying` asks before the Trash is emptied; true to go ahead.
    DockTrash(Workspace& workspace, SerialQueue& background, std::function<bool()> confirmEmptying);
    ~DockTrash();
    DockTrash(const DockTrash&) = delete;
    DockTrash& operator=(const DockTrash&) = delete;

    // ---- Published state ----
    Published<bool> isFull{false};
    // Grows by one for every drop the tile shows.
    Published<int> drops{0};
    // A shredding animation is playing; the panel controller ends it.
    Published<bool> shredding{false};
    Signal<TrashShred> shreds;

    // ---- Plain state ----
    // The user's Trash folder.
    const std::string url;
    std::optional<int> count;
    bool fillPending = false;
    int movesInFlight = 0;
    // The Trash folders of other volumes that drops have used.
    std::set<std::string> otherFolders;
    // A drop went to a Trash folder that cannot be counted: the tile shows it full.
    bool unreadableUsed = false;
    TrashWatcher watcher;

    // Items in a Trash folder, the Finder's ".DS_Store" left out; none when it cannot be read.
    static std::optional<int> itemCount(const std::string& folder);

    void refresh();
    DockImageRef icon(bool full);
    // The tile's picture: an empty bin you see through, or a bin with its
    // contents showing light inside.
    static DockPicture picture(bool full);
    void playSound();
    int soundPlays() const { return soundPlays_; }
    // Stops counting the Trash folders of the volume at `volumePath`.
    void forgetFolders(const std::string& volumePath);
    void moveToTrash(const std::vector<std::string>& urls);
    void emptyTrash();
    // Returns once the emptying scripts started so far are done (tests).
    void waitForScriptsForTesting() {
        scriptQueue.sync([] {});
    }

private:
    using Weak = std::weak_ptr<DockTrash*>;
    static DockTrash* alive(const Weak& weak);

    void loadSound();
    void moveToTrashNow(const std::vector<std::string>& urls);
    void trash(const std::vector<std::string>& urls, std::function<void(int, std::vector<std::string>)> then);
    void noteFolders(const std::vector<std::string>& folders);
    void watchFolders();

    Workspace& workspace;
    SerialQueue& backgroundQueue;
    std::function<bool()> confirmEmptying;
    std::shared_ptr<DockTrash*> self;
    std::vector<Subscription> cancellables;
    Timer timer;
    std::map<bool, DockImageRef> icons;
    std::optional<std::string> sound;
    int soundPlays_ = 0;
    SerialQueue scriptQueue{"Harbex.AppleScript"};
};

} // namespace harbex
