#include "Widgets/Framework/Views/QtWidgetPopupHost.h"

#include "Foundation/MainQueue.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Windows.h"
#include "UI/Qt/X11Desktop.h"
#include "Widgets/Framework/WidgetPopupView.h"

#include <QApplication>
#include <QColorDialog>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

namespace harbex {

namespace {

class QtPopupContentView final : public PopupContentView {
public:
    QtPopupContentView(std::shared_ptr<WidgetEditor> editor, PopupPresence& presence,
                       const QtWidgetPopupHost::Options& options)
        : editor(std::move(editor)), presence(&presence), options(options) {}

    ui::View body() {
        WidgetPopupView view;
        view.editor = editor;
        view.glass = options.glass ? options.glass() : DockGlassStyle{};
        view.settings.shownSizes = WidgetSizes::shown();
        // The preview is the card as the dock draws it, in the dock's own card
        // appearance (whatever the popup's glass): its text is drawn for that card.
        view.settings.card.scheme = WidgetCardEnvironment{}.scheme;
        view.settings.card.look = WidgetCardLookSettings::read(*UserDefaults::standard());
        view.openActivityMonitor = options.openActivityMonitor;
        ui::View built = view.body(presence);
        reportSize(built);
        return built;
    }

    Size fittingSize() override { return ui::sizeThatFits(body(), ui::Proposal{}); }

private:
    // Every change of the laid-out size reaches the controller, after the build.
    void reportSize(const ui::View& built) {
        const Size size = ui::sizeThatFits(built, ui::Proposal{});
        if (size == lastSize)
            return;
        lastSize = size;
        std::weak_ptr<WidgetEditor> weak = editor;
        MainQueue::shared().post([weak, size] {
            if (auto e = weak.lock(); e && e->onSizeChange)
                e->onSizeChange(size);
        });
    }

    std::shared_ptr<WidgetEditor> editor;
    PopupPresence* presence;
    const QtWidgetPopupHost::Options& options;
    Size lastSize;
};

} // namespace

struct QtWidgetPopupHost::State : QObject {
    Options options;
    std::unique_ptr<ui::Panel> panel;
    std::shared_ptr<QtPopupContentView> content;
    MouseDown mouseDown;
    QMetaObject::Connection stateConnection;
    ui::x11::PressWatch outsidePresses;
    // Held while the host lives: a press on the desktop heard after it is gone finds none.
    std::shared_ptr<char> alive = std::make_shared<char>();

    double screenHeight() const {
        if (options.screenFrame)
            return options.screenFrame().maxY();
        const QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().height() : 0;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!mouseDown || event->type() != QEvent::MouseButtonPress || !watched->isWidgetType())
            return false;
        QWidget* window = static_cast<QWidget*>(watched)->window();
        if (window == panel.get())
            return false;
        PopupWindowFacts facts;
        facts.parentIsPanel = window->parentWidget() && window->parentWidget()->window() == panel.get();
        facts.isColorPanel = qobject_cast<QColorDialog*>(window) != nullptr;
        facts.isModalPanel = window->isModal();
        facts.hasController = true;
        facts.keepsPopupsOpen = options.keepsPopupsOpen && options.keepsPopupsOpen(window);
        facts.className = window->metaObject()->className();
        const auto handler = mouseDown;
        handler(false, facts);
        return false; // always passed on: the click still acts on what it hit
    }
};

QtWidgetPopupHost::QtWidgetPopupHost(Options options) : state(std::make_unique<State>()) {
    state->options = std::move(options);
    State* s = state.get();
    state->panel = std::make_unique<ui::Panel>([s] { return s->content ? s->content->body() : ui::EmptyView(); });
    state->panel->setLevel(ui::WindowLevel::dock + 1);
    state->panel->setCanBecomeKey(true);
    // A closed popup follows neither its clock nor its stores: it catches up as it opens.
    state->panel->setRestsWhileHidden(true);
    // Its gauges, charts and pages move at thirty frames a second, whatever the screen's rate:
    // a system popup's rings and chart glide after every sample.
    state->panel->setFramesPerSecondAtMost(30);
    // The floating-window watcher knows the widget popup by this name.
    state->panel->setObjectName(QStringLiteral("widgetPopup"));
    // Coming back to the application, a showing popup takes the keyboard again,
    // unless another window of ours is the key one.
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, state.get(), [s](Qt::ApplicationState appState) {
        if (appState != Qt::ApplicationActive || !s->panel->isVisible())
            return;
        const QWidget* key = QApplication::activeWindow();
        if (!key || key == s->panel.get())
            s->panel->activateWindow();
    });
}

QtWidgetPopupHost::~QtWidgetPopupHost() { removeMouseDownMonitors(); }

std::shared_ptr<PopupContentView> QtWidgetPopupHost::makeView(std::shared_ptr<WidgetEditor> editor,
                                                              PopupPresence& presence) {
    return std::make_shared<QtPopupContentView>(std::move(editor), presence, state->options);
}

bool QtWidgetPopupHost::isVisible() const { return state->panel->isVisible(); }

std::shared_ptr<PopupContentView> QtWidgetPopupHost::contentView() const { return state->content; }

void QtWidgetPopupHost::startContentAfresh() { state->panel->scene().startAfresh(); }

void QtWidgetPopupHost::setContentView(std::shared_ptr<PopupContentView> view) {
    // Other content, or the same popup made anew for another opening: nothing the
    // last one kept for itself (a query, a card shown) carries over.
    if (view != state->content)
        state->panel->scene().startAfresh();
    state->content = std::static_pointer_cast<QtPopupContentView>(view);
    state->panel->scene().invalidate();
    // Content made ready before it shows (a popup warmed ahead of its first click) is built now.
    if (!state->panel->isVisible())
        state->panel->prepare();
}

Rect QtWidgetPopupHost::flipped(Rect r, double screenHeight) {
    return {r.minX(), screenHeight - r.maxY(), r.width(), r.height()};
}

Rect QtWidgetPopupHost::primaryVisibleFrame() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QRect full = screen->geometry(), available = screen->availableGeometry();
    return flipped(
        {double(available.x()), double(available.y()), double(available.width()), double(available.height())},
        full.height());
}

Rect QtWidgetPopupHost::frame() const { return flipped(state->panel->frame(), state->screenHeight()); }

void QtWidgetPopupHost::setFrame(Rect f) {
    state->panel->setFrame(flipped(f, state->screenHeight()));
    state->panel->update();
}

void QtWidgetPopupHost::showAndMakeKey() {
    state->panel->setWindowOpacity(1);
    state->panel->show();
    state->panel->orderFront();
    state->panel->activateWindow();
}

void QtWidgetPopupHost::orderOut() { state->panel->hide(); }

void QtWidgetPopupHost::setOnClose(std::function<void()> onClose) { state->panel->onCancel = std::move(onClose); }

void QtWidgetPopupHost::installMouseDownMonitors(MouseDown handler) {
    removeMouseDownMonitors();
    state->mouseDown = std::move(handler);
    qApp->installEventFilter(state.get());
    State* s = state.get();
    // Clicks in other programs reach us only as the application losing focus.
    state->stateConnection = QObject::connect(qApp, &QGuiApplication::applicationStateChanged, state.get(),
                                              [s](Qt::ApplicationState appState) {
                                                  if (appState != Qt::ApplicationActive && s->mouseDown) {
                                                      const auto handler = s->mouseDown;
                                                      handler(true, std::nullopt);
                                                  }
                                              });
    // Without a window manager a click on the bare desktop or in another program
    // takes the focus from no one: the desktop's own presses tell of it.
    state->outsidePresses = ui::x11::watchPressesOutside([s, alive = std::weak_ptr<char>(state->alive)] {
        if (!alive.expired() && s->mouseDown) {
            const auto handler = s->mouseDown;
            handler(true, std::nullopt);
        }
    });
}

void QtWidgetPopupHost::removeMouseDownMonitors() {
    if (!state->mouseDown)
        return;
    state->mouseDown = nullptr;
    state->outsidePresses.reset();
    qApp->removeEventFilter(state.get());
    QObject::disconnect(state->stateConnection);
}

void* QtWidgetPopupHost::panelForTesting() const { return state->panel.get(); }

} // namespace harbex
