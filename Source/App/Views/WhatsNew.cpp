/*
 * Owns the single What's New window and replaces it each time there is something to show. The
 * launch check and the changelog request both end in show, which differs between them only by the
 * releases and the update flag it passes to the view.
 */
#include "App/Views/WhatsNew.h"

#include "App/Core/AppShellServices.h"
#include "App/Core/Confetti.h"
#include "App/Core/WhatsNewRules.h"
#include "App/Views/WhatsNewView.h"
#include "Foundation/UserDefaults.h"
#include "Shell/AppVersion.h"
#include "UI/Qt/Windows.h"

#include <QGuiApplication>
#include <QScreen>

#include <memory>

namespace harbex::WhatsNew {

namespace {

std::unique_ptr<ui::Window>& current() {
    static std::unique_ptr<ui::Window> window;
    // A static initialiser, so the quit hook is registered once, on the first call; the comma
    // expression only gives it a value.
    static const bool released = (ui::releaseAtQuit([] { window.reset(); }), true);
    (void)released;
    return window;
}

void centre(ui::Window& window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Half the window's size is taken off the centre: a 400-point-wide window on a centre of x =
    // 700 starts at 500.
    window.move(area.center() - QPoint(window.width() / 2, window.height() / 2));
}

} // namespace

void showIfUpdated() {
    const auto releases = WhatsNewRules::takeReleasesToShow(*UserDefaults::standard(), ReleaseNotes::bundled().releases,
                                                            AppVersion::build(), AppVersion::display());
    show(releases, true);
}

void show(const std::vector<ReleaseNotes::Release>& releases, bool isUpdate) {
    // Returns before the old window is touched, so an empty list leaves an open one alone.
    if (releases.empty())
        return;
    if (auto& old = current()) {
        old->close();
        old.reset();
    }
    WhatsNewView view;
    view.releases = releases;
    view.isUpdate = isUpdate;
    view.dismiss = [] {
        // Looks the window up when pressed and only closes it; the pointer keeps it until the next
        // show or quit.
        if (auto& open = current())
            open->close();
    };
    view.confetti = std::make_shared<const std::vector<Confetti::Piece>>(Confetti::makePieces());
    auto made = std::make_unique<ui::Window>(WhatsNewRules::windowTitle(isUpdate), [view] { return view.body(); });
    // Must come before centring, which reads the width and height.
    made->setFixedSize(int(WhatsNewView::width), int(WhatsNewView::height));
    made->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    made->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    centre(*made);
    current() = std::move(made);
    AppShellServices::current().activateApplication();
    ui::Window& window = *current();
    window.show();
    window.raise();
    window.activateWindow();
}

ui::Window* window() { return current().get(); }

void closeForTesting() {
    if (auto& open = current()) {
        open->close();
        open.reset();
    }
}

} // namespace harbex::WhatsNew
