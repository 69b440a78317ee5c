/*
 * Turns the editor's widget into a scrolling settings form. sections() decides which parts apply
 * and in what order, and formSections() builds each one, taking the kind's own rows from
 * KindOptions and the preview from WidgetRegistry. The panel keeps no copy of the widget: controls
 * write through the editor, and the form is built from the editor's state each time body() runs.
 * The editor must be set before that, as it is dereferenced without a check. Whether the editor
 * has a menuBarKind separates menu-bar segments from dock tiles throughout.
 */
#include "Widgets/Framework/WidgetSettingsPanel.h"

#include "Foundation/MainQueue.h"
#include "Widgets/Framework/KindOptions.h"

#include <cctype>

namespace harbex {

using namespace ui;

namespace {

// True when the kind offers at least two styles or two sizes, so there is something to pick.
bool choosesLook(const WidgetConfiguration& w) { return styles(w.kind).size() >= 2 || sizes(w.kind).size() >= 2; }

} // namespace

// A dock kind with several styles gets preview, kind options, appearance, advanced and remove. A
// menu-bar segment has no card to preview and gets kind options, advanced and remove, plus
// appearance for aiUsage.
std::vector<WidgetSettingsPanel::Section> WidgetSettingsPanel::sections(const WidgetEditor& editor) {
    const auto& w = editor.widget.get();
    const bool dock = !editor.menuBarKind;
    std::vector<Section> result;
    if (dock && choosesLook(w))
        result.push_back(Section::preview);
    result.push_back(Section::kindOptions);
    // aiUsage keeps its appearance section even where no picker shows.
    if (dock ? (choosesLook(w) || w.kind == DockWidgetKind::aiUsage) : w.kind == DockWidgetKind::aiUsage)
        result.push_back(Section::appearance);
    result.push_back(Section::advanced);
    result.push_back(Section::remove);
    return result;
}

// The pickers are tested one by one, since a kind may offer several sizes but a single style, or
// the reverse.
bool WidgetSettingsPanel::showsStylePicker(const WidgetEditor& e) {
    return !e.menuBarKind && styles(e.widget.get().kind).size() >= 2;
}

bool WidgetSettingsPanel::showsSizePicker(const WidgetEditor& e) {
    return !e.menuBarKind && sizes(e.widget.get().kind).size() >= 2;
}

// Four styles still fit as segments; from five on they go into a menu.
PickerStyle WidgetSettingsPanel::stylePickerStyle(DockWidgetKind kind) {
    return styles(kind).size() >= 5 ? PickerStyle::menu : PickerStyle::segmented;
}

std::string WidgetSettingsPanel::sizeTitle(WidgetSize size) {
    std::string text(rawValue(size));
    // The cast to unsigned char is required: toupper is undefined for negative char values other
    // than EOF.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string WidgetSettingsPanel::removeTitle(const WidgetEditor& e) {
    return e.menuBarKind ? "Remove from Menu Bar" : "Remove Widget";
}

// Explains a tile that the dock shows at another size than the one chosen. A widget missing from
// the map counts as shown at its own size, so it gets no footer, and neither does a menu-bar
// segment.
std::optional<std::string> WidgetSettingsPanel::appearanceFooter(const WidgetEditor& e,
                                                                 const std::unordered_map<UUID, WidgetSize>& shown) {
    if (e.menuBarKind)
        return std::nullopt;
    const auto& w = e.widget.get();
    const auto it = shown.find(w.id);
    const WidgetSize shownSize = it == shown.end() ? w.size : it->second;
    if (shownSize == w.size)
        return std::nullopt;
    return "Shown " + std::string(rawValue(shownSize)) +
           " for now, to make room in the Dock. It grows back once there's space.";
}

// The factor stretches the side that runs along the dock. With icons of 52, medium is 114.4 by 52
// in a horizontal dock and 52 by 114.4 in a vertical one; a size that is neither small nor medium
// uses 3.8, giving 197.6.
Size WidgetSettingsPanel::previewSize(double iconSize, WidgetSize size, bool verticalDock) {
    const double factor = size == WidgetSize::small ? 1.0 : size == WidgetSize::medium ? 2.2 : 3.8;
    return verticalDock ? Size{iconSize, iconSize * factor} : Size{iconSize * factor, iconSize};
}

namespace {

// The card as the dock would draw it, at its fitted size and face, not to be clicked.
FormSection previewSection(const WidgetSettingsPanel& panel, const std::optional<WidgetStyle>& style) {
    const auto& e = *panel.editor;
    const auto& w = e.widget.get();
    // The fitted size is used here and in the identity below, so the preview's shape and its id
    // change together.
    const Size card = WidgetSettingsPanel::previewSize(e.iconSize, w.fittedSize(), panel.verticalDock);
    // Size and style form the view's id, so picking another of either replaces the preview and
    // runs the transition, while other edits update it in place.
    std::string identity(rawValue(w.fittedSize()));
    if (style)
        identity += rawValue(*style);
    View preview = WidgetRegistry::shared()
                       .view(w, card, std::nullopt, 1, WidgetSettingsPanel::previewCornerRadius(card), panel.card)
                       .allowsHitTesting(false)
                       .id(identity)
                       .transition(Transition::fade().combined(Transition::scaled(0.96)));
    FormSection s;
    s.testId = "settings.preview";
    // The row is 20 points higher than the card to leave room around it.
    s.rows.push_back(
        HStack({Spacer(), preview, Spacer()}).frameHeight(card.height + 20).help("Preview of " + e.title()));
    return s;
}

View stylePickerRow(const std::weak_ptr<WidgetEditor>& weak, const WidgetConfiguration& w,
                    const std::optional<WidgetStyle>& style) {
    const auto& faces = styles(w.kind);
    std::vector<std::string> titles;
    // Falls back to the first entry when the current style is not in the list. The style passed in
    // is the resolved one, so a widget with no stored style shows the face it is really drawn
    // with.
    int selected = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        titles.emplace_back(title(faces[i]));
        if (style == faces[i])
            selected = static_cast<int>(i);
    }
    const auto pickerStyle = WidgetSettingsPanel::stylePickerStyle(w.kind);
    // The list is captured by value, so the index picked refers to the same order as the titles
    // built above. The editor is held weakly, and a choice made after it is gone is dropped.
    auto choose = [weak, faces](int index) {
        if (auto ed = weak.lock())
            withAnimation(Animation::spring(0.5, 0.85),
                          [&] { ed->chooseStyle(faces[static_cast<std::size_t>(index)]); });
    };
    return formRow("Style", pickerStyle == PickerStyle::menu
                                ? menuChoice(titles, selected, choose).frameWidth(160)
                                : segmentedChoice(titles, selected, choose, "settings.style").frameWidth(320));
}

View sizePickerRow(const std::weak_ptr<WidgetEditor>& weak, const WidgetConfiguration& w) {
    const auto& allowed = sizes(w.kind);
    std::vector<std::string> titles;
    int selected = 0;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        titles.push_back(WidgetSettingsPanel::sizeTitle(allowed[i]));
        // Marks the fitted size, the same one the preview is drawn at, and not the stored size, so
        // picker and preview agree.
        if (allowed[i] == w.fittedSize())
            selected = static_cast<int>(i);
    }
    auto choose = [weak, allowed](int index) {
        // The change is stamped with the main queue's clock, as chooseSize takes the time from its
        // caller.
        if (auto ed = weak.lock())
            withAnimation(Animation::spring(0.5, 0.85),
                          [&] { ed->chooseSize(allowed[static_cast<std::size_t>(index)], MainQueue::shared().now()); });
    };
    return formRow("Size", segmentedChoice(titles, selected, choose, "settings.size").frameWidth(240));
}

// The face and size pickers where the kind has a choice, then the kind's own appearance rows.
FormSection appearanceSection(const WidgetSettingsPanel& panel, const KindOptions::Context& base,
                              const std::optional<WidgetStyle>& style) {
    const auto& e = *panel.editor;
    const auto& w = e.widget.get();
    FormSection s{"Appearance"};
    s.testId = "settings.appearance";
    std::weak_ptr<WidgetEditor> weak = panel.editor;
    if (WidgetSettingsPanel::showsStylePicker(e))
        s.rows.push_back(stylePickerRow(weak, w, style));
    if (WidgetSettingsPanel::showsSizePicker(e))
        s.rows.push_back(sizePickerRow(weak, w));
    // Works on a copy, so the part set here does not leak into the caller's base context.
    auto context = base;
    context.part = KindOptions::Part::appearance;
    // The kind's sections are flattened into this one: their rows are moved over in order, and any
    // title or footer they carry is left behind.
    for (auto& extra : KindOptions::shared().sections(context))
        for (auto& row : extra.rows)
            s.rows.push_back(std::move(row));
    // Set last from the sizes the dock currently shows, and stays empty when the widget has the
    // size it asked for.
    s.footer = WidgetSettingsPanel::appearanceFooter(e, panel.shownSizes);
    return s;
}

FormSection removeSection(const WidgetSettingsPanel& panel) {
    std::weak_ptr<WidgetEditor> weak = panel.editor;
    FormSection s;
    s.testId = "settings.remove";
    // The button sits at the trailing edge behind a spacer. Its action goes through the editor,
    // held weakly, so a click after the editor has gone removes nothing.
    s.rows.push_back(HStack({Spacer(), destructiveButton(WidgetSettingsPanel::removeTitle(*panel.editor), [weak] {
                                           if (auto ed = weak.lock())
                                               ed->remove();
                                       }).testId("settings.removeButton")}));
    return s;
}

} // namespace

std::vector<FormSection> WidgetSettingsPanel::formSections() const {
    const auto& e = *editor;
    const auto& w = e.widget.get();
    // Resolved once and shared, so the preview, the style picker and the kind's options work from
    // the same face.
    const auto style = WidgetRegistry::resolvedStyle(w);
    const KindOptions::Context base{w.kind, inPopup, style, KindOptions::Part::specific, defaults};
    std::vector<FormSection> out;
    for (const auto section : sections(e)) {
        switch (section) {
        case Section::preview: out.push_back(previewSection(*this, style)); break;
        // Both cases ask KindOptions and differ in the part requested. Each may add no section or
        // several, so the form's section count need not match the list from sections().
        case Section::kindOptions:
        case Section::advanced: {
            auto context = base;
            context.part = section == Section::kindOptions ? KindOptions::Part::specific : KindOptions::Part::advanced;
            for (auto& s : KindOptions::shared().sections(context))
                out.push_back(std::move(s));
            break;
        }
        case Section::appearance: out.push_back(appearanceSection(*this, base, style)); break;
        case Section::remove: out.push_back(removeSection(*this)); break;
        }
    }
    return out;
}

View WidgetSettingsPanel::body() const {
    // Inside the popup the panel gets a fixed height of 360 points, so a longer form has to
    // scroll.
    return ScrollView(Axis::vertical, groupedForm(formSections()).padding(EdgeInsets{4, 0, 12, 0}))
        .testId("settings.panel");
}

} // namespace harbex
