/*
 * Connects the widget gallery to the dock: a notification or a direct call toggles it, widgets
 * picked in it are added to the dock model, and changes to the dock's widgets redraw it while its
 * panel exists. An application-wide event filter reports mouse presses to the controller so that
 * it can close the gallery. The callbacks hold `this` and the model by reference, so the model
 * must outlive this object.
 */
#include "App/Dock/AppWidgetGallery.h"

#include "Dock/Core/DockNotices.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Model/DockModel.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "UI/Qt/Windows.h"
#include "Widgets/Framework/WidgetRegistry.h"

#include <QApplication>
#include <QWidget>

namespace harbex {

namespace {

bool layoutLocked() { return DockSettings::layoutLocked.get(*UserDefaults::standard()); }

} // namespace

// A press in any window but the gallery's own (and the menus and tooltips it
// opens) closes the gallery; the press still goes where it was aimed.
class AppWidgetGallery::OutsideClicks : public QObject {
public:
    explicit OutsideClicks(AppWidgetGallery& owner) : owner(owner) { qApp->installEventFilter(this); }
    // The application object may already be gone at exit, in which case there is no filter left to
    // remove.
    ~OutsideClicks() override {
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A filter on the application sees events for every kind of object, so isWidgetType() must
        // pass before the cast to QWidget below.
        if (event->type() != QEvent::MouseButtonPress || !watched->isWidgetType() || !owner.controller_.isOpen())
            return false;
        const QWidget* window = static_cast<QWidget*>(watched)->window();
        const QWidget* gallery = owner.window_.panel();
        // `gallery` is null until the panel exists. Without the check for it, a top-level window
        // with no parent would equal that null and count as the gallery's own.
        const bool ours = window == gallery || window->windowType() == Qt::Popup ||
                          window->windowType() == Qt::ToolTip || (gallery && window->parentWidget() == gallery);
        owner.controller_.mouseDownOutside(ours);
        return false;
    }

private:
    AppWidgetGallery& owner;
};

// Members are built in the order the class declares them: the controller takes the window, and the
// click filter uses both, so the declarations must keep that order.
AppWidgetGallery::AppWidgetGallery(DockModel& model, std::function<Rect()> area)
    : model(model), area(std::move(area)),
      window_(WidgetGalleryState::Services{
                  [&model](DockWidgetKind kind, WidgetSize size, std::optional<WidgetStyle> style) {
                      model.addWidget(kind, size, style);
                  },
                  layoutLocked, [] { DockNotices::lockedAttempt(); }},
              [this](WidgetGalleryState& state) { return inputs(state); }),
      controller_(window_), outsideClicks(std::make_unique<OutsideClicks>(*this)) {
    observers.push_back(NotificationCenter::shared().observe(WidgetGalleryController::openWidgetGallery,
                                                             [this](const Notification&) { toggle(); }));
    // The gallery marks the kinds already on the dock: it follows the dock's widgets.
    observers.push_back(model.widgets.observeDidChange([this](const auto&) {
        // There is nothing to redraw before the panel has been made.
        if (window_.panel())
            window_.panel()->scene().invalidate();
    }));
}

AppWidgetGallery::~AppWidgetGallery() {
    // The filter goes first, so no press can reach the controller while the gallery closes; the
    // window still exists at that point because members are destroyed after this body.
    outsideClicks.reset();
    controller_.close();
}

// With no area function given, a fixed 1440 by 900 area is used.
void AppWidgetGallery::toggle() { controller_.toggle(area ? area() : Rect(0, 0, 1440, 900)); }

WidgetGalleryInputs AppWidgetGallery::inputs(WidgetGalleryState& state) {
    WidgetGalleryInputs in;
    in.state = &state;
    in.widgets = model.widgets.get();
    // The lock is read from the defaults each time the inputs are built.
    in.locked = layoutLocked();
    in.close = [this] { controller_.close(); };
    in.card = [](const WidgetConfiguration& widget, Size size) {
        WidgetCardEnvironment environment;
        // The look is read for each card drawn, so a changed setting shows the next time the cards
        // are built.
        environment.look = WidgetCardLookSettings::read(*UserDefaults::standard());
        return WidgetRegistry::shared().view(widget, size, std::nullopt, 1, 16, environment);
    };
    return in;
}

} // namespace harbex
