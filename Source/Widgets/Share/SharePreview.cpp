/*
 * Carries a share preview from its first drawing to the removal of its file. `present` hands out a
 * model only when the first drawing worked; the model redraws at each toggle, and a session owning
 * it saves, copies or shares the current picture. The model holds its ShareImageFiles by
 * reference, so that object must outlive it. Delayed tasks of the session point back to it and are
 * cancelled when it is destroyed.
 */
#include "Widgets/Share/SharePreview.h"

#include "Foundation/FileSystem.h"
#include "UI/Services.h"
#include "Widgets/Share/ShareImageFiles.h"
#include "Widgets/Share/ShareSaving.h"

#include <algorithm>
#include <unistd.h>

namespace harbex {

SharePreviewModel::SharePreviewModel(ShareImage::Configuration configuration, std::set<std::string> enabled,
                                     ShareImage::Rendered first, ShareImage::Decoder decode, ShareImageFiles& files)
    : configuration(std::move(configuration)), decode(std::move(decode)), files(files) {
    // The parameter hides the member of the same name, so `this->` is needed to reach the
    // published set.
    this->enabled = std::move(enabled);
    image = std::move(first);
}

std::vector<std::pair<std::string, std::vector<ShareImage::Option>>> SharePreviewModel::groups() const {
    std::vector<std::pair<std::string, std::vector<ShareImage::Option>>> result;
    for (const auto& option : configuration.options) {
        // Options of one group need not be adjacent: groups A, B, A give A with two options, then
        // B with one.
        auto found = std::find_if(result.begin(), result.end(), [&](const auto& g) { return g.first == option.group; });
        if (found == result.end())
            result.push_back({option.group, {option}});
        else
            found->second.push_back(option);
    }
    return result;
}

void SharePreviewModel::scheduleRemoval() { files.remove(file(), replacedFileLifetime); }

void SharePreviewModel::toggle(const std::string& id, bool on) {
    enabled.modify([&](auto& set) {
        if (on)
            set.insert(id);
        else
            set.erase(id);
    });
    // Stored before drawing, so a failed redraw keeps the new choice while the old picture stays.
    ShareSelectionStore::save(enabled.get(), configuration);
    auto result = ShareImage::produce(configuration, enabled.get(), decode, files);
    if (auto* failure = std::get_if<ShareImage::Failure>(&result)) {
        problem = std::string(ShareImage::sentence(*failure)) + " Showing the previous image.";
        return;
    }
    // This must come before the assignment to `image`: `file()` reads from it, and afterwards
    // would name the new picture's file.
    files.remove(file(), replacedFileLifetime);
    image = std::get<ShareImage::Rendered>(std::move(result));
    problem = std::nullopt;
}

SharePreviewSession::SharePreviewSession(std::unique_ptr<SharePreviewModel> model, Services services)
    : model_(std::move(model)), services(std::move(services)) {}

SharePreviewSession::~SharePreviewSession() {
    // These tasks capture `this`, so none may run once the session is gone.
    for (auto& task : later)
        task.cancel();
    // Does nothing if the window's closing already called it. The removal it schedules is kept by
    // ShareImageFiles and not in `later`, so the cancelling above does not touch it.
    closed();
}

void SharePreviewSession::save() {
    if (!services.filePanels)
        return;
    // A copy of the path, so the suggested name and the saved file stay the same picture even if
    // the model's is replaced while the panel is open.
    const std::string source = model_->file();
    ui::SavePanelOptions options;
    options.directory = services.desktopFolder;
    options.suggestedName = FileSystem::lastPathComponent(source);
    options.allowedExtensions = {"png"};
    auto target = services.filePanels->runSavePanel(options);
    if (!target)
        return;
    auto saved = ShareSaving::saveCopy(source, *target);
    if (!saved && services.alerts) {
        ui::Alert alert;
        alert.messageText = "The image couldn't be saved.";
        alert.informativeText = saved.error().message;
        services.alerts->runModal(alert);
    }
}

void SharePreviewSession::copy() {
    if (services.pasteboard) {
        services.pasteboard->clearContents();
        services.pasteboard->setImage({model_->image->png.begin(), model_->image->png.end()});
    }
    copied = true;
    // Each press schedules its own reset, so the label returns 1.5 s after the first.
    later.push_back(MainQueue::shared().postAfter(1.5, [this] { copied = false; }));
}

std::vector<SharingPicker::Target> SharePreviewSession::shareTargets() const {
    return services.picker ? services.picker->targets() : std::vector<SharingPicker::Target>{};
}

void SharePreviewSession::share(const SharingPicker::Target& target) {
    // The file is checked at the moment of sharing, since it may have gone since it was drawn.
    if (::access(model_->file().c_str(), R_OK) != 0 || !services.picker) {
        if (services.beep)
            services.beep();
        return;
    }
    // The answer may come after the window closed: it reaches the session only while it lives.
    std::weak_ptr<bool> weakAlive = alive;
    services.picker->share(model_->file(), target, [this, weakAlive](std::optional<std::string> error) {
        if (weakAlive.expired())
            return;
        if (!error) {
            // Closing waits for a later turn of the main queue because a picker may answer from
            // inside `share`, as RecordingSharingPicker does, and closing there could end the
            // session while its own code still runs.
            later.push_back(MainQueue::shared().postAfter(0, [this] {
                if (services.close)
                    services.close();
            }));
            return;
        }
        if (services.alerts) {
            ui::Alert alert;
            alert.messageText = "The image couldn't be shared.";
            alert.informativeText = *error;
            services.alerts->runModal(alert);
        }
    });
}

void SharePreviewSession::closed() {
    if (isClosed)
        return;
    // Both the window's closing and the destructor come through here; the flag keeps the removal
    // from being scheduled twice.
    isClosed = true;
    model_->scheduleRemoval();
}

void ShareImage::present(const Configuration& configuration, const Decoder& decode, ShareImageFiles& files,
                         ui::AlertPresenter& alerts,
                         const std::function<void(std::unique_ptr<SharePreviewModel>)>& show) {
    auto enabled = ShareSelectionStore::load(configuration);
    auto result = produce(configuration, enabled, decode, files);
    if (auto* failure = std::get_if<Failure>(&result)) {
        ui::Alert alert;
        alert.style = ui::AlertStyle::warning;
        alert.messageText = "Couldn\u2019t create the image";
        alert.informativeText = std::string(sentence(*failure));
        alert.buttons = {"OK"};
        alerts.runModal(alert);
        return;
    }
    // The model starts with the same options its picture was drawn with. From here the file's
    // removal is up to the receiver: the model does not schedule it when destroyed, whereas a
    // session does so in `closed`.
    show(std::make_unique<SharePreviewModel>(configuration, std::move(enabled), std::get<Rendered>(std::move(result)),
                                             decode, files));
}

} // namespace harbex
