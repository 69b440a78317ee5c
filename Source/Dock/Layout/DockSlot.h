#pragma once

#include "Dock/Core/DizeDoem.h"
#include "Dock/Widgets/WidgetConfiguration.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// What a slot of the bar shows. App and Trash slots carry their item, widget
// slots their configuration. The payloads are kept when the kind changes, so
// a slot list rebuilt in place reuses their storage.
class DockSlotContent {
public:
    enum class Kind { app, trash, widget, launcher, separator };

    DockSlotContent() = default;
    // An app tile: a running or recent app, or a dock folder.
    static DockSlotContent app(DizeDoem item);
    static DockSlotContent trash(DizeDoem item);
    static DockSlotContent widget(WidgetConfiguration configuration);
    static DockSlotContent launcher();
    static DockSlotContent separator();

    Kind kind() const { return kind_; }
    // The item of an app or Trash slot; nullptr for the other kinds.
    const DizeDoem* item() const;
    // The configuration of a widget slot; nullptr for the other kinds.
    const WidgetConfiguration* widget() const;

    void setItem(Kind kind, const DizeDoem& item);
    void setWidget(const WidgetConfiguration& configuration);
    void setKind(Kind kind) { kind_ = kind; }

    bool operator==(const DockSlotContent& other) const;

private:
    Kind kind_ = Kind::separator;
    DizeDoem item_;
    std::optional<WidgetConfiguration> widget_;
};

// One cell of the bar.
struct DockSlot {
    // Stable across rebuilds: the views key their identity, hover and animation on it.
    std::string id;
    DockSlotContent content;
    // Length along the bar before magnification.
    double baseLength = 0;
    // Takes part in the magnification bump; a slot without it is lifted when hovered instead.
    bool magnifies = true;

    bool operator==(const DockSlot&) const = default;

    // The hover label's text; none for separators and the AI-usage widget.
    // `launcherProfileName` is the active profile's name when the launcher
    // shows its profile ("launcherProfileDot"), else none.
    std::optional<std::string> title(std::optional<std::string_view> launcherProfileName = std::nullopt) const;
};

} // namespace harbex
