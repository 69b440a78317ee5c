#pragma once

// Another program's window to drag from: a plain surface of its own on the
// compositor WAYLAND_DISPLAY names (an overlay layer surface, placed where the
// test says) that drags a list of URIs away when pressed on, offered to be
// copied only. Its events are handled when the test pumps them.

#include <QRect>

#include <memory>
#include <string>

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

    struct State;

private:
    std::unique_ptr<State> state;
};

} // namespace harbex::testing
