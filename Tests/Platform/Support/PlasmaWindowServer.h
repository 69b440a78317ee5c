#pragma once

// A Wayland display server of the test's own that offers KDE's window list
// (org_kde_plasma_window_management, as KWin does) and nothing of the wlroots
// one: the windows are the test's, announced, changed and taken away as KWin
// announces them, and what clients ask of them (states, closing) is recorded.
// It runs on a thread of its own, on a socket in a private folder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex::testing {

class PlasmaWindowServer {
public:
    struct Window {
        std::string uuid;
        std::string title;
        std::string appId;
        std::uint32_t pid = 0;
        std::uint32_t state = 0; // the protocol's state flags
        int x = 0, y = 0, width = 0, height = 0;
    };
    // What a client asked of a window.
    struct Request {
        std::string uuid;
        std::string what; // "set_state" or "close"
        std::uint32_t flags = 0, state = 0;
        bool operator==(const Request&) const = default;
    };

    // Offers the list at `version` (at most the description's, 16).
    explicit PlasmaWindowServer(std::uint32_t version = 16);
    ~PlasmaWindowServer();
    PlasmaWindowServer(const PlasmaWindowServer&) = delete;
    PlasmaWindowServer& operator=(const PlasmaWindowServer&) = delete;

    bool running() const;
    // The path of its socket, for WAYLAND_DISPLAY or wl_display_connect.
    const std::string& socket() const;

    // A window mapped now: announced to the clients, in front of the others.
    void map(const Window& window);
    // A change of a mapped window's state flags, title or place.
    void setState(const std::string& uuid, std::uint32_t state);
    void setTitle(const std::string& uuid, const std::string& title);
    void setGeometry(const std::string& uuid, int x, int y, int width, int height);
    // The stacking order, bottom to top.
    void restack(const std::vector<std::string>& uuids);
    void unmap(const std::string& uuid);

    std::vector<Request> requests() const;

    struct State;

private:
    std::unique_ptr<State> state;
};

} // namespace harbex::testing
