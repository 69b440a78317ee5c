#pragma once

#include "Foundation/Subscription.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harbex {

class UserDefaults;

// What the user is told when their settings cannot be kept: saving fails (a
// full disk, a read-only home, a file where the preferences or the data folder
// goes), or the settings file could not be read and was kept aside. The dock
// looks the same either way, so a toast says it when it begins and a row of
// the status menu for as long as it lasts. Main thread only.
class SettingsSaveNotice {
public:
    static constexpr const char* cannotSavePrefix = "Settings can't be saved: ";
    static constexpr const char* keptAsidePrefix = "Settings couldn't be read and were kept in ";

    // `toast` shows one line on the dock.
    SettingsSaveNotice(std::shared_ptr<UserDefaults> defaults, std::function<void(const std::string&)> toast);
    ~SettingsSaveNotice();
    SettingsSaveNotice(const SettingsSaveNotice&) = delete;
    SettingsSaveNotice& operator=(const SettingsSaveNotice&) = delete;

    // The data folder could not be made ours (it is a file, say), with the error that said so.
    void noteDataFolderProblem(const std::string& folder, const std::string& error);
    // Once the dock shows: keeps an unreadable settings file aside, says where,
    // and from then on says when saving starts to fail.
    void start();
    // Looks at the settings' save again; a problem that begins, or changes, is toasted once.
    void check();

    // The status menu's row, none while the settings are kept as they should be.
    std::optional<std::string> menuRow() const;

private:
    std::optional<std::string> problem() const;

    std::shared_ptr<UserDefaults> defaults;
    std::function<void(const std::string&)> toast;
    std::optional<std::string> dataFolderProblem;
    std::optional<std::string> keptAside; // the notice's text, once the file was kept aside
    std::optional<std::string> toasted;   // the problem last told
    bool started = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    Subscription changes;
    Subscription saves;
};

} // namespace harbex
