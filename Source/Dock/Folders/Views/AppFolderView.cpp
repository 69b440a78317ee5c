/*
 * Builds the card of an app folder: an editable name above a grid of apps that can be opened,
 * rearranged or taken out. The view keeps working copies of the name and order. load() refills
 * them from the model, except for the one the user is changing at that moment. A drag rearranges
 * the copy as it passes over cells, and only a completed drop writes the order to the model. A
 * drag that ends without a drop is found by polling the mouse buttons, and the stored order then
 * returns.
 */
#include "Dock/Folders/Views/AppFolderView.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/OwnApp.h"
#include "Dock/Model/AppDisplayCache.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockModel.h"
#include "Dock/Views/DockTileImage.h"
#include "Foundation/UserDefaults.h"
#include "Platform/DesktopWords.h"
#include "UI/Services.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;

namespace {

constexpr double releasePoll = 0.05; // seconds between looks at the mouse buttons
constexpr const char* fileURLType = "public.file-url";

} // namespace

// Two steps, one after the other: the text can be selected only once the field has focus, so the
// second delay starts after focus was asked for.
void NameField::selectAll(std::function<void()> focus, std::function<void()> select) {
    MainQueue::shared().postAfter(focusDelay, [focus = std::move(focus), select = std::move(select)] {
        if (focus)
            focus();
        MainQueue::shared().postAfter(selectDelay, select);
    });
}

AppFolderView::Layout AppFolderView::layout(std::size_t count, Size limit) {
    Layout l;
    // Between 2 and 5 columns, so a folder of one app keeps the width of two.
    l.columns = static_cast<int>(std::min<std::size_t>(std::max<std::size_t>(count, 2), 5));
    // Rounds up: 7 apps in 5 columns make 2 rows. An empty folder still gets one row of height.
    l.rows = std::max(1, static_cast<int>((count + l.columns - 1) / l.columns));
    const double full = l.rows * rowHeight;
    // The grid takes at most the card's limit less 120 and scrolls beyond that.
    l.height = std::min(limit.height - 120, full);
    l.showsIndicators = std::floor(l.height) < full;
    return l;
}

AppFolderView::AppFolderView(std::string token, DockModel& model, Size limit, std::function<void()> close,
                             FolderPopupServices services)
    : token(std::move(token)), model(model), limit(limit), close(std::move(close)), services(std::move(services)) {
    observers.push_back(model.folders.folders.observeDidChange([this](const auto&) { load(); }));
    // The lock is read straight from the defaults, so a change to it would not redraw the card by
    // itself. body() reads this counter, and raising it makes the card build again.
    observers.push_back(DockSettings::layoutLocked.observe(*UserDefaults::standard(),
                                                           [this] { settingsRevision = settingsRevision.get() + 1; }));
    // If the token names no folder, this already calls close from inside the constructor.
    load();
}

AppFolderView::~AppFolderView() {
    releaseWatch.cancel();
    focusTask.cancel();
    selectTask.cancel();
}

bool AppFolderView::locked() const { return DockSettings::layoutLocked.get(*UserDefaults::standard()); }

// Runs at the start, on every change of the model's folders and after an abandoned drag. A folder
// that no longer exists closes the card.
void AppFolderView::load() {
    auto folder = model.folders.folder(token);
    if (!folder) {
        if (close)
            close();
        return;
    }
    // A change elsewhere must not overwrite the name while it is being typed.
    if (!naming.get())
        name = folder->name;
    // During a drag the order holds the rearrangement so far, which the stored order would undo.
    if (!dragging.get())
        order = folder->apps() ? *folder->apps() : std::vector<std::string>{};
    if (model.folders.justMade == folder->id) {
        // Cleared at once, so a new folder's name is offered for editing a single time and not on
        // every later load.
        model.folders.justMade.reset();
        // The callbacks run after a delay, when the view may be gone; the weak handle is tested
        // before any member is touched.
        std::weak_ptr<int> alive = lifetime;
        NameField::selectAll(
            [this, alive] {
                if (!alive.expired())
                    naming = true;
            },
            [this, alive] {
                if (!alive.expired())
                    selectingName = true;
            });
    }
}

void AppFolderView::rename() { model.renameFolder(token, name.get()); }

void AppFolderView::open(const std::string& path) {
    // Harbex is already running, so its own tile shows the settings instead of launching it.
    if (OwnApp::isHarbex(path)) {
        if (services.showSettings)
            services.showSettings();
    } else if (services.launch) {
        services.launch(path);
    }
    if (close)
        close();
}

// dragging is set only by a drag that began in this card, so files dragged in from elsewhere are
// refused.
bool AppFolderView::validateDrop() const { return dragging.get().has_value() && !locked(); }

// Moves the dragged app to the place of the cell it passes over, in the view's copy alone. An app
// or target that is no longer in the list changes nothing.
void AppFolderView::dropEntered(const std::string& target) {
    const auto& dragged = dragging.get();
    if (!dragged || *dragged == target)
        return;
    auto list = order.get();
    const auto from = std::find(list.begin(), list.end(), *dragged);
    const auto to = std::find(list.begin(), list.end(), target);
    if (from == list.end() || to == list.end())
        return;
    // The target's index is taken before the removal. In a, b, c, dragging a onto c gives index 2,
    // and inserting there after the removal gives b, c, a; dragging c onto a gives index 0 and c,
    // a, b.
    const auto fromIndex = from - list.begin(), toIndex = to - list.begin();
    // Copied first, because the erase invalidates the iterator.
    std::string moving = *from;
    list.erase(from);
    // Moving down lands after the target, moving up before it.
    list.insert(list.begin() + toIndex, moving);
    (void)fromIndex;
    withAnimation(Animation::spring(0.3, 0.9), [&] { order = std::move(list); });
}

bool AppFolderView::performDrop() {
    // Cleared before the model changes, so that a load triggered by the change takes the stored
    // order, and the release watch finds nothing left to undo.
    dragging = std::nullopt;
    model.reorder(order.get(), token);
    return true;
}

void AppFolderView::dragStarted(const std::string& path) {
    dragging = path;
    watchRelease(path);
}

// Looks again every 0.05 seconds until no button is pressed. Each round replaces releaseWatch, so
// the destructor cancels whichever wait is current.
void AppFolderView::watchRelease(const std::string& path) {
    std::weak_ptr<int> alive = lifetime;
    releaseWatch = MainQueue::shared().postAfter(releasePoll, [this, alive, path] {
        if (alive.expired())
            return;
        if (Services::shared().pointer().pressedButtons() != noButton) {
            watchRelease(path);
            return;
        }
        // The drop may be delivered shortly after the button comes up. The grace period lets
        // performDrop run first; if it did, dragging no longer matches and the new order stands.
        releaseWatch = MainQueue::shared().postAfter(releaseGrace, [this, alive, path] {
            if (alive.expired() || dragging.get() != path)
                return;
            // Must come before load(), which leaves the order alone while a drag is on.
            dragging = std::nullopt;
            load();
        });
    });
}

std::vector<MenuItem> AppFolderView::menu(const std::string& path) {
    std::vector<MenuItem> items;
    items.push_back({"Open", [this, path] { open(path); }});
    items.push_back(MenuItem::separator());
    // The lock is read when the menu is built, so each opening of the menu shows its current
    // state.
    items.push_back(MenuItem{"Take Out of Folder", [this, path] { model.takeOut(path, token); }}.disabled(locked()));
    items.push_back({"Show in " + DesktopWords::fileManager(), [this, path] {
                         if (services.reveal)
                             services.reveal(path);
                         if (close)
                             close();
                     }});
    return items;
}

View AppFolderView::cell(const std::string& path) {
    const bool running = services.isRunning && services.isRunning(path);
    const bool isHovered = hovered.get() == path;
    // The app's own icon view stands in when the cache has no picture for this path.
    const DockImageRef icon = AppDisplayCache::icon(path);
    View picture =
        icon && !icon->pictures.empty() ? DockPictureView(icon->pictures.front()) : AppIcon(path).resizable();
    // The running dot is always laid out and only made transparent, so cells keep their
    // arrangement when an app starts or quits. The cell being dragged fades to 0.3 to mark where
    // it would land.
    View label = VStack(Alignment::center, 5,
                        {
                            picture.frame(64, 64)
                                .scaleEffect(isHovered ? 1.06 : 1)
                                .animation(Animation::spring(0.2, 1.0), isHovered ? "1" : "0"),
                            Text(AppDisplayCache::name(path))
                                .font(Font::system(12))
                                .lineLimit(2)
                                .multilineTextAlignment(TextAlignment::center)
                                .frame(Frame{.maxWidth = 96}),
                            Circle().fill(Paint(Style::primary).opacity(running ? 0.75 : 0)).frame(4, 4),
                        })
                     .frame(cellSide, cellSide)
                     .opacity(dragging.get() == path ? 0.3 : 1);

    DropTarget drop;
    drop.types = {fileURLType};
    drop.validate = [this](const DropInfo&) { return validateDrop(); };
    // Each cell is a drop target for its own path, which is how dropEntered learns where the drag
    // is.
    drop.entered = [this, path](const DropInfo&) { dropEntered(path); };
    drop.updated = [](const DropInfo&) { return DropOperation::move; };
    drop.perform = [this](const DropInfo&) { return performDrop(); };

    return Button(label, [this, path] { open(path); })
        .onHover([this, path](bool inside) {
            // Only the cell still marked as hovered clears the mark, so a late exit does not undo
            // the next cell's enter.
            if (inside)
                hovered = path;
            else if (hovered.get() == path)
                hovered = std::nullopt;
        })
        .contextMenu([this, path] { return menu(path); })
        .onDrag(
            [this, path] {
                dragStarted(path);
                return DragPayload{fileURLType, {path}};
            },
            picture.frame(64, 64))
        .onDrop(drop)
        .testId("app:" + AppDisplayCache::name(path));
}

View AppFolderView::body() {
    (void)settingsRevision.get();
    const auto apps = order.get();
    const Layout l = layout(apps.size(), limit);
    std::vector<View> cells;
    for (const auto& path : apps)
        cells.push_back(cell(path).id(path));

    View field = TextField(
                     "Folder", name.get(), [this](const std::string& text) { name = text; }, [this] { rename(); })
                     .font(Font::system(20, Weight::semibold))
                     .multilineTextAlignment(TextAlignment::center)
                     .focused(naming.get(),
                              [this](bool focused) {
                                  // Leaving the field saves the name just as Return does. This
                                  // needs the old value of naming, so it comes before the
                                  // assignment below, which also lets load() refresh the name
                                  // again.
                                  if (naming.get() && !focused)
                                      rename();
                                  naming = focused;
                              })
                     .selectsAllOnFocus(selectingName.get())
                     .frameWidth(std::max(220.0, l.width() - 40))
                     .testId("folder.name");

    std::vector<GridColumn> columns(static_cast<std::size_t>(l.columns), GridColumn::fixed(cellSide));
    View grid = ScrollView(Axis::vertical, Grid(columns, 6, std::move(cells)).frameWidth(l.width()))
                    .frame(l.width(), l.height)
                    .testId("folder.grid");

    return VStack(Alignment::center, 14,
                  {
                      field,
                      grid,
                      Text(locked() ? "The layout is locked" : "Drag apps to rearrange them, or out onto the Dock")
                          .font(Font::caption())
                          .foregroundStyle(Style::tertiary),
                  })
        .testId("folder.appCard");
}

} // namespace harbex
