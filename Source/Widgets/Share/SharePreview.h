#pragma once

#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Widgets/Share/ShareImage.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace harbex {

namespace ui {
class AlertPresenter;
class FilePanelPresenter;
class Pasteboard;
} // namespace ui

class ShareImageFiles;

// Where the picture can be handed over: on Linux, the desktop's applications
// that open a PNG ("open with"). A share is reported only once the chosen
// target took the file.
class SharingPicker {
public:
    struct Target {
        std::string id;    // what `share` is told
        std::string title; // what the menu shows
        bool operator==(const Target&) const = default;
    };
    // Answers with none once the target has the file, or the sentence of what went wrong.
    using Done = std::function<void(std::optional<std::string> error)>;

    virtual ~SharingPicker() = default;
    virtual std::vector<Target> targets() const = 0;
    virtual void share(const std::string& file, const Target& target, Done done) = 0;
};

// Records what was handed over and answers with the outcome a test chose.
class RecordingSharingPicker final : public SharingPicker {
public:
    std::vector<Target> targets() const override { return offered; }
    void share(const std::string& file, const Target& target, Done done) override {
        files.push_back(file);
        chosen.push_back(target);
        if (done)
            done(nextError);
    }
    std::vector<Target> offered{{"viewer.desktop", "Image Viewer"}};
    std::vector<std::string> files;
    std::vector<Target> chosen;
    std::optional<std::string> nextError;
};

// The picture being shared, the options switched on, and the last redraw's
// problem. A failed redraw keeps the picture and says so in orange.
class SharePreviewModel {
public:
    static constexpr double replacedFileLifetime = 300; // seconds a sharing service may still read it

    SharePreviewModel(ShareImage::Configuration configuration, std::set<std::string> enabled,
                      ShareImage::Rendered first, ShareImage::Decoder decode, ShareImageFiles& files);

    const ShareImage::Configuration configuration;
    Published<std::set<std::string>> enabled;
    Published<ShareImage::Rendered> image;
    Published<std::optional<std::string>> problem;
    const std::string& file() const { return image->file; }

    // The options by heading, headings in order of first appearance.
    std::vector<std::pair<std::string, std::vector<ShareImage::Option>>> groups() const;
    void toggle(const std::string& id, bool on);
    // The picture is no longer shown: its folder goes 300 s from now.
    void scheduleRemoval();

private:
    ShareImage::Decoder decode;
    ShareImageFiles& files;
};

// The actions of the preview window, free of any window: Save (through the save
// panel, replacing the target only once the new file is whole), Copy, Share.
class SharePreviewSession {
public:
    struct Services {
        ui::Pasteboard* pasteboard = nullptr;
        ui::FilePanelPresenter* filePanels = nullptr;
        ui::AlertPresenter* alerts = nullptr;
        SharingPicker* picker = nullptr;
        std::function<void()> close;
        std::function<void()> beep;
        std::string desktopFolder;
    };

    SharePreviewSession(std::unique_ptr<SharePreviewModel> model, Services services);
    ~SharePreviewSession();

    SharePreviewModel& model() { return *model_; }
    Published<bool> copied;

    void save();
    void copy();
    // Who the picture can be handed to; none: the preview offers no sharing.
    std::vector<SharingPicker::Target> shareTargets() const;
    // Hands the picture to the target; the window closes once it took it.
    void share(const SharingPicker::Target& target);
    // The window closed: its picture goes 300 s later.
    void closed();

private:
    std::unique_ptr<SharePreviewModel> model_;
    Services services;
    std::vector<TaskHandle> later;
    bool isClosed = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

namespace ShareImage {
// The one entry point for a card's owner: loads the stored options, draws the
// picture and hands a preview model to `show`, or tells the user why it could not.
void present(const Configuration& configuration, const Decoder& decode, ShareImageFiles& files,
             ui::AlertPresenter& alerts, const std::function<void(std::unique_ptr<SharePreviewModel>)>& show);
} // namespace ShareImage

} // namespace harbex
