#pragma once

#include "Dock/Core/DockFolder.h"
#include "Dock/Folders/FolderBrowserKeys.h"
#include "Dock/Folders/FolderListing.h"
#include "Dock/Folders/Views/FolderPopupServices.h"
#include "Dock/Folders/Views/ThumbnailCache.h"
#include "Foundation/Date.h"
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

// The live file browser of a dock folder that stands for a folder on disk:
// its entries as a grid or a list, searched, sorted, browsable into
// subfolders, with keys, previews, drag-out and a menu per entry. View mode
// and sort live in the folder's record, so they persist with it; the search,
// the descent and the selection start empty with every opening. Main thread only.
class FinderFolderView {
public:
    static constexpr double width = 760;  // points at most
    static constexpr double height = 520; // points at most

    FinderFolderView(std::string token, DockModel& model, std::function<void()> close, FolderPopupServices services,
                     std::string home);
    ~FinderFolderView();
    FinderFolderView(const FinderFolderView&) = delete;
    FinderFolderView& operator=(const FinderFolderView&) = delete;

    // View state.
    Published<std::string> query;
    Published<std::vector<std::string>> path; // subfolders descended into, outermost first
    Published<std::optional<std::string>> root;
    Published<std::optional<std::string>> selected;
    Published<double> gridWidth{0};
    Published<int> keyboardMove{0};
    Published<bool> searchFocused{false};

    FolderListing listing;

    // The folder's record, or a record of "/" when the folder is gone.
    FinderFolder settings() const;
    // The folder on screen: the innermost subfolder, else the root.
    std::optional<std::string> current() const;
    std::vector<FolderEntry> shown() const;

    // Resolves the folder and lists it (or shows why it cannot).
    void locate();
    // A folder is descended into (unless Command is held); anything else opens,
    // or with Command is revealed, and the popup closes.
    void open(const FolderEntry& entry);
    // A click on an entry opens it, unless it is the second click of a
    // double-click that descended: that click belongs to the folder before.
    void click(const FolderEntry& entry);
    void back();
    bool handle(FolderKey key);
    // A key-down in the popup's window, before anything else sees it: arrows,
    // Return and Space for the browser; true when it was taken.
    bool keyDown(const ui::KeyPress& press);
    std::vector<ui::MenuItem> menu(const FolderEntry& entry);
    std::vector<ui::MenuItem> sortMenu();
    // Replaces one field of the folder's record and saves it; nothing when the
    // folder is gone or no longer a Finder folder.
    void change(const std::function<void(FinderFolder&)>& edit);

    ui::View body(Date now);
    ui::View unavailable(const std::string& title, const std::string& detail,
                         const std::vector<std::pair<std::string, std::function<void()>>>& actions);

private:
    ui::View header();
    ui::View searchField();
    ui::View viewSegments(const FinderFolder& s);
    ui::View content(Date now);
    ui::View unavailableContent(const FolderListing::State& state);
    ui::View entriesContent(const std::vector<FolderEntry>& list, const FinderFolder& s, Date now);
    void showCurrent();

    std::string token;
    DockModel& model;
    std::function<void()> close;
    FolderPopupServices services;
    std::string home;
    std::optional<std::string> scrollTarget; // set by keyboard moves only
    std::optional<Date> descendedAt;         // the latest descent into a subfolder
    std::vector<Subscription> observers;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0); // expires with the view
};

} // namespace harbex
