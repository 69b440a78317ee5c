/*
 * Finds the user's default app for folders, and asks a file manager over the session bus to show
 * items. defaultApp reads the shared app catalogue and keeps its answer until that catalogue is
 * replaced. showItems opens a bus connection of its own for each call and passes the paths through
 * fileURI; its request goes to whichever program owns the bus name, which need not be the app
 * defaultApp names.
 */
#include "Platform/FileManager.h"

#include "Foundation/FileSystem.h"
#include "Platform/DesktopApps.h"
#include "Platform/DesktopFiles.h"
#include "Platform/PlatformWorld.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <systemd/sd-bus.h>

namespace harbex::FileManager {

namespace {

bool isFileManager(const DesktopApp& app) {
    const auto& categories = app.entry.categories;
    return std::find(categories.begin(), categories.end(), "FileManager") != categories.end();
}

} // namespace

std::optional<DefaultApp> defaultApp() {
    if (!PlatformWorld::isDesktop())
        return std::nullopt;
    // Looked up again only when the desktop's apps were read again.
    static std::mutex mutex;
    // Holding the old catalogue keeps its address from being reused, so comparing pointers can't
    // mistake a new catalogue for the old one.
    static std::shared_ptr<const DesktopApps> seen;
    static std::optional<DefaultApp> found;
    auto catalogue = DesktopApps::shared();
    std::lock_guard lock(mutex);
    if (catalogue != seen) {
        seen = catalogue;
        // The one the user's (or the system's) lists choose, else a file manager
        // rather than any app that also opens folders (an editor).
        const auto named = DesktopFiles::chosenAppsForType(*catalogue, "inode/directory");
        const auto apps = DesktopFiles::appsForType(*catalogue, "inode/directory");
        // With no app chosen in the lists, an editor followed by a file manager gives the file
        // manager; an editor alone gives the editor.
        const DesktopApp* chosen = !named.empty() ? named.front() : apps.empty() ? nullptr : apps.front();
        if (named.empty()) {
            auto manager =
                std::find_if(apps.begin(), apps.end(), [](const DesktopApp* app) { return isFileManager(*app); });
            if (manager != apps.end())
                chosen = *manager;
        }
        found = chosen ? std::optional(DefaultApp{FileSystem::standardizedPath(chosen->entry.path), chosen->entry.name})
                       : std::nullopt;
    }
    return found;
}

std::string fileURI(const std::string& path) {
    std::string uri = "file://";
    // The bytes are unsigned because isalnum takes no negative values: a space becomes "%20" and a
    // UTF-8 "é" becomes "%C3%A9".
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += char(c);
            continue;
        }
        char escaped[4];
        std::snprintf(escaped, sizeof escaped, "%%%02X", c);
        uri += escaped;
    }
    return uri;
}

bool showItems(const std::vector<std::string>& paths) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0)
        return false;
    sd_bus_message* call = nullptr;
    bool shown = false;
    if (sd_bus_message_new_method_call(bus, &call, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", "ShowItems") >= 0 &&
        sd_bus_message_open_container(call, 'a', "s") >= 0) {
        // After one failed append the rest are skipped and the call is not sent.
        bool appended = true;
        for (const auto& path : paths)
            appended = appended && sd_bus_message_append(call, "s", fileURI(path).c_str()) >= 0;
        // The array must be closed before the next argument can follow it.
        if (appended && sd_bus_message_close_container(call) >= 0 && sd_bus_message_append(call, "s", "") >= 0) {
            // The call waits at most 5,000,000 microseconds, which is 5 seconds; error and reply
            // are released whether it succeeds or not.
            sd_bus_error error = SD_BUS_ERROR_NULL;
            sd_bus_message* reply = nullptr;
            // A file manager started by the bus for this call may take a moment.
            shown = sd_bus_call(bus, call, 5'000'000, &error, &reply) >= 0;
            sd_bus_message_unref(reply);
            sd_bus_error_free(&error);
        }
    }
    sd_bus_message_unref(call);
    sd_bus_flush_close_unref(bus);
    return shown;
}

} // namespace harbex::FileManager
