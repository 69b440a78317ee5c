/*
 * Decides which settings sections a dock widget shows and builds the built-in ones. sections maps
 * kind, style and part to a choice, asks the builder registered in that slot first, and turns to
 * builtIn when the slot is empty. The built-in sections read the user defaults while they are
 * built, and their controls write back through callbacks that share ownership of the store. A
 * choice without built-in rows stays empty until a builder is registered for it.
 */
#include "Widgets/Framework/KindOptions.h"

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/MainQueue.h"
#include "Widgets/Framework/FormReorder.h"
#include "Widgets/Framework/WorldClockZones.h"

namespace harbex {

using namespace ui;

namespace {

// Name every case and have no default, so the compiler refuses a case added to
// either enumeration until it is named here too, and the builders' slots follow.
constexpr bool isChoice(KindOptions::Choice choice) {
    using enum KindOptions::Choice;
    switch (choice) {
    case none:
    case pomodoro:
    case worldClock:
    case weather:
    case aiUsage:
    case network:
    case battery:
    case notes:
    case clipboard:
    case search:
    case markets:
    case quickToggles:
    case shelf:
    case reminders:
    case screenshots: return true;
    }
    // Reached only by a value that names no case; this is what ends the count in caseCount.
    return false;
}

constexpr bool isPart(KindOptions::Part part) {
    switch (part) {
    case KindOptions::Part::specific:
    case KindOptions::Part::appearance:
    case KindOptions::Part::advanced: return true;
    }
    return false;
}

// Counts the cases by testing 0, 1, 2 and so on until one is refused. Choice gives 15 and Part
// gives 3, so the builders form a 15 by 3 table. The count is right only while the enumerators run
// from 0 without gaps; a gap would end it early and leave later cases without a slot. Testing one
// value past the end is well defined because a scoped enumeration has int as its underlying type.
template <class Enumeration>
constexpr std::size_t caseCount(bool (*isCase)(Enumeration)) {
    std::size_t cases = 0;
    while (isCase(static_cast<Enumeration>(cases)))
        ++cases;
    return cases;
}

} // namespace

// Several kinds share a choice and some have none, so there are fewer rows than kinds.
KindOptions::KindOptions() : builders(caseCount(isChoice), std::vector<Builder>(caseCount(isPart))) {}

KindOptions& KindOptions::shared() {
    static KindOptions options;
    return options;
}

// The style matters for the clock alone. With no style given, both comparisons are false and the
// clock gets its world-clock rows. The system kind shares the network rows.
KindOptions::Choice KindOptions::specificChoice(DockWidgetKind kind, std::optional<WidgetStyle> style) {
    switch (kind) {
    case DockWidgetKind::clock:
        if (style == WidgetStyle::timer)
            return Choice::none;
        if (style == WidgetStyle::pomodoro)
            return Choice::pomodoro;
        return Choice::worldClock;
    case DockWidgetKind::weather: return Choice::weather;
    case DockWidgetKind::aiUsage: return Choice::aiUsage;
    case DockWidgetKind::system:
    case DockWidgetKind::network: return Choice::network;
    case DockWidgetKind::battery: return Choice::battery;
    case DockWidgetKind::notes: return Choice::notes;
    case DockWidgetKind::clipboard: return Choice::clipboard;
    case DockWidgetKind::search: return Choice::search;
    case DockWidgetKind::currency: return Choice::markets;
    case DockWidgetKind::quickToggles: return Choice::quickToggles;
    case DockWidgetKind::shelf: return Choice::shelf;
    case DockWidgetKind::reminders: return Choice::reminders;
    case DockWidgetKind::screenshots: return Choice::screenshots;
    case DockWidgetKind::calendar:
    case DockWidgetKind::cpu:
    case DockWidgetKind::cpuTemperature:
    case DockWidgetKind::memory:
    case DockWidgetKind::disk:
    case DockWidgetKind::activity:
    case DockWidgetKind::media: return Choice::none;
    }
    return Choice::none;
}

// The last registration for a slot wins, and an empty builder brings the built-in rows back. A
// builder under Choice::none would not be called, because sections returns before it looks at the
// table.
void KindOptions::registerOptions(Choice choice, Part part, Builder builder) {
    builders[static_cast<std::size_t>(choice)][static_cast<std::size_t>(part)] = std::move(builder);
}

std::vector<FormSection> KindOptions::sections(const Context& context) const {
    // Only the AI-usage kind has appearance and advanced rows.
    const Choice choice = context.part == Part::specific            ? specificChoice(context.kind, context.style)
                          : context.kind == DockWidgetKind::aiUsage ? Choice::aiUsage
                                                                    : Choice::none;
    if (choice == Choice::none)
        return {};
    // The builder receives the context as it came, so its defaults may be null; the standard store
    // is filled in only for the built-in rows below.
    if (const auto& builder = builders[static_cast<std::size_t>(choice)][static_cast<std::size_t>(context.part)])
        return builder(context);
    // builtIn isn't told the part. That works because the appearance and advanced parts reach this
    // line only with the AI-usage choice, which has no built-in rows. Another kind given such
    // parts would repeat its specific rows here.
    return builtIn(choice, context.defaults ? context.defaults : UserDefaults::standard());
}

namespace {

bool boolSetting(const UserDefaults& d, const Setting<bool>& setting) { return setting.getOrDeclared(d); }

// A value of another kind reads as empty text; no value at all as the given default.
std::string stringSetting(const UserDefaults& d, const SettingKey& key, const std::string& fallback) {
    return key.string(d).value_or(key.object(d) ? std::string() : fallback);
}
std::string stringSetting(const UserDefaults& d, const Setting<std::string>& setting) {
    return stringSetting(d, setting, std::string(setting.fallback));
}

// The callback keeps a reference to the setting, not a copy, so pass one that outlives the row, as
// the WidgetSettings ones do. The switch position is read once, when the row is built.
View toggleRow(std::shared_ptr<UserDefaults> d, const char* title, const Setting<bool>& setting) {
    return Toggle(title, boolSetting(*d, setting), [d, &setting](bool on) { setting.set(*d, on); });
}

std::vector<std::string> storedZones(const UserDefaults& d) {
    return WorldClockZones::zones(stringSetting(d, WidgetSettings::worldClockZones, WorldClockZones::defaultValue));
}

// The cities' drag model; it outlives the rows that drive it.
FormReorder::Reorder& worldClockReorder() {
    static FormReorder::Reorder reorder;
    return reorder;
}

// Returns a section without rows when no zones are stored, which builtIn turns into no section at
// all. Otherwise the drag model is prepared before the rows are made, because the rows ask it for
// their opacity and their handles look themselves up in its order.
FormSection worldClockSection(std::shared_ptr<UserDefaults> d) {
    const auto zones = storedZones(*d);
    if (zones.empty())
        return {};
    // A move starts from the list as stored when the drag ends, like every other change.
    FormReorder::prepare(
        worldClockReorder(), zones, [d](const std::set<std::size_t>& offsets, std::size_t destination) {
            WidgetSettings::worldClockZones.set(
                *d, WorldClockZones::moving(storedZones(*d), std::vector<std::size_t>(offsets.begin(), offsets.end()),
                                            destination));
        });
    // The menu items are gathered here and handed to the menu by copy, so it still has them after
    // this function returns.
    std::vector<MenuItem> addItems;
    for (const auto& id : WorldClockZones::addableSuggestions(zones))
        addItems.push_back(MenuItem{WorldClockZones::cityName(id), [d, zones, id] {
                                        WidgetSettings::worldClockZones.set(*d, WorldClockZones::adding(zones, id));
                                    }});
    FormSection section;
    section.header = "World Clock";
    section.testId = "options.worldClock";
    // The button's own action is empty; its context menu carries the cities to add.
    section.headerAccessory =
        Button(HStack(Alignment::center, 3, {Text("Add City"), Symbol("chevron.down").symbolSize(8)}), {},
               ButtonStyle::borderless)
            .contextMenu([addItems] { return addItems; })
            .testId("options.worldClock.add")
            .fixedSize();
    // Taken once, so that all rows show their abbreviation for the same moment; a zone's
    // abbreviation can change with daylight saving time.
    const Date now = MainQueue::shared().now();
    for (const auto& id : zones) {
        const std::string city = WorldClockZones::cityName(id);
        section.rows.push_back(
            HStack(Alignment::center, 8,
                   {
                       FormReorder::handle(worldClockReorder(), id, "options.worldClock.handle." + id),
                       Text(city).font(Font::system(13)).lineLimit(1).layoutPriority(1),
                       Spacer(),
                       Text(WorldClockZones::abbreviation(id, now)).foregroundStyle(Style::secondary).lineLimit(1),
                       Button(Symbol("xmark.circle.fill").foregroundStyle(Style::secondary),
                              [d, zones, id] {
                                  WidgetSettings::worldClockZones.set(*d, WorldClockZones::removing(zones, id));
                              })
                           .help("Remove " + city)
                           .testId("options.worldClock.remove." + id),
                   })
                .frameHeight(FormReorder::rowHeight)
                .opacity(worldClockReorder().rowOpacity(id))
                .id(id));
    }
    return section;
}

// The weather's city (empty: where the computer is) and its units.
FormSection weatherSection(const std::shared_ptr<UserDefaults>& d) {
    const UserDefaults& defaults = *d;
    FormSection s{"Weather"};
    s.testId = "options.weather";
    s.rows.push_back(formRow(
        "City", TextField("Empty uses your current location", stringSetting(defaults, WidgetSettings::weatherLocation),
                          [d](const std::string& text) { WidgetSettings::weatherLocation.set(*d, text); })
                    .colorScheme(ColorScheme::light) // fields draw on a light box
                    .frameWidth(220)));
    // The two mappings must stay inverse: metric units select index 0, Celsius, and picking index
    // 0 stores true. Swapping the titles alone would reverse the meaning of the stored value.
    s.rows.push_back(
        formRow("Units", segmentedChoice(
                             {"Celsius", "Fahrenheit"}, boolSetting(defaults, WidgetSettings::useMetricUnits) ? 0 : 1,
                             [d](int index) { WidgetSettings::useMetricUnits.set(*d, index == 0); }, "options.units")
                             .frameWidth(220)));
    return s;
}

FormSection networkSection(const std::shared_ptr<UserDefaults>& d) {
    // Pairs of title and stored value. Being static, the list can be used by the menu's callback
    // without a capture and after this function has returned.
    static const std::vector<std::pair<std::string, std::string>> units{{"Mbps", "mbps"},
                                                                        {"Gbps", "gbps"},
                                                                        {"Kbps", "kbps"},
                                                                        {"MB/s", "megabytesPerSecond"},
                                                                        {"KB/s", "kilobytesPerSecond"}};
    const std::string current = stringSetting(*d, WidgetSettings::networkSpeedUnit);
    int selected = 0;
    std::vector<std::string> titles;
    // Finds the stored unit's position: "megabytesPerSecond" gives 3. A value that isn't in the
    // list leaves 0, so the menu shows Mbps, while the stored value stays as it is until the user
    // picks a unit.
    for (std::size_t i = 0; i < units.size(); ++i) {
        titles.push_back(units[i].first);
        if (units[i].second == current)
            selected = static_cast<int>(i);
    }
    FormSection s{"Network"};
    s.testId = "options.network";
    // The chosen index goes straight into the list, so the titles must keep the order of the
    // pairs.
    s.rows.push_back(formRow("Speed Unit", menuChoice(titles, selected, [d](int index) {
                                               WidgetSettings::networkSpeedUnit.set(
                                                   *d, units[static_cast<std::size_t>(index)].second);
                                           }).frameWidth(120)));
    s.rows.push_back(toggleRow(d, "Keep Speed Test Result Visible", WidgetSettings::networkKeepSpeedResultVisible));
    s.footer =
        "Used for the live rates and the speed test, including a shared result. Changing it never repeats a test.";
    return s;
}

// Three independent switches, each bound to its own setting, so turning one leaves the other two
// untouched.
FormSection batterySection(const std::shared_ptr<UserDefaults>& d) {
    FormSection s{"Battery Health"};
    s.testId = "options.battery";
    s.rows.push_back(toggleRow(d, "Condition", WidgetSettings::batteryShowCondition));
    s.rows.push_back(toggleRow(d, "Maximum Capacity", WidgetSettings::batteryShowMaximumCapacity));
    s.rows.push_back(toggleRow(d, "Cycle Count", WidgetSettings::batteryShowCycleCount));
    s.footer = "What the battery's popup shows about its health. Only what this computer reports is listed.";
    return s;
}

FormSection notesSection(const std::shared_ptr<UserDefaults>& d) {
    FormSection s{"Notes"};
    s.testId = "options.notes";
    // Read when the section is built: an absent note and a value that isn't text both count as
    // empty and disable the button. Clearing stores an empty string instead of removing the key,
    // which reads back the same way.
    const bool empty = stringSetting(*d, WidgetSettings::quickNote, "").empty();
    s.rows.push_back(
        HStack({Spacer(), destructiveButton("Clear Note", [d] { WidgetSettings::quickNote.set(*d, std::string()); })
                              .disabled(empty)
                              .testId("options.notes.clear")}));
    return s;
}

} // namespace

// The section functions dereference the store without a check, so it must not be null; sections
// passes the standard one when the context has none.
std::vector<FormSection> KindOptions::builtIn(Choice choice, const std::shared_ptr<UserDefaults>& d) const {
    switch (choice) {
    case Choice::worldClock: {
        auto section = worldClockSection(d);
        if (section.rows.empty())
            return {};
        return {section};
    }
    case Choice::weather: return {weatherSection(d)};
    case Choice::network: return {networkSection(d)};
    case Choice::battery: return {batterySection(d)};
    case Choice::notes: return {notesSection(d)};
    // The remaining choices are drawn by registered builders alone, so without one they yield no
    // sections.
    default: return {};
    }
}

} // namespace harbex
