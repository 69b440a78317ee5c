/*
 * Builds the card that edits one profile, the preview bar inside it and the app picker's list.
 * Each part reads the draft's state while it is being built, and its controls write back through
 * the draft's own change, undo and redo or through the helpers in ProfileEditing and
 * ProfilePreview. The footer's Apply and Save are the controls that call apply with the model.
 * Closures hold the draft by shared pointer, which keeps it alive, but Apply and Save hold the
 * model by reference, so the model must outlive the card. Callbacks from ProfileEditorActions are
 * copied one by one into the closures that use them and may be empty.
 */
#include "Settings/Dock/Views/ProfileEditorView.h"

#include "Dock/Core/DockOrder.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/Views/LauncherIcon.h"
#include "Dock/Layout/DockTint.h"
#include "Dock/Model/DockFolderIcon.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Views/DockTileImage.h"
#include "Dock/Views/ProfileBadge.h"
#include "Foundation/FileSystem.h"
#include "Foundation/UserDefaults.h"
#include "Look/DockAppearance.h"
#include "Settings/Dock/DockSettingsValues.h"
#include "Settings/Dock/ProfileEditing.h"
#include "Settings/Dock/ProfilePreview.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "UI/Services.h"
#include "UI/State.h"
#include "Widgets/Framework/PopupSurface.h"
#include "Widgets/Framework/WidgetRegistry.h"

#include <cmath>

namespace harbex {

using namespace ui;

namespace {

// The measures below are fractions of this icon size, so the bar keeps its proportions if the size
// changes. Some have a floor in points for small icons.
constexpr double x = ProfilePreview::iconSize;
// The floor of 2 points takes over once x drops below 32.
const double tileSpacing = std::max(x / 16, 2.0);
const double leadingPadding = std::max(0.13 * x, 5.0);
// The trailing side gets 4% of x more than the leading one: with x at 50 that is 6.5 points before
// the first tile and 8.5 after the last.
const double trailingPadding = 0.04 * x + leadingPadding;
const double verticalPadding = std::max(0.16 * x, 6.0);
// Radius and separator height are shares of the whole bar's height, not of the icon's. With x at
// 50 the vertical padding is 8 and the bar 66 high, which gives a radius of 22.44 and a line of
// 48.18.
const double barRadius = (x + 2 * verticalPadding) * 0.34;
const double separatorHeight = (x + 2 * verticalPadding) * 0.73;
const double separatorSlot = 0.42 * x;
// A widget's card is shorter than its tile, and cardPadding splits the difference evenly. With x
// at 64 the card is 51.5 high with 6.25 above and below, which adds up to 64 again.
const double cardHeight = x * 824 / 1024;
const double cardPadding = (x - cardHeight) / 2;

// Two frames do separate jobs: the inner one gives the capsule its size, the outer one reserves a
// slot 0.42 of an icon wide, so a thicker line does not push the neighbouring tiles apart.
View separatorLine() {
    const double thickness = SettingValue::number(DockSettings::separatorThickness);
    return Capsule()
        .fill(Paint(Style::primary).opacity(0.38))
        .frame(thickness, separatorHeight)
        .frame(separatorSlot, x);
}

// Picks a tile's picture by the form of its entry, and the first test that matches wins. The fixed
// entries and the prefixes are tried before the folder store is asked, and the plain path comes
// last.
View tileContent(const std::string& entry, const ProfileDraft::State& state, DockModel& model) {
    if (entry == DockEntry::launcher)
        return LauncherIcon(x).frame(x, x);
    if (entry == DockEntry::trash)
        return DockTileImage(*model.trashIcon(false), x).frame(x, x);
    if (entry.starts_with(DockEntry::separatorPrefix))
        return separatorLine();
    if (const auto id = DockEntry::widgetID(entry)) {
        // An id that no widget in the draft has leaves the loop without returning and goes on to
        // the tests below, so it normally ends as the clear placeholder.
        for (const auto& widget : state.widgets) {
            if (widget.id != *id)
                continue;
            // The slot's width already includes the padding. It is taken off both sides for the
            // card and put back by the padding call, so the finished tile is as wide as the slot
            // and exactly x high.
            const double slot = ProfilePreview::widgetSlotWidth(widget.fittedSize());
            const Size card{slot - 2 * cardPadding, cardHeight};
            return WidgetRegistry::shared()
                .view(widget, card, std::nullopt, 1, cardHeight * 185 / 824)
                .frame(card.width, card.height)
                .padding(cardPadding);
        }
    }
    // Must come before the path test: an entry the store knows as a folder gets the folder picture
    // even when it starts with a slash.
    if (const auto folder = DockFolderStore::shared().folder(entry))
        return DockTileImage(*DockFolderIcon::image(*folder, 256), x).frame(x, x);
    if (entry.starts_with("/"))
        return AppIcon(entry).frame(x, x);
    // An entry that matches nothing still takes up a full icon's space, so the bar keeps one tile
    // for each shown entry.
    return Rectangle().fill(Paint(Color::clear)).frame(x, x);
}

View colorRow(const std::shared_ptr<ProfileDraft>& draft) {
    std::vector<View> swatches;
    const ProfileColor current = draft->state.get().color;
    for (ProfileColor color : ProfileColors::allCases) {
        // The ring is there on every swatch and only its opacity tells the chosen one, so picking
        // another colour never changes the row's layout. The padding of 3 makes the swatch 26
        // points wide around a disc of 20, which puts the ring outside the colour.
        View swatch =
            Circle()
                .fill(Paint(DockTint::profileColor(color)))
                .frame(20, 20)
                .padding(3)
                .overlay(Alignment::center,
                         Circle().strokeBorder(Paint(Style::primary).opacity(color == current ? 0.75 : 0), 2));
        swatches.push_back(Button(swatch,
                                  [draft, color] {
                                      draft->change(std::nullopt, [color](ProfileDraft::State& s) { s.color = color; });
                                  })
                               .help(ProfileEditing::colorTitle(color))
                               .testId("profileEditor.color." + std::string(rawValue(color))));
    }
    return HStack(Alignment::center, 8, swatches);
}

// Lays the symbols out as two rows of twelve. The index is row * 12 + i, so row 1 with i at 3
// shows choice 15. The list must hold at least 24 symbols, because the lookup does not check its
// bounds.
View symbolGrid(const std::shared_ptr<ProfileDraft>& draft) {
    const auto& state = draft->state.get();
    std::vector<View> rows;
    for (int row = 0; row < 2; ++row) {
        std::vector<View> buttons;
        for (int i = 0; i < 12; ++i) {
            const std::string& symbol = ProfileEditing::symbolChoices()[static_cast<std::size_t>(row * 12 + i)];
            // The chosen symbol is filled with the draft's own colour, so a change in the colour
            // row shows here too.
            const Paint fill = symbol == state.symbol ? Paint(DockTint::profileColor(state.color)).opacity(0.35)
                                                      : Paint(Style::primary).opacity(0.06);
            // Only the drawing goes through drawable. The comparison, the draft and the test id
            // keep the symbol's name as the list has it.
            View look = Symbol(SettingsRows::drawable(symbol))
                            .font(Font::system(14))
                            .frame(32, 32)
                            .background(RoundedRectangle(8, CornerStyle::continuous).fill(fill));
            // The capture copies the string, so the button does not depend on the reference taken
            // in this pass of the loop.
            buttons.push_back(Button(look, [draft, symbol] {
                                  draft->change(std::nullopt, [symbol](ProfileDraft::State& s) { s.symbol = symbol; });
                              }).testId("profileEditor.symbol." + symbol));
        }
        rows.push_back(HStack(Alignment::center, 6, buttons));
    }
    return VStack(Alignment::center, 6, rows);
}

View header(const std::shared_ptr<ProfileDraft>& draft) {
    const auto& state = draft->state.get();
    // The badge view wants a whole profile, so one is put together from the draft just for
    // drawing. A draft without an id gets a random one here, a new one at each build, and it is
    // not written back to the draft.
    const DockProfile badge{draft->profileID().value_or(UUID::random()), state.name, state.symbol, state.color, {}};
    View name = BorderlessTextField("Profile Name", state.name,
                                    [draft](const std::string& text) {
                                        // This edit holds the text by reference, so it relies on
                                        // change running it before returning. The colour and
                                        // symbol edits copy their value instead.
                                        draft->change("name", [&](ProfileDraft::State& s) { s.name = text; });
                                    })
                    .font(Font::system(22, Weight::semibold))
                    .multilineTextAlignment(TextAlignment::center)
                    .frameWidth(360)
                    .testId("profileEditor.name");
    return VStack(Alignment::center, 14, {ProfileBadge(badge, 72, true), name, colorRow(draft), symbolGrid(draft)})
        .padding(EdgeInsets{26, 24, 22, 24})
        .maxWidth(Alignment::center);
}

// Called when the button is pressed, not when the card is built, so the kinds on offer match the
// draft at that moment.
std::vector<MenuItem> widgetMenu(const std::shared_ptr<ProfileDraft>& draft) {
    std::vector<MenuItem> items;
    for (DockWidgetKind kind : ProfileEditing::offeredWidgetKinds(draft->state.get())) {
        MenuItem item;
        item.title = std::string(title(kind));
        item.image = std::string(symbol(kind));
        item.action = [draft, kind] { ProfileEditing::addWidget(*draft, kind); };
        items.push_back(item);
    }
    items.push_back(MenuItem::separator());
    MenuItem note;
    note.title = "Widgets are shared by every profile.";
    // Disabled because it is a caption and has no action to run.
    note.enabled = false;
    items.push_back(note);
    return items;
}

// One look for the four add buttons. The action is taken by value and moved into the button, which
// then owns it.
View labelButton(const std::string& title, const std::string& symbolName, std::function<void()> action,
                 const std::string& id) {
    return Button(HStack(Alignment::center, 5, {Symbol(SettingsRows::drawable(symbolName)), Text(title)}),
                  std::move(action), ButtonStyle::bordered)
        .testId(id);
}

View preview(const std::shared_ptr<ProfileDraft>& draft, DockModel& model, const ProfileEditorActions& actions) {
    View addApp = labelButton(
        "Add App", "plus.app",
        [show = actions.showAppPicker] {
            // Calling an empty std::function throws, so a host that sets no picker gets a button
            // that does nothing.
            if (show)
                show();
        },
        "profileEditor.addApp");
    View addRow =
        HStack(Alignment::center, 10,
               {addApp,
                labelButton(
                    "Add Folder\u2026", "folder.badge.plus",
                    [draft] {
                        OpenPanelOptions options;
                        options.title = "Choose a folder or a file for this profile's Dock.";
                        options.prompt = "Add";
                        options.directory = FileSystem::homeDirectory();
                        options.canChooseDirectories = true;
                        // An empty result means nothing was picked, and the draft stays as it was.
                        // Of several picks only the first would be added.
                        const auto chosen = Services::shared().filePanels().runOpenPanel(options);
                        if (!chosen.empty())
                            ProfileEditing::addFolder(*draft, chosen.front());
                    },
                    "profileEditor.addFolder"),
                labelButton(
                    "Add Separator", "poweron", [draft] { ProfileEditing::addSeparator(*draft); },
                    "profileEditor.addSeparator"),
                labelButton(
                    "Add Widget", "square.grid.2x2",
                    [draft] {
                        // The pointer is read at the click, so the menu opens where the button was
                        // pressed.
                        Services::shared().menus().popUp(widgetMenu(draft), Services::shared().pointer().location());
                    },
                    "profileEditor.addWidget")})
            .paddingHorizontal(24);
    // The bar keeps its natural width, and the scroll view around it stops at 1200 points, so a
    // longer dock scrolls instead of stretching the card.
    return VStack(Alignment::center, 16,
                  {ScrollView(Axis::horizontal, ProfilePreviewBar(draft, model).padding(4))
                       .frame(Frame{.maxWidth = 1200})
                       .paddingHorizontal(24)
                       .padding(Edge::top, 6),
                   addRow, Text("Drag to rearrange.").font(Font::callout()).foregroundStyle(Paint(Style::secondary))})
        .paddingVertical(22)
        .maxWidth(Alignment::center);
}

// The shortcuts belong to these buttons, so Command-Z and Shift-Command-Z work through the same
// closures as a click. Each button is disabled while the draft has no step in its direction.
View history(const std::shared_ptr<ProfileDraft>& draft) {
    return HStack(Alignment::center, 6,
                  {Button(Symbol("arrow.uturn.backward"), [draft] { draft->undo(); })
                       .keyboardShortcut(KeyboardShortcut{"z", KeyModifier::command})
                       .help("Undo")
                       .disabled(!draft->canUndo.get())
                       .testId("profileEditor.undo"),
                   Button(Symbol("arrow.uturn.forward"), [draft] { draft->redo(); })
                       .keyboardShortcut(KeyboardShortcut{"z", KeyModifier::command | KeyModifier::shift})
                       .help("Redo")
                       .disabled(!draft->canRedo.get())
                       .testId("profileEditor.redo")})
        .fixedSize();
}

// Apply writes the draft and leaves the card open, and it is disabled while there is nothing to
// write. Save has no such check: it calls apply even for an unchanged draft.
View footer(const std::shared_ptr<ProfileDraft>& draft, DockModel& model, const ProfileEditorActions& actions) {
    View row = HStack(Alignment::center, 12,
                      {Button("Cancel",
                              [cancel = actions.cancel] {
                                  if (cancel)
                                      cancel();
                              })
                           .keyboardShortcut(KeyboardShortcut{"escape", KeyModifier::none})
                           .testId("profileEditor.cancel"),
                       Button("Apply", [draft, &model] { draft->apply(model); })
                           .disabled(!draft->isDirty())
                           .testId("profileEditor.apply"),
                       Button(
                           "Save",
                           [draft, &model, close = actions.close] {
                               // The order matters: close runs only after apply has reported
                               // success, so a failed save leaves the card open with the edits
                               // still in it.
                               if (draft->apply(model) && close)
                                   close();
                           },
                           ButtonStyle::borderedProminent)
                           .keyboardShortcut(KeyboardShortcut{"return", KeyModifier::none})
                           .testId("profileEditor.save")})
                   .paddingHorizontal(24)
                   .paddingVertical(16)
                   .maxWidth(Alignment::center);
    // The help is set on the whole row, so it belongs to the disabled buttons' surroundings as
    // well as to the buttons.
    if (const auto help = ProfileEditing::footerHelp(*draft))
        row = row.help(*help);
    return row.testId("profileEditor.footer");
}

} // namespace

View ProfilePreviewBar(const std::shared_ptr<ProfileDraft>& draft, DockModel& model) {
    const auto& state = draft->state.get();
    const auto shown = ProfilePreview::shownEntries(state, SettingValue::flag(DockSettings::showLauncher));
    // Shared by all tiles of the bar: the entry being dragged, or nullopt when there is none.
    const auto dragging = State<std::optional<std::string>>::at("profileEditor.dragging", std::nullopt);
    std::vector<View> tiles;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // A copy, because the closures below are kept by the view and run after the local list is
        // gone.
        const std::string entry = shown[i];
        // This line is drawn between groups and is no entry of its own. Its id gets a prefix so
        // that it differs from the id of the tile that follows.
        if (ProfilePreview::lineBefore(shown, i))
            tiles.push_back(separatorLine().id("line." + entry));
        // An empty optional equals no string, so without a drag every tile is fully opaque.
        View tile = tileContent(entry, state, model).opacity(*dragging == entry ? 0.35 : 1);
        // The button is shifted 6 points up and left of the tile's corner. The bar's vertical
        // padding of at least 6, and its leading padding of at least 5 plus the 4 around the bar,
        // leave room for it.
        if (ProfilePreview::isRemovable(entry))
            tile = tile.overlay(Alignment::topLeading,
                                Button(Symbol("minus.circle.fill").symbolSize(17).foregroundStyle(Paint(Color::gray)),
                                       [draft, entry] { ProfilePreview::remove(*draft, entry); })
                                    .shadow(Shadow{Color::black.opacity(0.3), 1.5, 0, 1})
                                    .help("Remove")
                                    .offset(-6, -6)
                                    .testId("profileEditor.remove." + entry));
        // Tiles move while the drag is still going on: entering a tile passes the dragged entry
        // and this one to dragEntered. The drop itself has nothing left to move, so it only clears
        // the dragging state and accepts.
        tile = tile.help(ProfilePreview::title(entry, state))
                   .onDrag([entry, dragging] {
                       dragging.set(entry);
                       // The payload gives the drag a type the tiles accept. The entry is read
                       // from the dragging state, not from the payload, so text dragged in from
                       // elsewhere brings no entry with it.
                       return DragPayload{"public.plain-text", {entry}};
                   })
                   .onDrop(DropTarget{.types = {"public.plain-text"},
                                      .perform =
                                          [dragging](const DropInfo&) {
                                              dragging.set(std::nullopt);
                                              return true;
                                          },
                                      .entered =
                                          [draft, entry, dragging](const DropInfo&) {
                                              ProfilePreview::dragEntered(*draft, *dragging, entry);
                                          }})
                   .id(entry)
                   .testId("profileEditor.tile." + entry);
        tiles.push_back(tile);
    }
    View bar = HStack(Alignment::center, tileSpacing, tiles)
                   .padding(EdgeInsets{verticalPadding, leadingPadding, verticalPadding, trailingPadding});
    return PopupSurface::apply(bar, barRadius, DockAppearance::shared().glass.get()).fixedSize();
}

// Lists the apps that pickerApps leaves after the excluded ids and the search text, and reports a
// pick by the app's id. It does not touch the draft itself: the caller's add decides what happens.
View AppPicker(const std::set<std::string>& exclude, std::function<void(const std::string&)> add) {
    const auto query = State<std::string>::at("appPicker.query", "");
    auto& library = AppLibrary::shared();
    std::vector<View> rows;
    for (const auto& app : ProfileEditing::pickerApps(library.apps.get(), library.folders.get(), exclude, *query)) {
        // The clear rectangle gives the row a surface across its full width, including the gap
        // before the plus sign. The id is copied because app only lives for one pass of the loop.
        rows.push_back(Button(HStack(Alignment::center, 8,
                                     {AppIcon(app.url).frame(24, 24), Text(app.name).lineLimit(1), Spacer(8),
                                      Symbol("plus.circle").foregroundStyle(Paint(Style::secondary))})
                                  .paddingHorizontal(6)
                                  .paddingVertical(4)
                                  .background(Rectangle().fill(Paint(Color::clear))),
                              [add, id = app.id] { add(id); })
                           .id(app.id));
    }
    return VStack(Alignment::center, 8,
                  {TextField("Search Apps", *query, [query](const std::string& text) { query.set(text); })
                       .testId("profileEditor.appSearch"),
                   ScrollView(Axis::vertical, VStack(Alignment::leading, 2, rows))})
        .padding(12)
        .frame(300, 380)
        .testId("profileEditor.appPicker");
}

// A window-drag area: the panel follows the pointer. The panel moves with the
// pointer, so each report's travel from the drag's start is what is left to move.
View windowDragArea(const ProfileEditorActions& actions) {
    return Rectangle()
        .fill(Paint(Color::clear))
        .onDragGesture([move = actions.onWindowDrag](const DragGestureValue& value) {
            // Only movement is passed on. The other phases of the gesture leave the window where
            // it is.
            if (move && value.phase == DragGestureValue::Phase::changed)
                move(value.translation());
        });
}

View ProfileEditorView(const std::shared_ptr<ProfileDraft>& draft, DockModel& model,
                       const ProfileEditorActions& actions) {
    // The layers decide who gets the pointer. One drag area lies behind the content, so the
    // controls get their clicks first; the second lies over the top 16 points. Undo and redo come
    // last, above both, and their top inset of 16 starts them just where that strip ends.
    View card =
        VStack(Alignment::center, 0,
               {header(draft), Divider().opacity(0.6), preview(draft, model, actions), Divider().opacity(0.6),
                footer(draft, model, actions)})
            .frame(Frame{.minWidth = 640})
            .fixedSize()
            .background(windowDragArea(actions).testId("profileEditor.dragArea"))
            .overlay(Alignment::top, windowDragArea(actions).frameHeight(16).testId("profileEditor.topDragArea"))
            .overlay(Alignment::topTrailing, history(draft).padding(EdgeInsets{16, 0, 0, 16}));
    // Clipping must come before the shadow, which falls outside the rounded shape and would be cut
    // off with it. The margin follows last, to leave space around the shadow. The thin border
    // ignores hits, or it would cover the controls below.
    return card.clipShape(RoundedRectangle(26, CornerStyle::continuous))
        .background(RoundedRectangle(26, CornerStyle::continuous).fill(Paint(Style::windowBackground)))
        .overlay(Alignment::center, RoundedRectangle(26, CornerStyle::continuous)
                                        .strokeBorder(Paint(Color::white.opacity(0.12)), 0.5)
                                        .allowsHitTesting(false))
        .shadow(Shadow{Color::black.opacity(0.3), 22, 0, 10})
        .padding(profileEditorMargin)
        .onExitCommand([cancel = actions.cancel] {
            // Leaving with the exit command takes the same path as the Cancel button.
            if (cancel)
                cancel();
        })
        .testId("profileEditor");
}

} // namespace harbex
