/*
 * Shows the welcome window and finishes the setup from its button. show() builds and centres the
 * window around content(); a press stores the onboarding flag, then a queued step hides the window
 * and calls the caller's callback.
 */
#include "App/Dock/SetupWindow.h"

#include "App/Core/AppLaunch.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"

#include <QGuiApplication>
#include <QScreen>

namespace harbex {

using namespace ui;

View SetupWindow::content(std::function<void()> start) {
    return VStack(Alignment::center, 14, {
        Symbol("dock.rectangle").font(Font::system(44)).foregroundStyle(Style::primary),
        Text(title).font(Font::system(22, Weight::semibold)),
        Text("Harbex is a dock for your Mac: your apps, folders and widgets in one bar at the edge of the screen, "
             "with a launcher, profiles for different kinds of work and a view of your AI usage.")
            .font(Font::system(13))
            .foregroundStyle(Style::secondary)
            .multilineTextAlignment(TextAlignment::center)
            .frameWidth(380),
        Button(buttonTitle, std::move(start), ButtonStyle::borderedProminent).testId("setup.start"),
    })
        .padding(32)
        .frame(460, 300)
        .background(Style::windowBackground);
}

void SetupWindow::show(std::function<void()> completed) {
    // A second call replaces the earlier window. The callbacks capture this object, so it must
    // outlive the window and any queued step.
    window_ = std::make_unique<Window>(title, [this, completed] {
        return content([this, completed] {
            UserDefaults::standard()->set(AppLaunch::onboardingKey, true);
            // Closing the window from its own button's action: after the action returns.
            MainQueue::shared().post([this, completed] {
                close();
                if (completed)
                    completed();
            });
        });
    });
    // Sized before centring, which halves the width and height.
    window_->sizeToFit();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // On a 1440 by 900 area at the origin the centre is (719, 449), so a 460 by 300 window
        // goes to (489, 299).
        window_->move(area.center() - QPoint(window_->width() / 2, window_->height() / 2));
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SetupWindow::close() {
    // Hides without destroying, so window() stays valid; before the first show() nothing happens.
    if (window_)
        window_->hide();
}

bool SetupWindow::isVisible() const { return window_ && window_->isVisible(); }

} // namespace harbex
