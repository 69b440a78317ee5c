/*
 * Draws the reminders tile, its popup and its options, all working on one shared RemindersStore.
 * registerReminders hands the three to their registries as closures that build a fresh view on
 * each call, so lasting state sits in the store, the user defaults and the popup's State. The
 * store's access status decides between reminders and a request for access, and its items fill the
 * rows. Ticks go back through complete, new titles through add, and a new scope is saved before
 * the store reloads. Tile and popup start the store's watching when they appear and stop it when
 * they disappear.
 */
#include "Widgets/Clock/Views/RemindersViews.h"

#include "Foundation/MainQueue.h"
#include "Platform/DesktopSettingsPages.h"
#include "Platform/PlatformWorld.h"
#include "Platform/RemindersDatabase.h"
#include "Widgets/Clock/ClockLayout.h"
#include "Widgets/Controls/PopupControls.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/StoreObservation.h"
#include "Widgets/Framework/WidgetCardLook.h"
#include "Widgets/Framework/WidgetParts.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"

#include <algorithm>

namespace harbex {

using namespace ui;

namespace {

// The one place that supplies the default: with nothing saved, the scope is "today". The views
// test only for "all", so they present any other saved text as the today scope.
std::string scopeSetting(const UserDefaults& defaults) {
    return WidgetSettings::remindersScope.string(defaults).value_or("today");
}

// Held as a Paint so that both branches of the conditional colours below have the same type.
const Paint secondaryLabel = Paint(Style::secondary);

// Text has no strike-through of its own: a done title gets a line through its middle.
View struck(View title, bool done, double lineWidth) {
    // The line is laid over the title, so a struck title takes the same room as a plain one.
    return done ? title.overlay(Rectangle().fill(secondaryLabel).frameHeight(lineWidth)) : title;
}

} // namespace

// ---- Check ------------------------------------------------------------------------

View ReminderCheck::body() const {
    // An open reminder is a bare ring; a done one adds a filled disc and then the checkmark, in
    // that order, since later layers are drawn on top.
    const bool done = isDone();
    std::vector<View> layers{Circle().strokeBorder(item.color, ringWidth(diameter))};
    if (done) {
        layers.push_back(Circle().fill(item.color));
        layers.push_back(
            Symbol("checkmark").font(Font::system(checkSize(diameter), Weight::bold)).foregroundStyle(Color::white));
    }
    // The action runs later than body, and rows build this struct as a temporary. The closure
    // therefore holds its own copy of the item and the store's pointer, not this object.
    RemindersStore* reminders = store;
    const RemindersStore::Item it = item;
    // A done reminder's button is disabled, so a second click cannot complete it again.
    return Button(ZStack(Alignment::center, std::move(layers)).frame(diameter, diameter).clipShape(Circle()),
                  [reminders, it] { reminders->complete(it); })
        .disabled(done)
        .help(tooltip())
        .testId("reminderCheck." + item.id);
}

// ---- Options ------------------------------------------------------------------------

std::string RemindersOptions::scope() const { return scopeSetting(*defaults); }

// Choosing the scope already in force neither writes nor reloads. Otherwise the setting is written
// first, so that it already holds the new scope when the reload starts.
void RemindersOptions::choose(const std::string& value) const {
    if (value == scope())
        return;
    WidgetSettings::remindersScope.set(*defaults, value);
    store->reload();
}

FormSection RemindersOptions::section() const {
    FormSection section;
    section.header = "Reminders";
    section.footer = "From every list of reminders on this computer. Tick a reminder on the tile or in the popup to "
                     "complete it there.";
    section.testId = "options.reminders";
    // The picker's callback outlives this call, and registration builds the struct as a temporary,
    // so the callback works on a copy.
    const RemindersOptions options = *this;
    // The index maps to the stored text by position, 0 for "today" and 1 for "all". Reordering the
    // titles means changing both the selected index and the callback.
    section.rows.push_back(formRow(
        "Show", Picker(
                    {"Due Today and Overdue", "All Open Reminders"}, scope() == "all" ? 1 : 0,
                    [options](int index) { options.choose(index == 1 ? "all" : "today"); }, PickerStyle::menu)));
    return section;
}

// ---- Tile -----------------------------------------------------------------------------

RemindersWidget::Layout RemindersWidget::layout() const {
    // Size is tested before access: a small or tall tile stays compact even without permission,
    // and compactLabel and small handle that state themselves. An empty list also covers the time
    // before the first load, which body tells apart.
    if (ClockLayout::layoutClass(size) == WidgetLayoutClass::small || ClockLayout::isTall(size))
        return Layout::compact;
    if (store->status() != RemindersDatabase::fullAccess)
        return Layout::access;
    return store->items().empty() ? Layout::empty : Layout::list;
}

// Fonts and gaps are multiples of this unit, which is 1 at 52 points. A wide tile 104 high gets 2,
// so a row's title font of 9 units becomes 18. A compact tile goes by its shorter side, so its
// content scales to whichever dimension is tighter.
double RemindersWidget::unit() const {
    return layout() == Layout::compact ? std::min(size.width, size.height) / 52 : size.height / 52;
}

// Access is checked first, because an empty list without permission must not read as "All done".
std::string RemindersWidget::compactLabel() const {
    if (store->status() != RemindersDatabase::fullAccess)
        return "Reminders";
    if (store->items().empty())
        return "All done";
    return scope == "all" ? "To do" : "Today";
}

// Counts everything the store lists, not just the rows that fit: with seven reminders the header
// says "7 left" above two or four rows.
std::string RemindersWidget::headerDetail() const {
    const std::size_t count = store->items().size();
    return count == 1 ? "1 left" : std::to_string(count) + " left";
}

// The checklist symbol stays in the stack at zero opacity while the count is shown, and is visible
// without access or when nothing is listed.
View RemindersWidget::small(double u) const {
    const bool authorized = store->status() == RemindersDatabase::fullAccess;
    const std::size_t count = store->items().size();
    std::vector<View> emblem{Symbol("checklist")
                                 .font(Font::system(18 * u, Weight::medium))
                                 .foregroundStyle(Color::orange)
                                 .opacity(authorized && count > 0 ? 0 : 1)};
    // A long count may shrink to half its font size before it is cut off.
    if (authorized && count > 0)
        emblem.push_back(Text(std::to_string(count))
                             .font(Font::rounded(20 * u, Weight::semibold).monospacedDigits())
                             .foregroundStyle(Color::orange)
                             .lineLimit(1)
                             .minimumScaleFactor(0.5));
    return VStack(Alignment::center, 2 * u,
                  {ZStack(Alignment::center, std::move(emblem)).frameHeight(24 * u),
                   Text(compactLabel())
                       .font(Font::system(8.5 * u, Weight::semibold))
                       .foregroundStyle(Paint(Style::primary).opacity(0.82))
                       .lineLimit(1)})
        .padding(Edge::top, 2 * u);
}

// Shared by the access, loading and empty states. The done flag only picks the icon and its
// colour, so callers pass true just when the list has loaded and holds nothing.
View RemindersWidget::message(const std::string& title, const std::string& text, double u, bool done) const {
    return VStack(Alignment::leading, 2 * u,
                  {HStack(Alignment::center, 4 * u,
                          {Symbol(done ? "checkmark.circle.fill" : "checklist")
                               .font(Font::system(11 * u, Weight::medium))
                               .foregroundStyle(done ? Color::green : Color::orange),
                           Text(title).font(Font::system(10 * u, Weight::semibold))}),
                   Text(text)
                       .font(Font::system(8.5 * u, Weight::medium))
                       .foregroundStyle(Paint(Style::primary).opacity(0.82))
                       .lineLimit(2)
                       .minimumScaleFactor(1)
                       .fixedSize(false, true)})
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading});
}

// A reminder just ticked can still be among the store's items; its row then shows the title greyed
// and struck through. The line scales with the tile but never gets thinner than 1: one unit gives
// 0.8, raised to 1, and two units give 1.6.
View RemindersWidget::row(const RemindersStore::Item& item, double u) const {
    const bool done = store->justCompleted().contains(item.id);
    std::vector<View> items{ReminderCheck{item, 10 * u, store}.body(),
                            struck(Text(item.title)
                                       .font(Font::system(9 * u, Weight::medium))
                                       .foregroundStyle(done ? secondaryLabel : Paint(Style::primary))
                                       .lineLimit(1),
                                   done, std::max(1.0, 0.8 * u))
                                .layoutPriority(1),
                            Spacer(2 * u)};
    // A reminder for which the store returns no due text gets no label. The label keeps its full
    // width, so a long title is shortened instead.
    if (const auto due = RemindersStore::dueText(item, now, zone))
        items.push_back(Text(*due)
                            .font(Font::system(7.5 * u, Weight::semibold).monospacedDigits())
                            .foregroundStyle(item.isOverdue ? Paint(Color::red) : Paint(Style::primary).opacity(0.82))
                            .fixedSize());
    return HStack(Alignment::center, 4 * u, std::move(items));
}

View RemindersWidget::list(double u, bool large) const {
    const auto& all = store->items();
    const std::size_t shown = std::min<std::size_t>(all.size(), large ? 4 : 2);
    std::vector<View> first, second;
    // Fills column by column: items 0 and 1 go to the first, 2 and 3 to the second. Three
    // reminders on a large tile therefore split two and one.
    for (std::size_t i = 0; i < shown; ++i)
        (large && i >= 2 ? second : first).push_back(row(all[i], u).id(all[i].id));
    auto column = [u](std::vector<View> rows) {
        return VStack(Alignment::leading, 2.5 * u, std::move(rows))
            .frame(Frame{.maxWidth = infinity, .alignment = Alignment::topLeading});
    };
    std::vector<View> columns{column(std::move(first))};
    // A large tile gets its second column even when it has no rows, so the first keeps the same
    // width whether there are two reminders or four.
    if (large)
        columns.push_back(column(std::move(second)));
    return VStack(Alignment::leading, 2.5 * u,
                  {WidgetHeader{{scope == "all" ? "Reminders" : "Today"}, {headerDetail()}, u}.body(),
                   HStack(Alignment::top, 8 * u, std::move(columns))})
        .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::leading});
}

View RemindersWidget::body() const {
    const double u = unit();
    const bool large = ClockLayout::layoutClass(size) == WidgetLayoutClass::large;
    View content = EmptyView();
    switch (layout()) {
    case Layout::compact: content = small(u); break;
    case Layout::access:
        content =
            message("Reminders",
                    large ? "Click to allow Harbex to show what's due today, and tick reminders off from the Dock."
                          : "Click to allow access to your reminders.",
                    u, false);
        break;
    case Layout::list: content = list(u, large); break;
    // No items can mean that nothing has been read yet. Without this check the tile would announce
    // that all is done while the first load is still running.
    case Layout::empty:
        if (!store->hasLoaded())
            content = message(scope == "all" ? "Reminders" : "Today", "Loading…", u, false);
        else
            content = scope == "all" ? message("Reminders", "No open reminders.", u, true)
                                     : message("Today", "Nothing due today. All done!", u, true);
        break;
    }
    // The tile is a temporary in the registered card closure, so the handlers keep the store's
    // pointer instead of this object. The store must outlive the view.
    RemindersStore* reminders = store;
    return content.foregroundStyle(Color::white)
        .frame(Frame{.width = size.width, .height = size.height})
        .onAppear([reminders] { reminders->startWatching(); })
        .onDisappear([reminders] { reminders->stopWatching(); });
}

// ---- Popup ------------------------------------------------------------------------------

RemindersPopup::RemindersPopup(RemindersStore& store, std::shared_ptr<UserDefaults> defaults, Date now, TimeZone zone)
    : store(&store), defaults(std::move(defaults)), now(now), zone(std::move(zone)),
      newTitle(State<std::string>::at("remindersPopup.newTitle", std::string())) {}

std::string RemindersPopup::scope() const { return scopeSetting(*defaults); }

// The title is handed over before the field is cleared; the other way round, add would receive an
// empty string. The field is cleared whatever becomes of the new reminder.
void RemindersPopup::submit() const {
    store->add(*newTitle);
    newTitle.set(std::string());
}

// Unlike the tile's row, the title wraps over as many lines as it needs. The line below starts
// with the due text if there is one and always ends with the list's name.
View RemindersPopup::row(const RemindersStore::Item& item) const {
    const bool done = store->justCompleted().contains(item.id);
    std::vector<View> line;
    if (const auto due = RemindersStore::dueText(item, now, zone))
        line.push_back(Text(*due).foregroundStyle(item.isOverdue ? Paint(Color::red) : secondaryLabel));
    line.push_back(Text(item.list).foregroundStyle(Style::secondary));
    return HStack(Alignment::top, 10,
                  {ReminderCheck{item, 18, store}.body(),
                   VStack(Alignment::leading, 1,
                          {struck(Text(item.title)
                                      .font(Font::system(13))
                                      .foregroundStyle(done ? secondaryLabel : Paint(Style::primary))
                                      .fixedSize(false, true),
                                  done, 1),
                           HStack(Alignment::center, 4, std::move(line)).font(Font::caption())})
                       .maxWidth(Alignment::leading)});
}

View RemindersPopup::authorized() const {
    // The closures below outlive this object, which is built anew for each drawing, so they share
    // a copy. Its newTitle is still the State that the next drawing reads.
    const RemindersPopup popup = *this;
    const std::string current = scope();
    View top = HStack(Alignment::center, 8,
                      {segmentedChoice(
                           {"Today", "All"}, current == "all" ? 1 : 0,
                           [popup](int index) {
                               // Goes through the same choose as the options form, so picking the
                               // current segment does nothing and a new one is saved and reloaded.
                               RemindersOptions{popup.defaults, popup.store}.choose(index == 1 ? "all" : "today");
                           },
                           "reminders.scope")
                           .fixedSize(),
                       Spacer(),
                       Button(
                           "Open Reminders", [popup] { popup.store->openApp(); }, ButtonStyle::borderless)});
    // Each edit is written to newTitle, which submit reads, so the typed text is not lost when the
    // popup is drawn again.
    View field =
        HStack(Alignment::center, 8,
               {Symbol("plus.circle.fill").foregroundStyle(Color::orange),
                BorderlessTextField(
                    "New reminder for today", *newTitle, [popup](const std::string& text) { popup.newTitle.set(text); },
                    [popup] { popup.submit(); })
                    .testId("reminders.new")
                    .maxWidth(Alignment::leading)})
            .padding(EdgeInsets{7, 10, 7, 10})
            .background(RoundedRectangle(10, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.06)));
    View rest = EmptyView();
    if (store->items().empty()) {
        rest = Text(current == "all" ? "No open reminders." : "Nothing due today. All done!")
                   .font(Font::callout())
                   .foregroundStyle(Style::secondary)
                   .paddingVertical(6);
    } else {
        std::vector<View> rows;
        // Rows carry the reminder's id, so they are told apart by reminder and not by position
        // when the list changes.
        for (const auto& item : store->items())
            rows.push_back(row(item).id(item.id));
        rest = softScrollEdges(
            ScrollView(Axis::vertical, VStack(Alignment::leading, 8, std::move(rows)).paddingVertical(2)),
            Axis::vertical, {});
    }
    return VStack(Alignment::leading, 10, {top, field, rest});
}

// Covers three cases in order: permission never asked for, which offers the request; refused on
// the desktop platform, which can only explain; and refused elsewhere, which also offers a button
// to the privacy settings.
View RemindersPopup::access() const {
    std::vector<View> items{Text("Harbex shows the reminders kept on this computer, and ticks them off when you do.")
                                .fixedSize(false, true)};
    RemindersStore* reminders = store;
    if (store->status() == RemindersDatabase::notDetermined) {
        // The request is posted to the main queue, so it starts after the button's action has
        // returned and not inside it.
        items.push_back(Button(
            "Allow Access to Reminders…",
            [reminders] { MainQueue::shared().post([reminders] { reminders->requestAccess(); }); },
            GlassChipButtonStyle(Color::blue)));
    } else if (PlatformWorld::isDesktop()) {
        // The desktop asks no app about reminders and has no page to send the user to.
        items.push_back(Text("Access is turned off. " +
                             DesktopSettingsPages::unavailableText(DesktopSettingsPages::Page::reminders))
                            .foregroundStyle(Style::secondary)
                            .fixedSize(false, true));
    } else {
        items.push_back(
            Text("Access is turned off. Turn Harbex on in System Settings \u203A Privacy & Security \u203A Reminders.")
                .foregroundStyle(Style::secondary)
                .fixedSize(false, true));
        items.push_back(Button(
            "Open Privacy Settings…", [reminders] { reminders->openPrivacySettings(privacyAddress); },
            GlassChipButtonStyle()));
    }
    return VStack(Alignment::leading, 8, std::move(items)).font(Font::callout());
}

View RemindersPopup::body() const {
    // The store announces its changes by a signal: an answer to the access
    // request, a fresh list or a problem draws the open popup again.
    observeSignal(store->didChange);
    // The scope can also be changed from the options form, so the popup observes the setting as
    // well as the store.
    observeSetting(defaults, WidgetSettings::remindersScope);
    std::vector<View> stack{store->status() == RemindersDatabase::fullAccess ? authorized() : access()};
    // A problem is shown below either content, so a failure is visible with or without access.
    if (const auto& problem = store->problem())
        stack.push_back(HStack(Alignment::firstTextBaseline, 4,
                               {Symbol("exclamationmark.triangle.fill"), Text(*problem).fixedSize(false, true)})
                            .font(Font::caption())
                            .foregroundStyle(Color::orange));
    RemindersStore* reminders = store;
    return VStack(Alignment::leading, 10, std::move(stack))
        .onAppear([reminders] { reminders->startWatching(); })
        .onDisappear([reminders] { reminders->stopWatching(); });
}

// ---- Registration ---------------------------------------------------------------------------

namespace ClockViews {

// The closures registered here keep a reference to the store and may be called long after this
// returns, so the store must live as long as the registrations.
void registerReminders(RemindersStore& store) {
    WidgetRegistry::shared().registerCard(DockWidgetKind::reminders, [&store](const WidgetCardContext& card) {
        // A scope changed by any writer reloads the list the tiles show.
        static ScopeWatch watch;
        const std::string scope = scopeSetting(*UserDefaults::standard());
        // The watch is static, so all reminders tiles share it. The reload is posted and not
        // called here, which keeps the store from changing while this card is being built.
        if (watch.changed(scope))
            MainQueue::shared().post([&store] { store.reload(); });
        return RemindersWidget{card.size, &store, scope, MainQueue::shared().now()}.body();
    });
    WidgetPopupContent::shared().registerContent(
        WidgetPopupContent::Popup::reminders, [&store](const WidgetPopupContext&) {
            // Built on each call with the current time, so due texts are worked out against the
            // moment of drawing.
            return RemindersPopup(store, UserDefaults::standard(), MainQueue::shared().now()).body();
        });
    KindOptions::shared().registerOptions(
        KindOptions::Choice::reminders, KindOptions::Part::specific, [&store](const KindOptions::Context& context) {
            // The context may come without defaults of its own; the standard ones, which the tile
            // and popup read, then take their place.
            auto defaults = context.defaults ? context.defaults : UserDefaults::standard();
            return std::vector<FormSection>{RemindersOptions{defaults, &store}.section()};
        });
}

} // namespace ClockViews

} // namespace harbex
