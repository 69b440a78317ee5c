/*
 * Watches which window gets the focus and raises it over the application's floating windows when
 * the rules call for it. On each focus change the native window is matched to its widget, facts
 * are gathered about it and the other top-level widgets, and FloatingWindowRules answers with a
 * new level or none. That level goes to the window itself if it manages one, else into a property
 * plus the stay-on-top flag. One shared state holds the roles and the connection between start and
 * stop.
 */
#include "Settings/Window/Views/FloatingWindows.h"

#include "Settings/Window/FloatingWindowRules.h"
#include "Settings/Window/Views/SettingsWindowController.h"

#include <QApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <QWindow>

namespace harbex::FloatingWindows {

namespace {

// A dynamic property keeps the level on the widget, so it goes away with it.
constexpr const char* levelProperty = "harbexWindowLevel";

struct State {
    bool started = false;
    Roles roles;
    QMetaObject::Connection watching;
};

State& state() {
    static State shared;
    return shared;
}

// The first match wins, so the order counts: object names settle the settings window and the
// assistant before the callbacks are asked. Each callback is tested first because calling an empty
// std::function throws.
FloatingWindowFacts::Role roleOf(const QWidget* window) {
    using Role = FloatingWindowFacts::Role;
    const auto& roles = state().roles;
    const QString name = window->objectName();
    if (name == QLatin1String("settings"))
        return Role::settings;
    if (name == QLatin1String("setupAssistant"))
        return Role::setupAssistant;
    if (name == QLatin1String("widgetPopup") || (roles.isWidgetPopup && roles.isWidgetPopup(window)))
        return Role::widgetPopup;
    if (roles.isDockPanel && roles.isDockPanel(window))
        return Role::dockPanel;
    if (SettingsWindowController::isFollower(window))
        return Role::follower;
    return Role::ordinary;
}

FloatingWindowFacts factsOf(const QWidget* window) {
    FloatingWindowFacts facts;
    facts.role = roleOf(window);
    facts.visible = window->isVisible();
    // Read through levelOf, so that plain windows lifted earlier count with the level they were
    // given.
    facts.level = levelOf(window).value;
    facts.isSheet = window->windowType() == Qt::Sheet;
    facts.isChild = window->parentWidget() != nullptr;
    facts.className = window->metaObject()->className();
    return facts;
}

// A plain Qt window (an alert, a file dialog) keeps its type and only stays on
// top, raised above the floating windows it was lifted over.
void setLevelOf(QWidget* window, ui::WindowLevel level) {
    if (auto* leveled = dynamic_cast<ui::LeveledWindow*>(window)) {
        leveled->setLevel(level);
        return;
    }
    // Qt's flag says only on top or not, so the number itself is kept here for levelOf to read
    // later.
    window->setProperty(levelProperty, level.value);
    Qt::WindowFlags flags = window->windowFlags();
    // Clears the hint again when the level is normal or lower.
    flags.setFlag(Qt::WindowStaysOnTopHint, level > ui::WindowLevel::normal);
    if (flags != window->windowFlags()) {
        if (QWindow* native = window->windowHandle()) {
            // Changing the native window's hints keeps it shown (setWindowFlags would hide it).
            window->overrideWindowFlags(flags);
            // overrideWindowFlags changes only what the widget records, so the native window has
            // to be told separately.
            native->setFlags(flags);
        } else {
            window->setWindowFlags(flags);
        }
    }
    window->raise();
}

QWidget* widgetFor(QWindow* native) {
    // The focus signal passes null when no window of the application has the focus.
    if (!native)
        return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == native)
            return widget;
    return nullptr;
}

} // namespace

ui::WindowLevel levelOf(const QWidget* window) {
    if (const auto* leveled = dynamic_cast<const ui::LeveledWindow*>(window))
        return leveled->level();
    // A property never set reads as an invalid QVariant, whose toInt is 0.
    return ui::WindowLevel{window->property(levelProperty).toInt()};
}

void lift(QWidget* window) {
    if (!window || !window->isWindow())
        return;
    // The window itself is left out, so that it is not weighed against its own level.
    std::vector<FloatingWindowFacts> others;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window)
            others.push_back(factsOf(other));
    // No answer from the rule leaves level, flags and stacking as they are.
    if (const auto level = FloatingWindowRules::liftedLevel(factsOf(window), others))
        setLevelOf(window, ui::WindowLevel{*level});
}

void start(Roles roles) {
    auto& s = state();
    if (s.started)
        return;
    s.started = true;
    s.roles = std::move(roles);
    // Needs a QApplication to exist already, since qApp is both the sender and the context of the
    // connection.
    s.watching = QObject::connect(qApp, &QGuiApplication::focusWindowChanged, qApp, [](QWindow* focused) {
        QPointer<QWidget> window = widgetFor(focused);
        if (window)
            lift(window);
    });
}

void stop() {
    auto& s = state();
    // Disconnecting a connection that was never made does nothing, so stop may come without a
    // start. Windows already lifted keep their level.
    QObject::disconnect(s.watching);
    s.roles = {};
    s.started = false;
}

bool isStarted() { return state().started; }

} // namespace harbex::FloatingWindows
