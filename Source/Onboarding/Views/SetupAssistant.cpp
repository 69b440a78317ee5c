#include "Onboarding/Views/SetupAssistant.h"

#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/System/MacDockMirror.h"
#include "Dock/Window/DockWorkArea.h"
#include "Foundation/MainQueue.h"
#include "Onboarding/Views/OnboardingView.h"
#include "Platform/AppAccessibility.h"
#include "Settings/Pages/PermissionsCenter.h"
#include "UI/Qt/X11Desktop.h"
#include "Widgets/AIUsage/Setup/AIUsageSetupModel.h"
#include "Widgets/AIUsage/Setup/AIUsageSetupRules.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QScreen>
#include <QWindow>

#include <memory>

namespace harbex::SetupAssistant {

namespace {

struct Current {
    Services services;
    std::unique_ptr<OnboardingFlow> flow;
    std::unique_ptr<AIUsageSetupModel> aiSetup;
    std::unique_ptr<ui::Window> window;
    OnboardingContext context;
    Subscription changes;
    bool closing = false;
};

Current& current() {
    static Current state;
    return state;
}

void didClose() {
    auto& c = current();
    if (!c.window || c.closing)
        return;
    c.closing = true;
    if (c.flow)
        c.flow->closed();
    OnboardingFlow::markCompleted();
    // Dropped after this event: the close may come from a button inside the window.
    c.changes = Subscription();
    c.window->hide();
    c.window.release()->deleteLater();
    c.flow.reset();
    c.aiSetup.reset();
    c.closing = false;
    const auto services = c.services;
    c.services = {};
    if (services.setDockSuppressed)
        services.setDockSuppressed(false);
    if (services.closed)
        services.closed();
}

void bringToFront(ui::Window& window) {
    window.show();
    window.orderFront();
    window.activateWindow();
}

// What the flow asks of the app: finishing, the AI usage set-up, watching the permissions.
OnboardingFlow::Services flowServices(AIUsageStore& store, PermissionsCenter* center) {
    OnboardingFlow::Services services;
    services.finish = [] { finish(); };
    services.setUpAIUsage = [&store](std::function<void(OnboardingFlow::AISteps)> done) {
        store.setUp([done = std::move(done)](AIUsageStore::Steps steps) {
            // The page shows what the set-up did, failures included, in the cards' results.
            if (auto* model = current().aiSetup.get())
                model->results = AIUsageSetupRules::steps("Set Up", steps);
            done(std::move(steps));
        });
    };
    // One watcher among others: the settings window's page keeps its own refresh when this step is left.
    services.watchPermissions = [center](bool shown) {
        if (shown)
            center->startWatching();
        else
            center->stopWatching();
    };
    return services;
}

// What the pages read: the flow, the apps, the permissions, and the system's parts the services may replace.
void fillContext(Current& c, PermissionsCenter* center) {
    c.context = {};
    c.context.flow = c.flow.get();
    c.context.library = c.services.library ? c.services.library : &AppLibrary::shared();
    c.context.permissions = center;
    c.context.aiSetup = c.aiSetup.get();
    c.context.accessibilityTrusted = c.services.accessibilityTrusted
                                         ? c.services.accessibilityTrusted
                                         : std::function<bool()>([] { return AppAccessibility::shared().isTrusted(); });
    c.context.requestAccessibility = c.services.requestAccessibility
                                         ? c.services.requestAccessibility
                                         : std::function<void()>([] { DockWorkArea::requestPermission(); });
    c.context.statusMenuInStatusArea = c.services.statusMenuInStatusArea;
    c.context.macDockEntries =
        c.services.macDockEntries
            ? c.services.macDockEntries
            : std::function<std::vector<std::string>()>([] { return MacDockMirror::pinnedEntries(); });
    c.context.ask = c.services.ask;
    c.context.startWindowMove = [] {
        if (auto* window = current().window.get(); window && window->windowHandle())
            window->windowHandle()->startSystemMove();
    };
}

// The assistant's window, of a fixed size at the settings window's level, centred on the first screen.
void makeWindow(Current& c) {
    c.window = std::make_unique<ui::Window>("", [] { return OnboardingView::body(current().context); });
    c.window->setObjectName("setupAssistant");
    // A title and a close button only: the window manager offers neither
    // minimising nor maximising a window of a fixed size that the dock waits on.
    c.window->setWindowFlags((c.window->windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                                          Qt::WindowMinMaxButtonsHint)) |
                             Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    c.window->setFixedSize(static_cast<int>(OnboardingView::width), static_cast<int>(OnboardingView::height));
    c.window->setLevel(ui::WindowLevel::dock + 2); // the settings window's level
    c.window->onClose = [] { didClose(); };
    c.changes = c.flow->changed.connect([] {
        if (current().window)
            current().window->scene().invalidate();
    });
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        c.window->move(area.center() - QPoint(c.window->width() / 2, c.window->height() / 2));
    }
    // Qt leaves the buttons to the window manager, which would offer minimising a window the dock
    // waits on: it is told before it first sees the window.
    c.window->winId();
    if (QWindow* native = c.window->windowHandle())
        ui::x11::offerOnlyMoveAndClose(*native);
}

} // namespace

void show(Services services) {
    auto& c = current();
    if (c.window) {
        bringToFront(*c.window);
        return;
    }
    c.services = std::move(services);
    if (c.services.setDockSuppressed)
        c.services.setDockSuppressed(true);
    AIUsageStore& store = c.services.aiUsage ? *c.services.aiUsage : AIUsageStore::shared();
    c.aiSetup = std::make_unique<AIUsageSetupModel>(store);
    PermissionsCenter* center = c.services.permissions ? c.services.permissions : &PermissionsCenter::shared();
    c.flow = std::make_unique<OnboardingFlow>(flowServices(store, center));
    fillContext(c, center);
    makeWindow(c);
    bringToFront(*c.window);
}

void finish() {
    auto& c = current();
    if (!c.window)
        return;
    c.window->setIgnoresMouseEvents(true);
    auto* fade = new QPropertyAnimation(c.window.get(), "windowOpacity", c.window.get());
    fade->setDuration(static_cast<int>(fadeDuration * 1000));
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    fade->setEasingCurve(QEasingCurve::InOutQuad);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
    // Closed once the fade has run, which sends the close like the close button.
    MainQueue::shared().postAfter(fadeDuration, [] {
        if (current().window)
            current().window->close();
    });
}

void closeNow() {
    if (current().window)
        current().window->close();
}

bool isOpen() { return current().window != nullptr; }

ui::Window* window() { return current().window.get(); }

OnboardingFlow* flow() { return current().flow.get(); }

} // namespace harbex::SetupAssistant
