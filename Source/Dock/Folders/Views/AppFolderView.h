#pragma once

#include "Dock/Folders/Views/FolderPopupServices.h"
#include "Foundation/Geometry.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "UI/Menu.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class DockModel;

// Gives a name field focus and then selects its text, a moment after a card
// appears (the field must exist and be focused before it can select).
namespace NameField {
inline constexpr double focusDelay = 0.15;  // seconds after the card shows
inline constexpr double selectDelay = 0.05; // seconds after the focus
void selectAll(std::function<void()> focus, std::function<void()> select);
} // namespace NameField

// The card of a dock folder of apps: its name to edit, the apps in a grid to
// open, reorder or drag out onto the dock, and a hint. Renames, reorders and
// take-outs go through the dock model; the card keeps only what is being
// edited or dragged. Main thread only.
class AppFolderView {
public:
    static constexpr double cellSide = 104;     // points
    static constexpr double rowHeight = 114;    // points, a cell and the space under it
    static constexpr double releaseGrace = 0.2; // seconds after the button is up before a drag out restores the order

    struct Layout {
        int columns = 2;
        int rows = 1;
        double height = 0; // the grid's visible height
        bool showsIndicators = false;
        double width() const { return columns * 110.0; }
    };
    static Layout layout(std::size_t count, Size limit);

    AppFolderView(std::string token, DockModel& model, Size limit, std::function<void()> close,
                  FolderPopupServices services);
    ~AppFolderView();
    AppFolderView(const AppFolderView&) = delete;
    AppFolderView& operator=(const AppFolderView&) = delete;

    // View state.
    Published<std::string> name;
    Published<std::vector<std::string>> order;
    Published<std::optional<std::string>> dragging;
    Published<std::optional<std::string>> hovered;
    Published<bool> naming{false};
    Published<bool> selectingName{false};
    Published<int> settingsRevision{0};

    ui::View body();
    ui::View cell(const std::string& path);
    std::vector<ui::MenuItem> menu(const std::string& path);
    // Copies the folder's name and order, unless the name is being typed or an
    // app is being dragged; closes the card when the folder is gone.
    void load();

    // The grid cells' drop handling.
    bool validateDrop() const;
    void dropEntered(const std::string& target);
    bool performDrop();
    // A drag of an app began in this card.
    void dragStarted(const std::string& path);

    void open(const std::string& path);
    void rename();
    bool locked() const;

private:
    void watchRelease(const std::string& path);

    std::string token;
    DockModel& model;
    Size limit;
    std::function<void()> close;
    FolderPopupServices services;
    std::vector<Subscription> observers;
    TaskHandle releaseWatch, focusTask, selectTask;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex
