/*
 * Builds the Widgets page from the stored widget list, the active profile's dock order and the
 * card look settings. WidgetsSettingsView reads the list and order at each build, brings the drag
 * model into line with them and then has the rows drawn from both. Controls write to user
 * defaults, to the profile store or, through a row's editor, to the dock's model, and several then
 * raise the page's revision, which the build reads. Editors stay in the page state from one build
 * to the next, while SettingsSections holds which rows are open. The page state and the model are
 * captured by reference, so both must outlive the views and editors made here.
 */
#include "Settings/Profiles/Views/WidgetsSettingsView.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Dock/DockSettingsValues.h"
#include "Settings/Dock/Views/LayoutLockedNotice.h"
#include "Settings/Dock/Views/PercentSlider.h"
#include "Settings/Profiles/WidgetsPage.h"
#include "Settings/Window/SettingsDeepLink.h"
#include "Settings/Window/SettingsSections.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "UI/Services.h"
#include "Widgets/Framework/WidgetCardLook.h"
#include "Widgets/Framework/WidgetEditor.h"
#include "Widgets/Framework/WidgetSettingsPanel.h"

#include <algorithm>

namespace harbex {

using namespace ui;

namespace {

constexpr double rowIconSize = 52; // points, the preview inside an open row

View secondaryNote(const std::string& text) {
    return Text(text).font(Font::callout()).foregroundStyle(Paint(Style::secondary));
}

// Posts the request and returns. The Add button in gallery mode, the last item of the menu and the
// "Open…" button all go through here.
void openGallery() { NotificationCenter::shared().post(WidgetsPage::openGalleryNotification); }

// Called when the Add button is pressed, not when the page is built, so the kinds on offer follow
// the list as it is stored at that moment.
std::vector<MenuItem> widgetMenu(WidgetsPageState& state) {
    std::vector<MenuItem> items;
    for (DockWidgetKind kind : WidgetsPage::offeredKinds(WidgetsPage::storedWidgets())) {
        MenuItem item;
        item.title = std::string(title(kind));
        item.image = std::string(symbol(kind));
        // The kind is copied because the loop variable is gone by the time an item is chosen; the
        // state is held by reference and has to be alive then.
        item.action = [&state, kind] {
            WidgetsPage::addWidget(kind);
            state.changed();
        };
        items.push_back(item);
    }
    // Added outside the loop, so the gallery can still be chosen when no kind is offered.
    items.push_back(MenuItem::separator());
    MenuItem gallery;
    gallery.title = "Widget Gallery\u2026";
    gallery.action = openGallery;
    items.push_back(gallery);
    return items;
}

// Returns the row's editor, making it at the first request. The configuration passed in counts
// only then: a later call with the same id gets the editor already held, whatever the argument
// contains.
std::shared_ptr<WidgetEditor> editorFor(WidgetsPageState& state, const WidgetConfiguration& widget, DockModel& model) {
    // Looking up a new id inserts an empty pointer, and because this is a reference, the
    // assignment below fills the map's own entry.
    auto& editor = state.editors[widget.id];
    if (!editor) {
        auto home = std::make_shared<WidgetHome>();
        // The editor's updates and removals reach the dock's model through these two functions.
        // They capture the model by reference and live as long as the editor does, so the model
        // must not go first.
        home->updateWidget = [&model](const WidgetConfiguration& c) { model.updateWidget(c); };
        home->removeWidget = [&model](const UUID& id) { model.removeWidget(id); };
        editor = std::make_shared<WidgetEditor>(widget, home, rowIconSize);
    }
    return editor;
}

// The AI-usage options' "Advanced" group: folded by "aiAdvancedExpanded", and
// the place the settings search's "AI Usage › Advanced" leads to.
View aiAdvancedGroup(WidgetsPageState& state, const FormSection& section) {
    // Read once per build and captured by the toggle, so a press stores the opposite of what is
    // drawn: a group drawn open writes false.
    const bool open = SettingValue::flag(ShellSettings::aiAdvancedExpanded);
    const auto toggle = [&state, open] {
        withAnimation(Animation::easeInOut(0.32),
                      [&] { ShellSettings::aiAdvancedExpanded.set(*UserDefaults::standard(), !open); });
        // The flag lives in user defaults, outside the page state, so the revision is raised here
        // to have the group drawn again with its new state.
        state.changed();
    };
    View header = Button(HStack(Alignment::center, 8,
                                {Text("Advanced").font(Font::system(13, Weight::semibold)), Spacer(8),
                                 Symbol("chevron.right")
                                     .font(Font::system(11, Weight::semibold))
                                     .foregroundStyle(Paint(Style::secondary))
                                     .rotationEffect(open ? 90 : 0)}),
                         toggle)
                      .testId("widgets.aiAdvanced.toggle");
    std::vector<View> parts{header.padding(Edge::leading, 4)};
    // While folded, the section's body is not built at all. The header is in the list either way,
    // so the anchor below has something to mark in both states.
    if (open)
        parts.push_back(section.body().padding(Edge::top, 8).transition(Transition::fade()));
    // followDeepLink compares its target with this same constant, which ties the link that unfolds
    // the group to the place marked here.
    return SettingsRows::anchor(WidgetsPage::aiAdvancedAnchor, VStack(Alignment::leading, 0, parts));
}

// A row's settings as the panel draws them, with the AI-usage advanced
// settings folded into their own group.
View rowSettings(WidgetsPageState& state, const WidgetSettingsPanel& panel) {
    // Other kinds take the panel's body whole. AI usage is laid out section by section, because
    // one of its sections needs the fold around it.
    if (panel.editor->widget.get().kind != DockWidgetKind::aiUsage)
        return panel.body();
    std::vector<View> column;
    for (const auto& section : panel.formSections()) {
        // The section is recognised by its test id alone. If that id changes where the form is
        // made, the advanced settings appear unfolded among the others, with no error.
        if (section.testId == "aiUsage.advanced")
            column.push_back(aiAdvancedGroup(state, section));
        else
            column.push_back(section.body());
    }
    return VStack(Alignment::leading, 16, column).padding(EdgeInsets{4, 0, 12, 0}).testId("settings.panel");
}

// The caller supplies the handle: a working one from the reorderable list, or a faded one while
// some row is open.
View widgetRow(WidgetsPageState& state, const WidgetConfiguration& widget, DockModel& model, View handle) {
    const auto editor = editorFor(state, widget, model);
    // The label and subtitle are drawn from the editor's copy, not from the argument, so the row
    // agrees with the settings shown beneath it.
    const WidgetConfiguration& current = editor->widget.get();
    const std::string key = WidgetsPage::sectionKey(widget.id);
    View label =
        HStack(Alignment::center, 8,
               {handle, SettingsRows::rowLabel(SettingsRows::Icon::symbol(std::string(symbol(current.kind))),
                                               std::string(title(current.kind)), WidgetsPage::subtitle(current))});
    // A closed row gets an empty body and no settings panel, though its editor has already been
    // made above.
    if (!SettingsSections::shared().isOpen(key))
        return SettingsRows::disclosure(key, label, EmptyView(), std::nullopt, 10);
    WidgetSettingsPanel panel;
    panel.editor = editor;
    panel.inPopup = false;
    return SettingsRows::disclosure(key, label, SettingsRows::inlineForm({rowSettings(state, panel)}), std::nullopt,
                                    10);
}

} // namespace

View WidgetCardLookSection() {
    const auto defaults = UserDefaults::standard();
    const std::string style = SettingValue::text(WidgetSettings::widgetCardStyle);
    // Any text other than "frosted" or "plain" selects Glass. The numbers have to keep the order
    // of the picker's labels and of the names in its callback: "frosted" is 1 in all three.
    const int selection = style == "frosted" ? 1 : style == "plain" ? 2 : 0;
    std::vector<View> rows{SettingsRows::labelledRow(
        "Style", Picker({"Glass", "Frosted", "Plain"}, selection, [](int index) {
            static const char* names[] = {"glass", "frosted", "plain"};
            // Guards the array lookup: an index outside 0 to 2 stores nothing.
            if (index >= 0 && index < 3)
                WidgetSettings::widgetCardStyle.set(*UserDefaults::standard(), std::string(names[index]));
        }))};
    for (const auto& slider : WidgetCardLook::sliders()) {
        const double value = SettingValue::number(slider.key, slider.defaultValue);
        // The key and the default are copied for the callbacks, which run after this loop has
        // finished.
        const std::string key = slider.key;
        const double fallback = slider.defaultValue;
        // The row's own reset writes just this slider's default and leaves the style and the other
        // sliders alone. Whether the row counts as default is judged with a small tolerance, so
        // that it agrees with the percentage shown.
        rows.push_back(SettingsRows::sliderReveal(
            slider.title, WidgetCardLook::valueText(value), std::string("card.") + slider.title,
            WidgetCardLook::rowIsDefault(value, fallback),
            [key, fallback] { UserDefaults::standard()->set(key, fallback); },
            PercentSlider({.value = value,
                           .onChange = [key](double v) { UserDefaults::standard()->set(key, v); },
                           .lower = 0,
                           .upper = slider.upper,
                           .width = 180})));
    }
    // Wider than the rows' own resets: it puts the style back as well as the sliders, and is
    // disabled while the stored look equals the default one.
    View reset =
        Button("Reset", WidgetCardLook::reset).disabled(WidgetCardLook::isDefault()).testId("widgets.cardLook.reset");
    return VStack(Alignment::leading, 6,
                  {SettingsRows::anchor(
                       "widgets.cardLook",
                       HStack(Alignment::center, 10,
                              {Text("Card Look").font(Font::system(13, Weight::semibold)).lineLimit(1).fixedSize(),
                               Spacer(8), reset})
                           .padding(Edge::leading, 4)
                           .testId("widgets.cardLook")),
                   SettingsRows::section(
                       "", rows,
                       "How every widget's card is drawn on the Dock, changed as you move the sliders. Glass refracts "
                       "what's behind "
                       "it and takes the wallpaper's colour; Frosted blurs it; Plain is a tint alone. Tint is the "
                       "layer over the "
                       "pane that the text reads on, dark in Dark Mode and light in Light Mode (or as the Dock's own "
                       "tint has it), "
                       "Sheen the light falling on it from the top left, Grain its texture, Edge its outline.")})
        .maxWidth(Alignment::leading);
}

namespace {

// The reorderable list follows the widgets in the Dock's order.
void followDockOrder(WidgetsPageState& state, const std::vector<WidgetConfiguration>& shown) {
    // Has to run before the list is drawn, since widgetList looks up the ids of this order among
    // the same shown widgets.
    std::vector<UUID> ids;
    for (const auto& w : shown)
        ids.push_back(w.id);
    // Assigned only when the sequence differs, so a build with nothing moved leaves the drag
    // model's order untouched.
    if (state.reorder.order != ids)
        state.reorder.order = ids;
    state.reorder.isLocked = [] { return false; }; // a locked move is refused by the move itself, with the notice
    // The offsets count rows of the shown list, which moveWidgets works out again from the store.
    // The revision is raised even if the move was refused, and the build that follows sets the
    // order back to the stored one.
    state.reorder.onMove = [&state](const std::set<std::size_t>& from, std::size_t to) {
        WidgetsPage::moveWidgets(from, to);
        state.changed();
    };
}

// Any mode other than "gallery" gives the menu, the same reading as the picker in
// addingWidgetsSection, so the button and the picker agree on an unexpected value.
View addWidgetButton(WidgetsPageState& state, const std::string& addMode) {
    return addMode == "gallery"
               ? Button(HStack(Alignment::center, 4, {Symbol("plus"), Text("Add Widget\u2026")}), openGallery,
                        ButtonStyle::bordered)
               : Button(
                     HStack(Alignment::center, 4, {Symbol("plus"), Text("Add Widget")}),
                     [&state] {
                         // The menu is made inside the press and opens where the pointer is at
                         // that time.
                         Services::shared().menus().popUp(widgetMenu(state), Services::shared().pointer().location());
                     },
                     ButtonStyle::bordered);
}

View widgetList(WidgetsPageState& state, const std::vector<WidgetConfiguration>& shown, DockModel& model) {
    // The order in the drag model holds bare ids, so the configurations are found through this
    // map. The lookups use at(), which throws for a missing id; followDockOrder must have been
    // given the same widgets first.
    std::map<UUID, WidgetConfiguration> byID;
    for (const auto& w : shown)
        byID.emplace(w.id, w);
    // One open row is enough to rest the handles of the whole list.
    const bool anyOpen = std::any_of(shown.begin(), shown.end(), [](const WidgetConfiguration& w) {
        return SettingsSections::shared().isOpen(WidgetsPage::sectionKey(w.id));
    });
    // The drag model works on rows of one height: while a row is open to its
    // settings the handles rest, and closing it brings the drags back.
    std::vector<View> list;
    if (!anyOpen) {
        list.push_back(SettingsRows::reorderableList<UUID>(
            state.reorder, 44, 0, [](const UUID& id) { return id.uuidString(); },
            [&](const UUID& id, View handle) { return widgetRow(state, byID.at(id), model, handle); }));
    } else {
        // Walks the same order as the reorderable list and gives rows the same id strings, so
        // opening a row changes how the list is hosted but not the sequence.
        for (const auto& id : state.reorder.order)
            list.push_back(widgetRow(state, byID.at(id), model, SettingsRows::dragHandle().opacity(0.4))
                               .paddingVertical(6)
                               .id(id.uuidString()));
    }
    return VStack(Alignment::leading, 0, list).paddingHorizontal(12);
}

// The lock disables the Add button here, while the rows remain usable; a drag under the lock is
// turned down later, in moveWidgets.
View enabledWidgetsSection(View add, bool locked, const std::vector<View>& rows) {
    return VStack(
        Alignment::leading, 6,
        {SettingsRows::anchor("widgets.list", SettingsRows::sectionHeader("Enabled Widgets", add.disabled(locked))
                                                  .padding(Edge::leading, 4)
                                                  .testId("widgets.list")),
         VStack(Alignment::leading, 0, rows)
             .paddingVertical(4)
             .maxWidth(Alignment::leading)
             .background(RoundedRectangle(8, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.04))),
         secondaryNote("Drag a widget to swap its place with another's; to put one anywhere else, among the apps "
                       "say, drag it in "
                       "the Dock or in Items. Each profile keeps its own places.")
             .padding(Edge::leading, 4)});
}

// The footer text follows the mode too, so it describes what the Add Widget button currently does.
View addingWidgetsSection(const std::string& addMode, bool locked) {
    return SettingsRows::section(
        "Adding Widgets",
        {SettingsRows::anchor(
             "widgets.addMode",
             SettingsRows::labelledRow("Add Widgets From", Picker({"Gallery", "Menu"}, addMode == "gallery" ? 0 : 1,
                                                                  [](int index) {
                                                                      // Index 0 is Gallery, matching the labels and the
                                                                      // selection passed above; any other index stores
                                                                      // "menu".
                                                                      WidgetSettings::widgetAddMode.set(
                                                                          *UserDefaults::standard(),
                                                                          std::string(index == 0 ? "gallery" : "menu"));
                                                                  })
                                                               .fixedSize())
                 .testId("widgets.addMode")),
         SettingsRows::labelledRow("Widget Gallery", Button("Open\u2026", openGallery).disabled(locked))},
        addMode == "gallery" ? "Add Widget opens the gallery above the Dock: every widget in each of its looks and "
                               "sizes, to add with +."
                             : "Add Widget lists the widgets by name; Widget Gallery\u2026, at its end, shows them "
                               "in each look and size first.");
}

// Followed when the page shows and whenever the target changes: the marker
// takes the target into its identity, so each new target appears anew.
View deepLinkMarker(WidgetsPageState& state) {
    const auto target = SettingsDeepLink::shared().target.get();
    // Takes no space, paints nothing and lets clicks through. It exists for its appearance
    // callback.
    return Rectangle()
        .fill(Paint(Color::clear))
        .frame(0, 0)
        .allowsHitTesting(false)
        .onAppear([&state, target] {
            // The stored widgets are read when the marker appears, not when it is built. Without a
            // matching target nothing is changed and the page is not built again.
            if (WidgetsPage::followDeepLink(target, WidgetsPage::storedWidgets()))
                state.changed();
        })
        .id("deepLink." + target.value_or(""));
}

} // namespace

View WidgetsSettingsView(WidgetsPageState& state, DockModel* model) {
    // The value is dropped; the read itself is what ties this build to the revision that changed()
    // raises.
    state.revision.get();
    const bool locked = SettingValue::flag(DockSettings::layoutLocked);
    const std::string addMode = SettingValue::text(WidgetSettings::widgetAddMode);
    const auto widgets = WidgetsPage::storedWidgets();
    const auto shown = WidgetsPage::widgetsInDockOrder(widgets, WidgetsPage::dockOrder(widgets));
    // Comes before the rows are made, because widgetList takes its sequence from the drag model
    // this updates.
    followDockOrder(state, shown);

    View add = addWidgetButton(state, addMode);
    std::vector<View> rows;
    if (locked)
        rows.push_back(LayoutLockedNotice().padding(12));
    // Tests the stored list, not the shown one, so the introduction appears when no widget is
    // stored at all.
    if (widgets.empty())
        rows.push_back(secondaryNote("Widgets show the time, the weather, your batteries and more, right in the Dock.")
                           .padding(12));
    // Rows need the model for their editors, so without one the list is left out and the sections
    // below are still built.
    if (model && !shown.empty())
        rows.push_back(widgetList(state, shown, *model));
    std::vector<View> sections{
        enabledWidgetsSection(add, locked, rows),
        addingWidgetsSection(addMode, locked),
        WidgetCardLookSection(),
    };
    // Placed as a background, so the marker is part of the page without becoming one of the spaced
    // sections.
    View deepLink = deepLinkMarker(state);
    return VStack(Alignment::leading, 20, sections)
        .padding(20)
        .maxWidth(Alignment::leading)
        .background(deepLink, Alignment::topLeading);
}

} // namespace harbex
