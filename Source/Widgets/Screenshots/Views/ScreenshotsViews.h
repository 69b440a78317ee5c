#pragma once

#include "Foundation/Date.h"
#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/Framework/FormSection.h"

#include <functional>
#include <string>
#include <vector>

namespace harbex {

class ScreenshotStore;

namespace ui {
class Pasteboard;
}

// What the screenshots' views show of the store.
struct ScreenshotsState {
    std::vector<std::string> items; // newest first
    bool hasLoaded = false;
    bool accessDenied = false;
    std::string folder;
};

// The screenshots tile: the newest capture when small or tall, else a strip of
// the newest (3 medium, 5 large with their ages), an empty state or the
// permission message. Previews show sample cards and no files.
struct ScreenshotsWidget {
    enum class LayoutClass { small, medium, large };

    Size size;
    const ScreenshotsState& state;
    bool isPreview = false;
    Date now;

    static LayoutClass layoutClass(Size size);
    static bool isTall(Size size) { return size.width * 1.5 < size.height; }
    // "Just now" under a minute (a date ahead counts too), else the short relative age.
    static std::string ago(const std::string& path, Date now);
    static std::string age(Date created, Date now);
    ui::View body() const;

private:
    ui::View samples(double u, LayoutClass layout) const;
    ui::View small() const;
    ui::View message(const std::string& text, double u) const;
    ui::View empty(double u, bool large) const;
    ui::View strip(const std::vector<std::string>& files, double u, bool large) const;
};

struct ScreenshotsActions {
    std::function<void(const std::string&)> open, copy, reveal, trash;
    std::function<void()> openFolder, openPrivacySettings;
};

// The screenshots popup: the folder, a grid of the recent captures with their
// commands, or why the folder cannot be read.
struct ScreenshotsPopup {
    const ScreenshotsState& state;
    const ScreenshotsActions& actions;
    Date now;
    ui::View body() const;

private:
    ui::View item(const std::string& path) const;
};

// The screenshots widget's settings: the folder and the only-screenshots switch.
struct ScreenshotsOptions {
    std::string folderPath; // empty: where the system saves captures
    bool only = true;
    std::function<void()> choose;
    std::function<void()> useSystemFolder;
    std::function<void(bool)> setOnly;
    FormSection body() const;
};

// The privacy pane that lists which apps may read which folders.
inline constexpr const char* screenshotsPrivacySettingsURL =
    "x-apple.systempreferences:com.apple.preference.security?Privacy_FilesAndFolders";

// Puts the file on the pasteboard, and for a PNG picture the picture too.
void copyScreenshot(const std::string& path, ui::Pasteboard& pasteboard);

// Registers the screenshots tile, popup and options over `store`. The tile (not
// its preview) and the popup count themselves in with the store while shown.
void registerScreenshotsWidget(ScreenshotStore& store);

} // namespace harbex
