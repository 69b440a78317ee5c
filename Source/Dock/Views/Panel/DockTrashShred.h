#pragma once

#include "Dock/Views/TrashShredder.h"
#include "Foundation/Geometry.h"

#include <memory>
#include <optional>

namespace harbex {

class DockModel;
struct TrashShred;

namespace ui {
class Panel;
}

// The shredder over the Trash tile for files dropped on it, played in an
// overlay that takes no clicks; the Trash counts again when it ends (at once
// when the dock does not show). Main thread only.
class DockTrashShred {
public:
    // The dock the Trash tile stands on.
    class Link {
    public:
        virtual bool isSuppressed() const = 0;
        // The Trash's icon square on screen (the window system's, y down); none
        // while the bar has no Trash.
        virtual std::optional<Rect> trashIconOnScreen() const = 0;

    protected:
        ~Link() = default;
    };

    DockTrashShred(DockModel& model, ui::Panel& panel, Link& dock);
    ~DockTrashShred();
    DockTrashShred(const DockTrashShred&) = delete;
    DockTrashShred& operator=(const DockTrashShred&) = delete;

    void play(const TrashShred& shred);
    const TrashShredder& shredder() const { return shredder_; }

private:
    DockModel& model;
    ui::Panel& panel;
    Link& dock;
    TrashShredder shredder_;
    std::unique_ptr<ui::Panel> overlay;
};

} // namespace harbex
