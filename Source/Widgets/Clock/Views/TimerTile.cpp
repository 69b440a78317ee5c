/*
 * Draws the timer tile and decides when it is drawn again. While a run is on, a timeline calls the
 * tile once a second with the date to show; in the other states it is drawn once for the main
 * queue's present time and waits for the store's change signal. The tile keeps nothing between
 * passes and computes ring and digits from the store for the date it is given.
 */
#include "Widgets/Clock/Views/TimerTile.h"

#include "Foundation/MainQueue.h"
#include "UI/Timeline.h"
#include "Widgets/Clock/ClockLayout.h"
#include "Widgets/Framework/StoreObservation.h"
#include "Widgets/Framework/WidgetParts.h"

#include <variant>

namespace harbex {

using namespace ui;

Color timerTintColor(TimerStore::Tint tint) {
    switch (tint) {
    case TimerStore::Tint::orange: return Color::orange;
    case TimerStore::Tint::red: return Color::red;
    case TimerStore::Tint::green: return Color::green;
    case TimerStore::Tint::teal: return Color::teal;
    }
    return Color::orange;
}

View TimerTile::body() const {
    const double u = ClockLayout::unit(size);
    const Color tint = timerTintColor(store.tint());
    const std::string left = TimerStore::format(store.remaining(now));
    const WidgetLayoutClass layout = ClockLayout::layoutClass(size);
    // Small and tall tiles have no room for a text column, so the time goes inside the ring and
    // the status is left out. The other sizes pass no text to the ring and set time and status
    // beside it.
    if (layout == WidgetLayoutClass::small || ClockLayout::isTall(size))
        return WidgetRingStat{store.progress(now), tint, {}, {}, left, 38, u}
            .body()
            .foregroundStyle(Color::white)
            .frame(Frame{.width = size.width, .height = size.height});
    return HStack(Alignment::center, 4 * u,
                  {WidgetRingStat{store.progress(now), tint, {}, {}, std::nullopt, 36, u}.body(),
                   VStack(Alignment::leading, 0.5 * u,
                          {Text(left).font(Font::rounded(17 * u, Weight::semibold).monospacedDigits()).lineLimit(1),
                           Text(store.statusText())
                               .font(Font::system(8.5 * u, Weight::medium))
                               .foregroundStyle(tint)
                               .lineLimit(1)})})
        .padding(EdgeInsets{0, 3 * u, 0, 3 * u})
        .foregroundStyle(Color::white)
        .frame(Frame{.width = size.width, .height = size.height, .alignment = Alignment::leading});
}

View timerCard(Size size, const TimerStore& store) {
    observeSignal(store.didChange);
    const auto* running = std::get_if<TimerStore::Running>(&store.state());
    if (!running)
        return TimerTile{size, MainQueue::shared().now(), store}.body();
    // Counting seconds from the end of the run lines the ticks up with the digits: for a run
    // ending at 1000.4 they fall at 990.41, 991.41 and so on, when 9.99 and 8.99 seconds are left.
    return TimelineView(TimelineSchedule::every(1, running->endsAt.secondsSince1970 + timerDigitsLag),
                        [size, &store](double now) {
                            return TimerTile{size, Date(now), store}.body();
                        });
}

} // namespace harbex
