#pragma once

#include "Dock/Views/TrashShredder.h"
#include "Foundation/Geometry.h"

#include <functional>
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
    struct Dock {
        DockModel& model;
        ui::Panel& panel;
        std::function<bool()> isSuppressed;
        // The Trash's icon square on screen (the window system's, y down); none
        // while the bar has no Trash.
        std::function<std::optional<Rect>()> trashIcon;
    };

    explicit DockTrashShred(Dock dock);
    ~DockTrashShred();
    DockTrashShred(const DockTrashShred&) = delete;
    DockTrashShred& operator=(const DockTrashShred&) = delete;

    void play(const TrashShred& shred);
    const TrashShredder& shredder() const { return shredder_; }

private:
    Dock dock;
    TrashShredder shredder_;
    std::unique_ptr<ui::Panel> overlay;
};

} // namespace harbex
