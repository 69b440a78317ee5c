/*
 * Owns the single share preview window and the session behind it. A request passes through
 * `present`, which has the card drawn and hands the finished model to `show`; that closes the open
 * preview, builds a new one, sizes it to its content and centres it. From then on changes in the
 * model redraw the content, and some of them also refit the height. Closing from within the window
 * is posted to the main queue and ends in `closeCurrent`, which empties the slot.
 */
#include "Widgets/Share/Views/SharePreviewWindow.h"

#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Workspace.h"
#include "Shell/ShellSettings.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"
#include "Widgets/Share/DesktopSharingPicker.h"
#include "Widgets/Share/ShareImageFiles.h"
#include "Widgets/Share/Views/ShareImageRendering.h"
#include "Widgets/Share/Views/SharePreviewView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace harbex {
namespace {
std::unique_ptr<SharePreviewWindow>& currentSlot() {
    static std::unique_ptr<SharePreviewWindow> slot;
    // The static initializer runs once, on the first use of the slot, so the release is registered
    // a single time however often the slot is asked for.
    static const bool released = (ui::releaseAtQuit([] { slot.reset(); }), true);
    (void)released;
    return slot;
}
} // namespace

SharePreviewWindow& SharePreviewWindow::show(std::unique_ptr<SharePreviewModel> model,
                                             SharePreviewSession::Services services) {
    closeCurrent();
    // The constructor is private, so `std::make_unique` could not reach it.
    currentSlot().reset(new SharePreviewWindow(std::move(model), std::move(services)));
    SharePreviewWindow& preview = *currentSlot();
    // Sizing comes before placing, since the position is worked out from the fitted height.
    preview.fit(false);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        const double height = preview.fittedHeight();
        // Half the size is taken off the centre of the free area: with a centre of (959, 539) and
        // a height of 500 the window goes to (659, 289). Without a primary screen this is skipped
        // and the window is still shown.
        preview.window_->move(static_cast<int>(area.center().x() - width / 2),
                              static_cast<int>(area.center().y() - height / 2));
    }
    // Like the settings window: above other windows while "settingsOnTop" is on.
    preview.window_->setLevel(ShellSettings::settingsOnTop.get(*UserDefaults::standard()) ? ui::WindowLevel::dock + 2
                                                                                          : ui::WindowLevel::normal);
    preview.window_->show();
    preview.window_->orderFront();
    preview.window_->activateWindow();
    return preview;
}

SharePreviewWindow* SharePreviewWindow::current() { return currentSlot().get(); }

namespace {

std::unique_ptr<SharingPicker>& pickerSlot() {
    static std::unique_ptr<SharingPicker> picker;
    return picker;
}

} // namespace

SharingPicker& SharePreviewWindow::sharingPicker() {
    auto& picker = pickerSlot();
    if (!picker)
        picker = std::make_unique<DesktopSharingPicker>(Workspace::shared());
    return *picker;
}

// `present` gives each session the address of the picker held here, so exchange it while no
// preview opened that way is still up.
void SharePreviewWindow::useSharingPicker(std::unique_ptr<SharingPicker> picker) { pickerSlot() = std::move(picker); }

void SharePreviewWindow::present(const ShareImage::Configuration& configuration) {
    auto& services = ui::Services::shared();
    ShareImage::present(configuration, ShareImageRendering::decode, ShareImageFiles::shared(), services.alerts(),
                        [&services](std::unique_ptr<SharePreviewModel> model) {
                            // `close` is not set here: the window's constructor fills it in for
                            // whichever services it receives.
                            SharePreviewSession::Services actions;
                            actions.pasteboard = &services.pasteboard();
                            actions.filePanels = &services.filePanels();
                            actions.alerts = &services.alerts();
                            actions.picker = &sharingPicker();
                            actions.beep = [] { QApplication::beep(); };
                            actions.desktopFolder =
                                FileSystem::appendingPathComponent(FileSystem::homeDirectory(), "Desktop");
                            show(std::move(model), std::move(actions));
                        });
}

// The slot is emptied before the window is destroyed, so `current` already answers null meanwhile.
// With nothing open this does nothing, which makes a second posted close harmless.
void SharePreviewWindow::closeCurrent() {
    // Destroying the preview ends its session, which schedules its picture's deletion.
    auto closing = std::move(currentSlot());
    if (closing)
        closing->window_->hide();
}

SharePreviewWindow::SharePreviewWindow(std::unique_ptr<SharePreviewModel> model,
                                       SharePreviewSession::Services services) {
    // Read before the model is moved into the session on the lines below.
    const std::string title = model->configuration.title;
    // Posted rather than called: the request comes from the session, which a direct close would
    // destroy while its own code is still running.
    services.close = [] { MainQueue::shared().post([] { closeCurrent(); }); };
    session_ = std::make_unique<SharePreviewSession>(std::move(model), std::move(services));
    window_ = std::make_unique<ui::Window>(title, [this] {
        using namespace ui;
        // The window paints nothing of its own: the preview lies on the window's background.
        return ZStack({Rectangle().fill(Paint(Style::windowBackground)),
                       SharePreviewView(*session_, [] { MainQueue::shared().post([] { closeCurrent(); }); })});
    });
    window_->onClose = [] { MainQueue::shared().post([] { closeCurrent(); }); };
    auto refit = [this](const auto&) {
        window_->scene().invalidate();
        fit(true);
    };
    // A new picture or problem text can change the content's height, so these two refit; the
    // checkboxes and the Copied label below only redraw.
    observations.push_back(session_->model().image.observeDidChange(refit));
    observations.push_back(session_->model().problem.observeDidChange(refit));
    observations.push_back(
        session_->model().enabled.observeDidChange([this](const auto&) { window_->scene().invalidate(); }));
    observations.push_back(session_->copied.observeDidChange([this](const auto&) { window_->scene().invalidate(); }));
}

// Defined here, where `ui::Window` is complete. Members go in reverse order of declaration:
// observations, then the window, then the session, so neither the callbacks nor the content
// closure outlives what it uses.
SharePreviewWindow::~SharePreviewWindow() = default;

// Measures a throwaway copy of the content at 600 points wide with the height left open. 1034 is
// held to 900, 120 raised to 200, and a height that is not finite becomes 200.
double SharePreviewWindow::fittedHeight() const {
    const ui::View view = SharePreviewView(*session_, [] {});
    const Size fitting = ui::sizeThatFits(view, ui::Proposal{width, std::nullopt});
    if (!std::isfinite(fitting.height))
        return minimumHeight;
    return std::clamp(fitting.height, minimumHeight, maximumHeight);
}

// The corner is read before resizing so that it can be put back, letting the window grow or shrink
// at its bottom edge. Rounding up keeps a fraction of a point from being cut off: 612.4 becomes
// 613.
void SharePreviewWindow::fit(bool keepingTop) {
    const int top = window_->geometry().top();
    const int left = window_->geometry().left();
    window_->resize(static_cast<int>(width), static_cast<int>(std::ceil(fittedHeight())));
    if (keepingTop)
        window_->move(left, top);
}

} // namespace harbex
