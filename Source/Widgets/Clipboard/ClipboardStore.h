#pragma once

#include "Foundation/Date.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/UUID.h"
#include "Widgets/Clipboard/ClipImage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The clipboard widget's history of what the user copies anywhere: it polls the
// pasteboard's change count every half second while a view watches, keeps the
// newest 40 clips in memory only (nothing of what was copied is written to
// disk) and puts a chosen clip back. Main thread only.
class ClipboardStore {
public:
    struct Clip {
        enum class Kind { text, link, image, files };

        UUID id = UUID::random();
        Kind kind = Kind::text;
        std::optional<std::string> text;
        std::vector<std::string> urls; // file paths, in pasteboard order
        std::optional<ClipImageSize> image;
        std::optional<Bytes> imageData;
        std::optional<std::string> imageType;
        Date date;
        std::optional<std::string> source;

        std::string title() const;
        bool sameContent(const Clip& other) const;
        bool operator==(const Clip& other) const { return id == other.id; }
    };

    static constexpr std::size_t historyLimit = 40;
    static constexpr double pollInterval = 0.5;  // seconds
    static constexpr double pollTolerance = 0.2; // seconds
    static constexpr double justCopiedSeconds = 1.2;
    static constexpr std::size_t textLimit = 20'000; // user-perceived characters
    static constexpr std::size_t imageByteLimit = 20'000'000;

    // Marker types of concealed, transient and generated content: never recorded.
    static const std::vector<std::string>& ignoredTypes();

    // `frontmostName` answers the name of the frontmost app at the moment of a read.
    ClipboardStore(std::shared_ptr<ClipboardBoard> board, std::function<std::optional<std::string>()> frontmostName);
    ~ClipboardStore();

    // The one store, over the UI pasteboard and the workspace's frontmost app.
    static ClipboardStore& shared();
    static void resetSharedForTesting(std::unique_ptr<ClipboardStore> store = nullptr);

    Published<std::vector<Clip>> clips;
    Published<std::optional<UUID>> justCopied;
    long changeCount = 0;
    int watchers = 0;

    bool isPolling() const { return timer.isValid(); }

    void startWatching();
    void stopWatching();
    void copy(const Clip& clip);
    void remove(const Clip& clip);

    // Reads a pasteboard's content into a clip, or none.
    static std::optional<Clip> read(const PasteboardContent& content, const std::optional<std::string>& source,
                                    Date now);

    // One poll step (the timer's work).
    void poll();

private:
    void add(Clip clip);

    std::shared_ptr<ClipboardBoard> board;
    std::function<std::optional<std::string>()> frontmostName;
    Timer timer;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
