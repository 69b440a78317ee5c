/*
 * Draws the screenshots tile, its popup and its settings section, and connects all three to the
 * store. On each draw the registered closures copy the store's lists and flags into a plain state
 * value, and the views are built from that copy, reading only thumbnails, file dates and the
 * platform kind beyond it. Clicks return through action callbacks that open, copy, reveal or trash
 * a file. Views other than previews count themselves in and out of the store as they appear and
 * disappear, which starts and ends the folder watch. The settings write the defaults first and
 * then tell the store to look again.
 */
#include "Widgets/Screenshots/Views/ScreenshotsViews.h"

#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/DesktopWords.h"
#include "Platform/PlatformWorld.h"
#include "Platform/Workspace.h"
#include "UI/Services.h"
#include "UI/State.h"
#include "Widgets/Clipboard/ClipAge.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WidgetCardLook.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Screenshots/ScreenshotScan.h"
#include "Widgets/Screenshots/ScreenshotStore.h"
#include "Widgets/Thumbnails/FileThumbnails.h"
#include "Widgets/Thumbnails/Views/FileThumbnailMaker.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace harbex {

using namespace ui;

namespace {

const Paint dimmed = Paint(Style::primary).opacity(0.82);

std::string lastComponent(const std::string& path) {
    std::string trimmed = path;
    // Trailing slashes would leave the file name empty: "/home/a/Shots/" is cut to "/home/a/Shots"
    // and gives "Shots". The root keeps its one slash, has no file name, and so is returned as
    // "/".
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::string name = std::filesystem::path(trimmed).filename().string();
    return name.empty() ? trimmed : name;
}

// A bordered button keeps its light box on the dark popup and settings surfaces, so its title goes dark too.
View boxedButton(std::string title, std::function<void()> action) {
    return Button(std::move(title), std::move(action)).colorScheme(ColorScheme::light);
}

// The list's ends fade where there is more to scroll, as the other popups' lists do.
View withSoftEdges(const std::string& identity, View list) {
    // The scroll geometry is turned into an overflow value kept as state under this identity, and
    // the fades are drawn from that state, so they follow both scrolling and a change in the
    // content's height.
    return Stateful(identity, SoftScrollOverflow{}, [list](State<SoftScrollOverflow> fades) {
        return softScrollEdges(list.onScrollGeometry([fades](const ScrollGeometry& geometry) {
            fades.set(
                SoftScrollOverflow::of(geometry.offset.y, geometry.containerSize.height, geometry.contentSize.height));
        }),
                               Axis::vertical, fades.value());
    });
}

DragPayload fileDrag(const std::string& path) { return DragPayload{"public.file-url", {path}}; }

// The same side goes to the image request and to the view. Without a width the view is left to
// settle its own; the strip and the popup pass one so that their cells line up.
View thumbnail(const std::string& path, double side, std::optional<double> width, double radius) {
    return FileThumbnailView(FileThumbnails::shared().image(path, side), side, width, radius);
}

} // namespace

// Sorts a tile by long side over short side, whichever way it stands: 52 by 52 is 1 and small, 120
// by 52 is about 2.3 and medium, 52 by 160 is about 3.1 and large. Exactly 1.5 is already medium
// and exactly 3 already large. A short side of one point or less counts as 1, which avoids
// dividing by zero.
ScreenshotsWidget::LayoutClass ScreenshotsWidget::layoutClass(Size size) {
    const double shorter = std::min(size.width, size.height), longer = std::max(size.width, size.height);
    const double r = shorter > 1 ? longer / shorter : longer;
    if (r < 1.5)
        return LayoutClass::small;
    return r < 3 ? LayoutClass::medium : LayoutClass::large;
}

std::string ScreenshotsWidget::age(Date created, Date now) {
    // A creation time ahead of now gives a negative difference, so it reads "Just now" too.
    if (now - created < 60)
        return "Just now";
    return clipRelativeAge(created, now);
}

// Looks up the birth time on disk at each call, since the state carries paths without dates. A
// file without one, or one that has gone since the scan, is taken as created now and reads "Just
// now".
std::string ScreenshotsWidget::ago(const std::string& path, Date now) {
    return age(ScreenshotScan::creationDate(path).value_or(now), now);
}

View ScreenshotsWidget::body() const {
    const double w = size.width, h = size.height;
    const LayoutClass layout = layoutClass(size);
    // Previews return before the state is looked at, so they look the same whatever the folder
    // holds. The unit comes from the tile's breadth: width when tall, height otherwise.
    if (isPreview)
        return samples(isTall(size) ? w / 52 : h / 52, layout);
    // Only tiles that are wide enough and not tall get the strip or a text. Everything else falls
    // through to small(), which shows the newest file or a plain label and so gives no word of a
    // refused folder.
    if (layout != LayoutClass::small && !isTall(size)) {
        const double u = h / 52;
        const bool large = layout == LayoutClass::large;
        // A refused scan also leaves the list empty, so this test has to come before the one for
        // items; otherwise the tile would invite the user to take a screenshot.
        if (state.accessDenied)
            return message("Allow Harbex to read " + lastComponent(state.folder) +
                               " in System Settings \u203a Privacy & Security \u203a Files and Folders.",
                           u);
        if (!state.items.empty()) {
            const std::size_t n = large ? 5 : 3;
            // The count is held to the list's size, because a range running past its end would be
            // undefined: with 2 files a large tile passes 2, and strip fills the other three
            // places.
            return strip({state.items.begin(), state.items.begin() + std::min(n, state.items.size())}, u, large);
        }
        return empty(u, large);
    }
    return small();
}

View ScreenshotsWidget::small() const {
    // Sizes are multiples of u, which is 1 on a tile 52 points across. At 104 points u is 2, so
    // the 8-unit label is set at 16 points.
    const double s = std::min(size.width, size.height), u = s / 52;
    if (!state.items.empty()) {
        // Copied so that the drag closure keeps its own path after this view value and its state
        // are gone.
        const std::string newest = state.items.front();
        return thumbnail(newest, 0.78 * s, std::nullopt, 0.14 * s)
            .onDrag([newest] { return fileDrag(newest); })
            .help(lastComponent(newest))
            .frame(size.width, size.height)
            .testId("screenshots.newest");
    }
    return VStack(Alignment::center, 3 * u,
                  {
                      Symbol("camera.viewfinder")
                          .font(Font::system(19 * u, Weight::medium))
                          .foregroundStyle(Color::purple),
                      Text("Screenshots")
                          .font(Font::system(8 * u, Weight::semibold))
                          .foregroundStyle(dimmed)
                          .lineLimit(1)
                          .minimumScaleFactor(0.7),
                  })
        .padding(Edge::top, 2 * u)
        .frame(size.width, size.height);
}

// Shown in place of the strip when the folder may not be read. The text may shrink to 0.8 of its
// size within two lines, because the folder's name inside it can be long.
View ScreenshotsWidget::message(const std::string& text, double u) const {
    return VStack(Alignment::leading, 2 * u,
                  {
                      HStack(Alignment::center, 4 * u,
                             {
                                 Symbol("lock.fill")
                                     .font(Font::system(10 * u, Weight::medium))
                                     .foregroundStyle(Color::orange),
                                 Text("Screenshots").font(Font::system(10 * u, Weight::semibold)),
                             }),
                      Text(text)
                          .font(Font::system(8 * u, Weight::medium))
                          .foregroundStyle(dimmed)
                          .lineLimit(2)
                          .minimumScaleFactor(0.8)
                          .testId("screenshots.message"),
                  })
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading});
}

// Shown when a scan found nothing, and also before the first result arrives, since the tile does
// not look at hasLoaded. The wording follows the platform's capture keys, and only the large tile
// has room for the hint about dragging.
View ScreenshotsWidget::empty(double u, bool large) const {
    return VStack(Alignment::leading, 2 * u,
                  {
                      HStack(Alignment::center, 4 * u,
                             {
                                 Symbol("camera.viewfinder")
                                     .font(Font::system(11 * u, Weight::medium))
                                     .foregroundStyle(Color::purple),
                                 Text("Screenshots").font(Font::system(10 * u, Weight::semibold)),
                             }),
                      Text(PlatformWorld::isDesktop()
                               ? (large ? "Take one with Print Screen and it shows here, ready to drag into any app."
                                        : "Take one with Print Screen and it shows here.")
                           : large ? "Take one with \u21e7\u23183, \u21e7\u23184 or \u21e7\u23185 and it shows here, "
                                     "ready to drag into any app."
                                   : "Take one with \u21e7\u23184 and it shows here.")
                          .font(Font::system(8.5 * u, Weight::medium))
                          .foregroundStyle(dimmed)
                          .lineLimit(2)
                          .fixedSize(false, true),
                  })
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading});
}

View ScreenshotsWidget::strip(const std::vector<std::string>& files, double u, bool large) const {
    const std::size_t n = large ? 5 : 3;
    const double wg = size.width, hg = size.height;
    // The cell width is what remains after the gaps, shared equally. At 240 points wide with u at
    // 1, five cells have four gaps of 4, so each gets (240 - 16) / 5 = 44.8. A very narrow tile
    // would go negative, hence the floor of 0.
    const double c = std::max(0.0, (wg - 4 * u * double(n - 1)) / double(n));
    // A large tile keeps 11 units free for the age line and the gap above it: 52 points high
    // leaves 41 for the picture. A medium tile has no age line, so its pictures take 0.9 of the
    // height, 46.8 points.
    const double t = large ? hg - 11 * u : 0.9 * hg;
    std::vector<View> cells;
    for (const auto& path : files) {
        // Built by push_back: GCC 12 at -O3 misreads a one-element initializer
        // list grown afterwards as an out-of-bounds access.
        std::vector<View> parts;
        parts.reserve(2);
        parts.push_back(thumbnail(path, t, c, 5 * u));
        if (large)
            parts.push_back(
                Text(ago(path, now)).font(Font::system(7 * u, Weight::medium)).foregroundStyle(dimmed).lineLimit(1));
        // The path serves as the cell's identity. Names within one folder are unique, so no two
        // cells share it.
        cells.push_back(VStack(Alignment::center, 1.5 * u, std::move(parts))
                            .onDrag([path] { return fileDrag(path); })
                            .help(lastComponent(path))
                            .id(path)
                            .testId("screenshots.cell." + lastComponent(path)));
    }
    // Empty places are filled with spacers of the same width, so two files on a large tile keep
    // the size and position they would have in a full row of five.
    for (std::size_t i = files.size(); i < n; ++i)
        cells.push_back(Spacer(0).frameWidth(c));
    return HStack(Alignment::center, 4 * u, std::move(cells)).frame(wg, hg);
}

// Draws made-up cards for previews and reads no files.
View ScreenshotsWidget::samples(double u, LayoutClass layout) const {
    static const Color palette[] = {Color::blue, Color::purple, Color::teal, Color::orange, Color::pink};
    // The count must not exceed the palette, which is indexed by card; the large layout uses all
    // five colors.
    const std::size_t count = layout == LayoutClass::large ? 5 : layout == LayoutClass::medium ? 3 : 1;
    std::vector<View> cards;
    for (std::size_t i = 0; i < count; ++i) {
        const Color color = palette[i];
        auto shape = [u] { return RoundedRectangle(5 * u, CornerStyle::continuous); };
        View lines = VStack(Alignment::leading, 2 * u,
                            {
                                Capsule().fill(Color::white.opacity(0.7)).frame(12 * u, 2.5 * u),
                                Capsule().fill(Color::white.opacity(0.45)).frame(18 * u, 2 * u),
                                Capsule().fill(Color::white.opacity(0.45)).frame(9 * u, 2 * u),
                            })
                         .padding(4 * u);
        // On a small tile the card is held to 36 units high; in the other layouts it fills the
        // height of the row.
        View card =
            shape()
                .fill(Paint(LinearGradient{{{color.opacity(0.55), 0}, {color.opacity(0.25), 1}}, {0, 0}, {1, 1}}))
                .overlay(lines, Alignment::topLeading)
                .frame(Frame{.maxWidth = infinity,
                             .maxHeight = layout == LayoutClass::small ? std::optional<double>(36 * u) : infinity});
        cards.push_back(card);
    }
    View row = HStack(Alignment::center, 4 * u, std::move(cards));
    if (layout == LayoutClass::small)
        row = row.padding(6 * u);
    return row.frame(size.width, size.height).testId("screenshots.samples");
}

View ScreenshotsPopup::item(const std::string& path) const {
    // The popup value is a temporary that is gone once its body is built, so the closures below
    // capture a copy of the actions and not this.
    const ScreenshotsActions a = actions;
    return VStack(Alignment::center, 4,
                  {
                      thumbnail(path, 84, 148, 8),
                      Text(ScreenshotsWidget::ago(path, now)).font(Font::caption()).foregroundStyle(Style::secondary),
                  })
        .background(Rectangle().fill(Color::clear))
        .onDrag([path] { return fileDrag(path); })
        .onDoubleTap([a, path] {
            // Any action may be left unset, and calling an empty std::function throws, so each one
            // is tested before use.
            if (a.open)
                a.open(path);
        })
        .help(lastComponent(path))
        .contextMenu([a, path] {
            // Built ahead of the list so that it can stand last, set apart from the harmless items
            // by the separator.
            MenuItem trash{"Move to Trash", [a, path] {
                               if (a.trash)
                                   a.trash(path);
                           }};
            return std::vector<MenuItem>{
                MenuItem{"Open",
                         [a, path] {
                             if (a.open)
                                 a.open(path);
                         }},
                MenuItem{"Copy",
                         [a, path] {
                             if (a.copy)
                                 a.copy(path);
                         }},
                MenuItem{"Show in " + DesktopWords::fileManager(),
                         [a, path] {
                             if (a.reveal)
                                 a.reveal(path);
                         }},
                MenuItem::separator(),
                trash,
            };
        })
        .id(path)
        .testId("screenshots.item." + lastComponent(path));
}

namespace {

// The folder's name and the button that opens it.
View folderHeader(const ScreenshotsState& state, const ScreenshotsActions& a, const std::string& folderName) {
    // The label has only the folder's last component; the full path is in the tooltip, which tells
    // apart folders of the same name.
    return HStack(Alignment::center, 8,
                  {
                      HStack(Alignment::center, 4, {Symbol("folder"), Text(folderName).lineLimit(1)})
                          .font(Font::caption())
                          .foregroundStyle(Style::secondary)
                          .help(state.folder)
                          .testId("screenshots.folder"),
                      Spacer(),
                      Button(
                          "Open Folder",
                          [a] {
                              if (a.openFolder)
                                  a.openFolder();
                          },
                          ButtonStyle::borderless)
                          .testId("screenshots.openFolder"),
                  });
}

// Why the folder can't be read, and beside the simulated Mac the way to its privacy settings.
View accessDeniedNotice(const ScreenshotsActions& a, const std::string& folderName) {
    // On the desktop no privacy setting keeps a folder from us: its own permissions do.
    const bool desktop = PlatformWorld::isDesktop();
    std::vector<View> parts{
        Text(desktop ? "Harbex may not read " + folderName +
                           ": its permissions keep Harbex out. Choose another folder in this widget's settings, "
                           "or let your user read this one."
                     : "macOS hasn't let Harbex read " + folderName +
                           ". Turn Harbex on in System Settings \u203a Privacy & Security \u203a Files and "
                           "Folders, or choose another "
                           "folder in this widget's settings.")
            .font(Font::callout())
            .foregroundStyle(Style::secondary)
            .lineLimit(std::nullopt)
            .fixedSize(false, true)
            .testId("screenshots.denied"),
    };
    if (!desktop)
        parts.push_back(boxedButton("Open Privacy Settings\u2026", [a] {
                            if (a.openPrivacySettings)
                                a.openPrivacySettings();
                        }).testId("screenshots.privacy"));
    return VStack(Alignment::leading, 6, std::move(parts));
}

// Until the first result is applied an empty list says nothing about the folder, so the text says
// it is still looking and does not claim there are no screenshots.
View noScreenshotsText(bool hasLoaded) {
    return Text(hasLoaded
                    ? (PlatformWorld::isDesktop()
                           ? "No screenshots here yet. Take one with Print Screen."
                           : "No screenshots here yet. Take one with \u21e7\u23183, \u21e7\u23184 or \u21e7\u23185.")
                    : "Looking\u2026")
        .font(Font::callout())
        .foregroundStyle(Style::secondary)
        .paddingVertical(8)
        .testId("screenshots.emptyText");
}

} // namespace

// The header stays in every state, so the folder can be opened even when it is empty or refused.
// Below it comes exactly one of three contents, with refusal tested first because a refused scan
// also has no items.
View ScreenshotsPopup::body() const {
    const ScreenshotsActions a = actions;
    const std::string folderName = lastComponent(state.folder);
    View header = folderHeader(state, a, folderName);
    View content = EmptyView();
    if (state.accessDenied) {
        content = accessDeniedNotice(a, folderName);
    } else if (!state.items.empty()) {
        std::vector<View> cells;
        // The store passes on at most 24 paths, so the three columns hold up to eight rows.
        for (const auto& path : state.items)
            cells.push_back(item(path));
        content = withSoftEdges("screenshots.popup.fades",
                                ScrollView(Axis::vertical, Grid({GridColumn::flexible(10), GridColumn::flexible(10),
                                                                 GridColumn::flexible(10)},
                                                                12, std::move(cells))
                                                               .paddingVertical(2)))
                      .testId("screenshots.grid");
    } else {
        content = noScreenshotsText(state.hasLoaded);
    }
    return VStack(Alignment::leading, 10, {header, content});
}

// Builds the settings rows from plain values and callbacks and changes nothing itself. An empty
// folderPath stands for the system's folder.
FormSection ScreenshotsOptions::body() const {
    FormSection section{"Screenshots"};
    section.testId = "options.screenshots";
    section.footer = PlatformWorld::isDesktop()
                         ? "Where the desktop saves them: Screenshots in your Pictures folder on GNOME and KDE, your "
                           "Pictures folder elsewhere. Off, every picture and video in the folder shows."
                         : "Where macOS saves them is set in the Screenshot app (\u21e7\u23185) \u203a Options "
                           "\u203a Save To. Off, every picture and video in the folder shows.";
    const std::string systemPlace =
        PlatformWorld::isDesktop() ? "Where the Desktop Saves Them" : "Where macOS Saves Them";
    // The options value is local to the registration closure and is gone before a button can be
    // pressed, so each callback is copied into its button.
    auto chooseAction = choose;
    section.rows.push_back(HStack(Alignment::center, 8,
                                  {
                                      Text("Folder"),
                                      Spacer(),
                                      Text(folderPath.empty() ? systemPlace : lastComponent(folderPath))
                                          .foregroundStyle(Style::secondary)
                                          .lineLimit(1)
                                          .truncationMode(Truncation::middle)
                                          .testId("options.screenshots.folderName"),
                                      boxedButton("Choose\u2026",
                                                  [chooseAction] {
                                                      if (chooseAction)
                                                          chooseAction();
                                                  })
                                          .testId("options.screenshots.choose"),
                                  }));
    // The way back to the system folder is offered only while a folder of the user's own is set.
    if (!folderPath.empty()) {
        auto use = useSystemFolder;
        section.rows.push_back(boxedButton("Use " + systemPlace, [use] {
                                   if (use)
                                       use();
                               }).testId("options.screenshots.useSystem"));
    }
    auto set = setOnly;
    section.rows.push_back(Toggle("Only Screenshots and Recordings", only, [set](bool on) {
                               if (set)
                                   set(on);
                           }).testId("options.screenshots.only"));
    return section;
}

// Puts the file itself on the pasteboard and, for a PNG, its bytes as well, so that an app that
// takes images but not files can still paste it. The old contents are cleared first.
void copyScreenshot(const std::string& path, Pasteboard& pasteboard) {
    pasteboard.clearContents();
    pasteboard.setFileUrls({path});
    std::string extension = std::filesystem::path(path).extension().string();
    // Lowered so that "Shot.PNG" is treated like "Shot.png".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension != ".png")
        return; // a recording (or a picture the pasteboard cannot carry) goes as its file alone
    std::ifstream file(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A file that cannot be opened yields no bytes, just as an empty one does; the pasteboard then
    // keeps only the file URL.
    if (!bytes.empty())
        pasteboard.setImage(bytes);
}

namespace {

// Takes a copy of the store for one draw. The folder is worked out anew from the settings each
// time, so the name shown can change before the scan of the new folder has finished.
ScreenshotsState stateOf(const ScreenshotStore& store) {
    return {store.items.get(), store.hasLoaded.get(), store.accessDenied.get(), store.folder()};
}

// The actions hold the store by reference, so it must outlive every view that carries them. The
// folder to open is looked up at the click, not when the view was drawn.
ScreenshotsActions storeActions(ScreenshotStore& store) {
    ScreenshotsActions actions;
    actions.open = [](const std::string& path) { Workspace::shared().open(path); };
    actions.copy = [](const std::string& path) { copyScreenshot(path, Services::shared().pasteboard()); };
    actions.reveal = [](const std::string& path) { Workspace::shared().reveal(path); };
    actions.trash = [&store](const std::string& path) { store.trash(path); };
    actions.openFolder = [&store] { Workspace::shared().open(store.folder()); };
    actions.openPrivacySettings = [] { Workspace::shared().open(std::string(screenshotsPrivacySettingsURL)); };
    return actions;
}

// Each appearance must be matched by one disappearance, since the store only counts. With the tile
// and the popup both showing the count is 2, and closing the popup leaves the tile's watch
// running.
View watching(View view, ScreenshotStore& store) {
    return view.onAppear([&store] { store.startWatching(); }).onDisappear([&store] { store.stopWatching(); });
}

} // namespace

// The registered closures keep a reference to the store and run at later draws, so the store has
// to live as long as the registrations do.
void registerScreenshotsWidget(ScreenshotStore& store) {
    WidgetRegistry::shared().registerCard(DockWidgetKind::screenshots, [&store](const WidgetCardContext& card) {
        const ScreenshotsState state = stateOf(store);
        View tile = ScreenshotsWidget{card.size, state, card.isPreview, MainQueue::shared().now()}.body();
        // A preview must not start a scan or a folder watch, so it is returned without the
        // counting.
        return card.isPreview ? tile : watching(tile, store);
    });
    WidgetPopupContent::shared().registerContent(
        WidgetPopupContent::Popup::screenshots, [&store](const WidgetPopupContext&) {
            const ScreenshotsState state = stateOf(store);
            const ScreenshotsActions actions = storeActions(store);
            return watching(ScreenshotsPopup{state, actions, MainQueue::shared().now()}.body(), store);
        });
    KindOptions::shared().registerOptions(
        KindOptions::Choice::screenshots, KindOptions::Part::specific, [&store](const KindOptions::Context& context) {
            auto defaults = context.defaults ? context.defaults : UserDefaults::standard();
            ScreenshotsOptions options;
            options.folderPath = WidgetSettings::screenshotsFolder.string(*defaults).value_or("");
            // A key that was never set shows as on, the same default the store uses when it scans.
            options.only = WidgetSettings::screenshotsOnly.object(*defaults)
                               ? WidgetSettings::screenshotsOnly.boolValue(*defaults)
                               : true;
            options.choose = [defaults, &store] {
                OpenPanelOptions panel;
                panel.prompt = "Use Folder";
                panel.directory = store.folder();
                panel.canChooseFiles = false;
                panel.canChooseDirectories = true;
                const auto chosen = Services::shared().filePanels().runOpenPanel(panel);
                // With nothing chosen, both the setting and the current list stay as they are.
                if (chosen.empty())
                    return;
                // The setting is written before the store is told, because folderChanged reads it
                // straight away; in the other order it would scan and watch the old folder again.
                WidgetSettings::screenshotsFolder.set(*defaults, chosen.front());
                store.folderChanged();
            };
            options.useSystemFolder = [defaults, &store] {
                // An empty string is stored to mean no choice, and the store's folder() then falls
                // back to the system's.
                WidgetSettings::screenshotsFolder.set(*defaults, std::string());
                store.folderChanged();
            };
            options.setOnly = [defaults, &store](bool on) {
                WidgetSettings::screenshotsOnly.set(*defaults, on);
                // The folder is the same here, but its files must be filtered again, and
                // folderChanged starts a scan that reads the new value.
                store.folderChanged();
            };
            return std::vector<FormSection>{options.body()};
        });
}

} // namespace harbex
