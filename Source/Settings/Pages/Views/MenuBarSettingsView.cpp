/*
 * Builds the Menu Bar page, a list of items that can be switched on, reordered by dragging and
 * opened to set what each one shows. The shared store holds the order and the enabled set, and a
 * process-wide reorder model takes a copy of that order on each draw. Rows are built from the
 * model's order, and dragging a handle feeds positions to the model, whose move callback writes
 * the new order to the store and saves it. The options form edits each kind's own settings, which
 * are kept apart from the order.
 */
#include "Foundation/UserDefaults.h"
#include "Settings/Pages/Views/SettingsPages.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "Shell/SettingsReorder.h"
#include "Widgets/MenuBar/MenuBarItemOptions.h"
#include "Widgets/MenuBar/MenuBarWidgetStore.h"

#include <algorithm>

namespace harbex {

using namespace ui;

namespace {

// The pitch used for the recorded row frames and for the starting point of a drag; the two must
// agree.
constexpr double rowHeight = 34;

// The page's reorder model: one for the life of the process, kept in step
// with the store's order every time the page is drawn.
SettingsReorder<MenuBarItemKind>& reorder() {
    static SettingsReorder<MenuBarItemKind> shared;
    return shared;
}

// The standard move of a list by source offsets and a destination index.
template <class T>
void moveItems(std::vector<T>& items, const std::set<std::size_t>& from, std::size_t to) {
    std::vector<T> moved, kept;
    // The destination counts positions in the list before anything is taken out, so each moved
    // item that stood ahead of it lowers it by one. Moving offset 0 of A, B, C, D to 3 gives
    // destination 2 among B, C, D, and the result is B, C, A, D.
    std::size_t destination = to;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (from.count(i)) {
            moved.push_back(items[i]);
            if (i < to)
                --destination;
        } else
            kept.push_back(items[i]);
    }
    // The moved items go in as one block in their old relative order. The clamp turns a
    // destination past the end into an append.
    kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(std::min(destination, kept.size())), moved.begin(),
                moved.end());
    items = std::move(kept);
}

} // namespace

View MenuBarItemOptionsForm(const MenuBarItemKind& kind) {
    UserDefaults& defaults = *UserDefaults::standard();
    // A snapshot for drawing only. An option left unset is shown with the kind's default, so unset
    // and explicitly chosen are different states even when they look alike.
    const MenuBarItemOptions options = MenuBarItemOptions::of(kind, defaults);
    std::vector<View> rows;
    if (kind.widgetKind == DockWidgetKind::search) {
        rows.push_back(Text("A magnifying glass that opens Search.").foregroundStyle(Paint(Style::secondary)));
    } else {
        const std::string raw(kind.rawValue());
        rows.push_back(Toggle("Symbol", options.symbol.value_or(kind.showsSymbolByDefault()), [kind](bool on) {
                           // The options are read again at the time of the change, so this write
                           // alters one field and keeps whatever the others hold by then. The name
                           // and detail controls do the same.
                           auto changed = MenuBarItemOptions::of(kind);
                           changed.symbol = on;
                           MenuBarItemOptions::set(changed, kind);
                       }).testId("menuBar.symbol." + raw));
        rows.push_back(Toggle("Name (\u201C" + std::string(kind.shortName()) + "\u201D)",
                              options.name.value_or(kind.showsNameByDefault()),
                              [kind](bool on) {
                                  auto changed = MenuBarItemOptions::of(kind);
                                  changed.name = on;
                                  MenuBarItemOptions::set(changed, kind);
                              })
                           .testId("menuBar.name." + raw));
        const auto& details = kind.details();
        if (!details.empty()) {
            std::vector<std::string> titles;
            // Stays at -1, meaning no entry is selected, if the current detail matches none of the
            // kind's ids.
            int selected = -1;
            const std::string current = MenuBarItemOptions::detailOf(kind, defaults);
            for (std::size_t i = 0; i < details.size(); ++i) {
                titles.emplace_back(details[i].title);
                if (details[i].id == current)
                    selected = static_cast<int>(i);
            }
            rows.push_back(SettingsRows::labelledRow(
                "Shows", Picker(
                             titles, selected,
                             [kind](int index) {
                                 // Titles were added in the order of the details, so the picker's
                                 // index is also the index into the kind's details. It must lie
                                 // within that list.
                                 auto changed = MenuBarItemOptions::of(kind);
                                 changed.detail = std::string(kind.details()[static_cast<std::size_t>(index)].id);
                                 MenuBarItemOptions::set(changed, kind);
                             },
                             PickerStyle::menu)
                             .frame(170, 22)
                             .testId("menuBar.shows." + raw)));
        }
    }
    // The button appears once at least one option is set explicitly, even if its value equals the
    // default.
    if (options.symbol || options.name || options.detail)
        rows.push_back(Button(Text("Reset to Default").foregroundStyle(Paint(Style::accent)), [kind] {
                           // Storing empty options clears all three choices together, which puts
                           // the kind back on its defaults.
                           MenuBarItemOptions::set(MenuBarItemOptions{}, kind);
                       }).testId("menuBar.reset." + std::string(kind.rawValue())));
    return SettingsRows::inlineForm(rows);
}

View MenuBarSettingsView() {
    MenuBarWidgetStore& store = MenuBarWidgetStore::shared();
    auto& model = reorder();
    // Must come before the rows are built, because both loops below take their kinds from the
    // model's order.
    model.order = store.order.get();
    // The callback captures nothing and fetches the store when it runs, so the move applies to the
    // order held then, not to the one seen at this draw.
    model.onMove = [](const std::set<std::size_t>& from, std::size_t to) {
        MenuBarWidgetStore& s = MenuBarWidgetStore::shared();
        auto order = s.order.get();
        moveItems(order, from, to);
        s.order = order;
        s.save();
    };
    const auto enabled = store.enabled.get();
    std::vector<View> rows;
    for (const MenuBarItemKind& kind : model.order) {
        const std::string raw(kind.rawValue());
        const bool on = enabled.count(kind) > 0;
        View toggle = Toggle("", on, [kind](bool value) { MenuBarWidgetStore::shared().setEnabled(kind, value); })
                          .help(std::string(title(kind.widgetKind)))
                          .testId("menuBar.enabled." + raw);
        View label = SettingsRows::rowLabel(SettingsRows::Icon::symbol(std::string(symbol(kind.widgetKind))),
                                            std::string(title(kind.widgetKind)));
        rows.push_back(SettingsRows::disclosure("menuBar." + raw, label, MenuBarItemOptionsForm(kind), toggle, 10)
                           .testId("menuBar.row." + raw));
    }
    // Open rows are taller than the list's pitch: the list is a plain column, each
    // row with its own handle, and drops land by the recorded frames.
    std::vector<View> list;
    // rows[i] belongs to model.order[i], since the rows were built by walking that same order.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const MenuBarItemKind kind = model.order[i];
        const double top = static_cast<double>(i) * rowHeight;
        // Row 2 is recorded from y 68 to 102. Drags pass only a vertical position, so a width of 1
        // is enough.
        model.record(kind, Rect(0, top, 1, rowHeight));
        View handle = SettingsRows::dragHandle().onDragGesture(
            [kind, top](const DragGestureValue& drag) {
                // The position given to the model is the row's middle plus the distance dragged.
                // Pulling row 2 down by 34 gives 68 + 17 + 34 = 119, which falls in row 3's span
                // of 102 to 136.
                auto& m = reorder();
                if (drag.phase == DragGestureValue::Phase::ended)
                    m.drop();
                else
                    m.drag(kind, top + rowHeight / 2 + drag.translation().y);
            },
            3);
        list.push_back(HStack(Alignment::top, 10, {handle.padding(Edge::top, 3), rows[i].layoutPriority(1)})
                           .opacity(model.rowOpacity(kind))
                           .id("menuBar.item." + std::string(kind.rawValue())));
    }
    return SettingsRows::anchor(
        "menuBar.items",
        SettingsRows::section(
            "Items", list,
            "Every widget, and Search, can sit in the menu bar: switch on the ones you want, drag to change their "
            "order, and open one to choose what it shows. Click one in the menu bar to open its popup."));
}

} // namespace harbex
