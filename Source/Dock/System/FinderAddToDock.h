#pragma once

#include "Dock/Core/DockSettings.h"
#include "Foundation/FileWatcher.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Subscription.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

class URLEventListener;
struct URLComponents;

// What the add-to-dock roads need of the dock model: an app bundle is pinned
// (DockModel::pin), anything else becomes a Finder folder or file tile at the
// end (DockModel::addFinderFolder with no anchor). The model refuses items it
// already keeps, and every change while the layout is locked.
struct DockAdditions {
    std::function<void(const std::string& appPath)> pin;
    std::function<void(const std::string& path)> addFinderItem;
};

struct FinderAddToDockServices {
    // The dock model's additions; none before the dock panel exists.
    std::function<std::optional<DockAdditions>()> model;
    // "harbex://profile?id=…" or "?name=…": the profile switcher's.
    std::function<void(const URLComponents&)> switchProfile;
    // Where the URL socket listens; URLEventChannel::socketPath() when none.
    std::optional<std::string> socketPath;
    // Tells the desktop our URL scheme and the file managers' command; the
    // running bundle's command through DesktopIntegration::install when none.
    std::function<void()> integrate = {};
};

// Brings items into the dock from outside the application by three roads: the
// "harbex" URL scheme (the Finder extension's "harbex://add?path=…", which
// arrives over the user's URL socket), the Services message, and items the
// user adds to the macOS Dock, noticed in its preferences file. Main thread.
//
// Nothing that arrives is ever opened or launched: only absolute paths of
// items that exist are added, at most `maximumPathsPerRequest` per request.
class FinderAddToDock {
public:
    // The macOS Dock entries already seen, as standardized paths.
    static constexpr double checkDelay = 0.4; // seconds after the last change of the macOS Dock's file
    static constexpr double watchRetry = 5.0; // seconds between tries to watch a file that can't be watched
    static constexpr std::size_t maximumPathsPerRequest = 64;

    static FinderAddToDock& shared();
    static void makeShared(FinderAddToDockServices services);
    static void resetShared();

    explicit FinderAddToDock(FinderAddToDockServices services);
    ~FinderAddToDock();
    FinderAddToDock(const FinderAddToDock&) = delete;
    FinderAddToDock& operator=(const FinderAddToDock&) = delete;

    // Listens for URLs, seeds the seen list, watches the macOS Dock's file and checks once.
    void start();

    // One URL of the scheme, as the Finder extension sends it. Succeeds once
    // what it asks is applied and the settings holding it are saved; the
    // error is what the sender tells the user.
    Status handleURL(const std::string& url);
    // The Services message with the pasteboard's file URLs: none, or the error to report.
    std::optional<std::string> addToHarbex(const std::vector<std::string>& fileURLs);

    // "Library/Preferences/com.apple.dock.plist" in the user's home folder.
    static std::string file();
    // The standardized paths of the macOS Dock's tiles; none when its file
    // can't be read or parsed (it is replaced on every write, so a read can
    // fall between the two).
    static std::optional<std::set<std::string>> entries();
    // "followFinderAddToDock", on unless it is a Boolean false.
    static bool isEnabled();

    // Compares the macOS Dock with the seen list and adds what is new.
    void check();
    bool isCheckPending() const { return pending.isPending(); }
    int checkCount() const { return checks; }
    bool isListening() const { return listener != nullptr; }

private:
    void watch();
    void scheduleCheck();
    void add(const std::string& path, const DockAdditions& model);

    FinderAddToDockServices services;
    std::unique_ptr<FileWatcher> source;
    std::unique_ptr<URLEventListener> listener;
    TaskHandle pending;
    TaskHandle watchRetryTask;
    Subscription integrationWatch;
    int checks = 0;
    std::shared_ptr<FinderAddToDock*> self = std::make_shared<FinderAddToDock*>(this);
};

} // namespace harbex
