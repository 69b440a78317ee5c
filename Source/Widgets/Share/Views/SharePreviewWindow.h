#pragma once

#include "Foundation/Subscription.h"
#include "Widgets/Share/SharePreview.h"

#include <memory>
#include <vector>

namespace harbex {

namespace ui {
class Window;
}

// The one share preview: opening another closes this one. Its picture is
// deleted 300 s after it closes.
class SharePreviewWindow {
public:
    static constexpr double width = 600; // points
    static constexpr double minimumHeight = 200;
    static constexpr double maximumHeight = 900;

    // Opens a preview for the model, replacing the one that is open.
    static SharePreviewWindow& show(std::unique_ptr<SharePreviewModel> model, SharePreviewSession::Services services);
    static SharePreviewWindow* current();
    // The entry point for a card's owner: draws the card with the stored options
    // into the private share folder and opens the preview with the real save
    // panel, pasteboard and alerts, or shows why the card could not be drawn.
    static void present(const ShareImage::Configuration& configuration);
    // Where "Share…" hands the picture: the desktop's applications for a PNG.
    static SharingPicker& sharingPicker();
    // Tests hand in their own picker; none: the desktop's again.
    static void useSharingPicker(std::unique_ptr<SharingPicker> picker);
    static void closeCurrent();

    ~SharePreviewWindow();
    SharePreviewSession& session() { return *session_; }
    ui::Window& window() { return *window_; }
    // The panel's content height for its content: between 200 and 900 points.
    double fittedHeight() const;

private:
    SharePreviewWindow(std::unique_ptr<SharePreviewModel> model, SharePreviewSession::Services services);
    void fit(bool keepingTop);

    std::unique_ptr<SharePreviewSession> session_;
    std::unique_ptr<ui::Window> window_;
    std::vector<Subscription> observations;
};

} // namespace harbex
