#pragma once

#include <optional>
#include <string>

namespace harbex {

namespace ui {
class Panel;
}

// Whether the dock's panel shows: the whole dock hidden on request (the setup
// assistant hides it while it is open) and shown again, each with its fade,
// and the fade out and in when the dock moves to another kind of place while
// it shows. Main thread only.
class DockPanelVisibility {
public:
    // The dock it hides and shows.
    class Link {
    public:
        // The dock goes away: the preview card and the popups go with it.
        virtual void dismiss() = 0;
        virtual void updateWorkArea() = 0;
        // Places the dock again, from the settings as last read.
        virtual void applySettings() = 0;
        virtual void pointerDidMove() = 0;

    protected:
        ~Link() = default;
    };

    DockPanelVisibility(ui::Panel& panel, Link& dock, bool suppressed);

    // Hides or shows the whole dock.
    void setSuppressed(bool suppressed, bool animated);
    bool isSuppressed() const { return suppressed; }

    // Whether a placement of the kind `placeKey` shows now. A move to another
    // kind of place, while the dock shows and is not being dragged
    // (`following`), fades out first and places again when it is out.
    bool mayPlace(const std::string& placeKey, bool following);
    // The placement of the kind `placeKey` is shown.
    void placed(const std::string& placeKey) { shownPlaceKey = placeKey; }

private:
    void relocate();

    ui::Panel& panel;
    Link& dock;
    bool suppressed = false;
    bool relocating = false;
    std::optional<std::string> shownPlaceKey;
};

} // namespace harbex
