#pragma once

// Another program's window to drag to and from: a plain surface of its own on
// the compositor WAYLAND_DISPLAY names (an overlay layer surface, placed where
// the test says) that takes what is dropped on it, and that drags a list of URIs
// away when pressed on, offered to be copied only. Its events are handled when
// the test pumps them.

#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex::testing {

class DragPeer {
public:
    // `area`: where it lies on the output, in its points.
    explicit DragPeer(QRect area);
    ~DragPeer();
    DragPeer(const DragPeer&) = delete;
    DragPeer& operator=(const DragPeer&) = delete;

    bool ready() const;
    const std::string& whyNot() const;
    // Handles what the compositor sent since.
    void pump();

    // As a source: a press on the surface starts dragging `uris` (text/uri-list),
    // offered to be copied only.
    void dragOnPress(std::string uris);
    // Whether the drag it started was dropped and finished, or cancelled.
    bool dragFinished() const;
    bool dragCancelled() const;

    // As a target: what came over it and was dropped. It takes a list of URIs where
    // one is offered, else text, and asks for a move where it may (the test sees
    // what the compositor chose).
    struct Drop {
        std::vector<std::string> offeredTypes;
        std::uint32_t offeredActions = 0; // the protocol's bits (copy 1, move 2, ask 4)
        std::uint32_t action = 0;         // the compositor's choice
        std::string type;                 // the one taken
        std::string data;                 // as received
    };
    std::optional<Drop> dropped() const;

    struct State;

private:
    std::unique_ptr<State> state;
};

} // namespace harbex::testing
