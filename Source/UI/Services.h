#pragma once

// The window-system services that views and controllers call: menus, alerts,
// open and save panels, the pasteboard, status items and the cursor. Each is a
// small interface with a Qt implementation and one for tests, so that a test
// can answer an alert or pick a file without a display.

#include "Foundation/Geometry.h"
#include "UI/Menu.h"
#include "UI/View.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

// ---- Alerts ---------------------------------------------------------------------

enum class AlertStyle { informational, warning, critical };

class LeveledWindow;

struct Alert {
    std::string messageText;
    std::string informativeText;
    AlertStyle style = AlertStyle::warning;
    std::vector<std::string> buttons; // the first is the default; none shows "OK"
    bool showsSuppressionButton = false;
    std::string suppressionTitle = "Do not show this message again";
    // The button that Return chooses (drawn as the default one); -1 for none.
    int returnButton = 0;
    // Buttons whose action destroys something; they are drawn as such.
    std::vector<int> destructiveButtons;
    // A view under the informative text, at least as large as it wants to be
    // and as wide as the texts. It is built by the alert's own scene, as a
    // window's body is, so that its views keep their states (a hover, a click)
    // and its timelines move while the alert shows.
    std::function<View()> accessoryView;
    // Runs as a sheet on this window of ours; application-modal without one.
    LeveledWindow* sheetWindow = nullptr;
};

struct AlertResponse {
    int button = 0; // index into the alert's buttons
    bool suppressed = false;
};

class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;
    // Shows the alert modally and returns the button that closed it.
    virtual AlertResponse runModal(const Alert& alert) = 0;
};

// Answers alerts from a queue of responses (the first button when the queue is
// empty) and keeps every alert it was shown.
class ScriptedAlertPresenter final : public AlertPresenter {
public:
    AlertResponse runModal(const Alert& alert) override;
    void enqueue(AlertResponse response) { responses.push_back(response); }
    const std::vector<Alert>& shown() const { return alerts; }

private:
    std::deque<AlertResponse> responses;
    std::vector<Alert> alerts;
};

// ---- Open and save panels ---------------------------------------------------------

struct OpenPanelOptions {
    std::string title;
    std::string prompt;
    std::string directory;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    std::vector<std::string> allowedExtensions; // without dots; empty allows all
};

struct SavePanelOptions {
    std::string title;
    std::string directory;
    std::string suggestedName;
    std::vector<std::string> allowedExtensions;
};

class FilePanelPresenter {
public:
    virtual ~FilePanelPresenter() = default;
    // The chosen paths; empty when cancelled.
    virtual std::vector<std::string> runOpenPanel(const OpenPanelOptions& options) = 0;
    // The chosen path; none when cancelled.
    virtual std::optional<std::string> runSavePanel(const SavePanelOptions& options) = 0;
};

class ScriptedFilePanelPresenter final : public FilePanelPresenter {
public:
    std::vector<std::string> runOpenPanel(const OpenPanelOptions& options) override;
    std::optional<std::string> runSavePanel(const SavePanelOptions& options) override;
    void enqueueOpen(std::vector<std::string> paths) { opens.push_back(std::move(paths)); }
    void enqueueSave(std::optional<std::string> path) { saves.push_back(std::move(path)); }
    const std::vector<OpenPanelOptions>& openRequests() const { return openShown; }
    const std::vector<SavePanelOptions>& saveRequests() const { return saveShown; }

private:
    std::deque<std::vector<std::string>> opens;
    std::deque<std::optional<std::string>> saves;
    std::vector<OpenPanelOptions> openShown;
    std::vector<SavePanelOptions> saveShown;
};

// ---- Pasteboard -------------------------------------------------------------------

class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    virtual void clearContents() = 0;
    virtual void setText(const std::string& text) = 0;
    virtual std::optional<std::string> text() const = 0;
    virtual void setFileUrls(const std::vector<std::string>& paths) = 0;
    virtual std::vector<std::string> fileUrls() const = 0;
    // Images travel as encoded PNG data.
    virtual void setImage(const std::vector<unsigned char>& png) = 0;
    virtual std::optional<std::vector<unsigned char>> image() const = 0;
    // Grows whenever the contents change (clipboard history watches it).
    virtual long changeCount() const = 0;
    // Every format (MIME type) the current content is offered in, markers that
    // other apps add included, and the bytes of one of them.
    virtual std::vector<std::string> formats() const = 0;
    virtual std::optional<std::vector<unsigned char>> data(const std::string& format) const = 0;
};

class MemoryPasteboard final : public Pasteboard {
public:
    void clearContents() override;
    void setText(const std::string& text) override;
    std::optional<std::string> text() const override { return text_; }
    void setFileUrls(const std::vector<std::string>& paths) override;
    std::vector<std::string> fileUrls() const override { return files; }
    void setImage(const std::vector<unsigned char>& png) override;
    std::optional<std::vector<unsigned char>> image() const override { return image_; }
    long changeCount() const override { return changes; }
    std::vector<std::string> formats() const override;
    std::optional<std::vector<unsigned char>> data(const std::string& format) const override;

private:
    std::optional<std::string> text_;
    std::vector<std::string> files;
    std::optional<std::vector<unsigned char>> image_;
    long changes = 0;
};

// ---- Status items -----------------------------------------------------------------

// An item in the system's status area with a menu.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    virtual void setSymbol(const std::string& symbol) = 0;
    virtual void setToolTip(const std::string& text) = 0;
    // The menu is built each time it opens, from the current state.
    virtual void setMenu(std::function<std::vector<MenuItem>()> menu) = 0;
    virtual void setVisible(bool visible) = 0;
    // Whether the desktop has a status area that shows the item: without one
    // the item's menu has to be offered elsewhere.
    virtual bool isInStatusArea() const = 0;
};

class RecordingStatusItem final : public StatusItem {
public:
    void setSymbol(const std::string& symbol) override { symbol_ = symbol; }
    void setToolTip(const std::string& text) override { toolTip_ = text; }
    void setMenu(std::function<std::vector<MenuItem>()> menu) override { menu_ = std::move(menu); }
    void setVisible(bool visible) override { visible_ = visible; }
    bool isInStatusArea() const override { return inStatusArea; }
    bool inStatusArea = true;

    const std::string& symbol() const { return symbol_; }
    const std::string& toolTip() const { return toolTip_; }
    bool isVisible() const { return visible_; }
    // Opens the menu as a click would: into the shared menu presenter.
    void click();

private:
    std::string symbol_, toolTip_;
    std::function<std::vector<MenuItem>()> menu_;
    bool visible_ = true;
};

// ---- The pointer ------------------------------------------------------------------

// Mouse buttons as a mask.
enum MouseButtons : unsigned { noButton = 0, leftButton = 1, rightButton = 2, otherButton = 4 };

// Where the pointer is on the whole desktop and which buttons are held, wherever
// the pointer is (the dock tracks it while it is over other applications).
class PointerSource {
public:
    virtual ~PointerSource() = default;
    // Desktop coordinates in points, origin at the top left of the primary screen.
    virtual Point location() const = 0;
    // The buttons held down now (a mask of MouseButtons).
    virtual unsigned pressedButtons() const = 0;
};

// A pointer that tests and headless runs move by hand.
class SimulatedPointer final : public PointerSource {
public:
    Point location() const override { return at; }
    unsigned pressedButtons() const override { return buttons; }
    void move(Point location) { at = location; }
    void press(unsigned button) { buttons |= button; }
    void release(unsigned button) { buttons &= ~button; }

private:
    Point at;
    unsigned buttons = noButton;
};

// ---- The services together ----------------------------------------------------------

class Services {
public:
    static Services& shared();

    MenuPresenter& menus() { return *menus_; }
    AlertPresenter& alerts() { return *alerts_; }
    FilePanelPresenter& filePanels() { return *filePanels_; }
    Pasteboard& pasteboard() { return *pasteboard_; }
    std::unique_ptr<StatusItem> makeStatusItem() { return statusItemFactory(); }
    // Sets the pointer's shape over our windows (the Qt hosts call it on hover).
    void setCursor(Cursor cursor) {
        if (cursorSetter)
            cursorSetter(cursor);
    }
    PointerSource& pointer() { return *pointer_; }

    void setMenus(std::unique_ptr<MenuPresenter> presenter) { menus_ = std::move(presenter); }
    void setAlerts(std::unique_ptr<AlertPresenter> presenter) { alerts_ = std::move(presenter); }
    void setFilePanels(std::unique_ptr<FilePanelPresenter> presenter) { filePanels_ = std::move(presenter); }
    void setPasteboard(std::unique_ptr<Pasteboard> pasteboard) { pasteboard_ = std::move(pasteboard); }
    void setStatusItemFactory(std::function<std::unique_ptr<StatusItem>()> factory) {
        statusItemFactory = std::move(factory);
    }
    void setCursorSetter(std::function<void(Cursor)> setter) { cursorSetter = std::move(setter); }
    void setPointer(std::unique_ptr<PointerSource> pointer) { pointer_ = std::move(pointer); }

    // The Qt implementations (the application calls this once a QApplication exists).
    // The pointer is read from the X server where there is one; elsewhere (the
    // offscreen platform, a compositor that keeps it to itself) it is simulated.
    void useQt();
    // The test implementations: recorded menus, scripted alerts and panels, a memory
    // pasteboard, a simulated pointer.
    void useTestDoubles();

private:
    Services();

    std::unique_ptr<MenuPresenter> menus_;
    std::unique_ptr<AlertPresenter> alerts_;
    std::unique_ptr<FilePanelPresenter> filePanels_;
    std::unique_ptr<Pasteboard> pasteboard_;
    std::function<std::unique_ptr<StatusItem>()> statusItemFactory;
    std::function<void(Cursor)> cursorSetter;
    std::unique_ptr<PointerSource> pointer_;
};

// Typed access to the test doubles (valid after useTestDoubles()).
RecordingMenuPresenter& recordedMenus();
ScriptedAlertPresenter& scriptedAlerts();
ScriptedFilePanelPresenter& scriptedFilePanels();
// The simulated pointer, when that is the pointer in use (tests, headless runs).
SimulatedPointer& simulatedPointer();

} // namespace harbex::ui
