#pragma once

#include "Foundation/UserDefaults.h"
#include "UI/View.h"
#include "Widgets/Framework/FormSection.h"
#include "Widgets/Framework/WidgetEditor.h"
#include "Widgets/Framework/WidgetRegistry.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace harbex {

// The form in which the user changes one widget: preview, style and size,
// the kind's options, removal. Holds no state: it reads the editor and writes
// through it. In the popup it is WidgetSettingsPanel; the settings window
// embeds the sections alone.
struct WidgetSettingsPanel {
    enum class Section { preview, kindOptions, appearance, advanced, remove };

    std::shared_ptr<WidgetEditor> editor;
    bool inPopup = true;
    bool verticalDock = false;                       // DockPlacement::current() is vertical
    std::unordered_map<UUID, WidgetSize> shownSizes; // WidgetSizes::shown() when drawn
    WidgetCardEnvironment card;
    std::shared_ptr<UserDefaults> defaults; // the standard defaults when none

    // The sections that show, in order (kind options and advanced are always
    // there; they may draw nothing).
    static std::vector<Section> sections(const WidgetEditor& editor);
    static bool showsStylePicker(const WidgetEditor& editor);
    static bool showsSizePicker(const WidgetEditor& editor);
    // Five faces or more (the clock) make a pop-up menu, fewer a segmented control.
    static ui::PickerStyle stylePickerStyle(DockWidgetKind kind);
    static std::string sizeTitle(WidgetSize size);
    static std::string removeTitle(const WidgetEditor& editor);
    // "Shown small for now, …" while the dock shows the widget smaller than chosen.
    static std::optional<std::string> appearanceFooter(const WidgetEditor& editor,
                                                       const std::unordered_map<UUID, WidgetSize>& shownSizes);
    // The preview card: the icon size times the size's width factor along the dock.
    static Size previewSize(double iconSize, WidgetSize size, bool verticalDock);
    static double previewCornerRadius(Size card) { return card.height * 185.0 / 1024.0; }

    // The sections as form sections (the settings window's form takes these).
    std::vector<FormSection> formSections() const;
    ui::View body() const;
};

} // namespace harbex
