/*
 * Describes each widget kind as constant data and serves the descriptions by kind. The descriptors
 * are gathered by pointer in `described`, checked there by two compile-time functions, and then
 * copied into `byKind`, whose index is the enumeration value. Lookups therefore cost one array
 * access and need no set-up at run time. A new kind needs a case in the enumeration and in
 * isCase(), a descriptor here and its pointer in `described`; leaving out the last stops the
 * build.
 */
#include "Dock/Widgets/WidgetKindDescriptor.h"

#include <array>

namespace harbex {

namespace {

using enum WidgetStyle;
using Detail = WidgetKindDescriptor::MenuBarDetail;

// The order matters: WidgetConfiguration::fittedSize() falls back to the last element, which is
// large here. Descriptors hold spans onto this array, so it has to live as long as the program, as
// namespace-scope constants do.
constexpr WidgetSize everySize[]{WidgetSize::small, WidgetSize::medium, WidgetSize::large};
// A kind using this must also set defaultSize to small, because the descriptor's own default is
// medium.
constexpr WidgetSize smallOnly[]{WidgetSize::small};
// Shared by the system and activity kinds, so a change shows in both; "both" comes first and is
// thus their default.
constexpr Detail cpuAndRam[]{{"both", "CPU & RAM"}, {"cpu", "CPU"}, {"memory", "RAM"}};

namespace clockKind {
// Each kind with arrays of its own gets a namespace, so that the names `styles`, `details` and
// `descriptor` can be used again. digital comes first as the default face, and it is also what
// list() gives clocks that still carry dateOnly.
constexpr WidgetStyle styles[]{digital, analog, timeOnly, timer, pomodoro};
constexpr Detail details[]{{"time", "Time"}, {"timeDate", "Time & Date"}, {"seconds", "Time with Seconds"}};
// Members left out keep the struct's defaults: medium size, no growing popup, no system sampler.
// Designated initialisers have to follow the order in which the struct declares its members, here
// and inside menuBar.
constexpr WidgetKindDescriptor descriptor{
    .kind = DockWidgetKind::clock,
    .raw = "clock",
    .title = "Clock",
    .symbol = "clock",
    .sizes = everySize,
    .styles = styles,
    .galleryText = "The time, a timer or a Pomodoro.",
    .menuBar = {.shortName = "Time", .showsSymbol = true, .details = details},
};
} // namespace clockKind

namespace calendarKind {
// The bare names are WidgetStyle values, brought in by the using enum above.
constexpr WidgetStyle styles[]{day, week, month};
constexpr Detail details[]{{"dayDate", "Day & Date"}, {"date", "Date"}, {"full", "Full Date"}};
constexpr WidgetKindDescriptor descriptor{
    .kind = DockWidgetKind::calendar,
    .raw = "calendar",
    .title = "Calendar",
    .symbol = "calendar",
    .sizes = everySize,
    .styles = styles,
    .galleryText = "Today, this week or the month, with your events.",
    .menuBar = {.shortName = "Date", .showsSymbol = true, .details = details},
};
} // namespace calendarKind

namespace weatherKind {
constexpr WidgetStyle styles[]{current, daily, weekly};
// Without .details the span stays empty, which means the menu bar has no choice to offer for this
// kind.
constexpr WidgetKindDescriptor descriptor{
    .kind = DockWidgetKind::weather,
    .raw = "weather",
    .title = "Weather",
    .symbol = "cloud.sun",
    .sizes = everySize,
    .styles = styles,
    .galleryText = "The weather where you are: now, today or the week ahead.",
    .menuBar = {.shortName = "Weather", .showsSymbol = true},
};
} // namespace weatherKind

namespace aiUsageKind {
constexpr Detail details[]{{"used", "Used"}, {"left", "Left"}};
// Starts large, in agreement with the entry in WidgetConfiguration::defaultList(). The same value
// replaces the size of stored entries that carry no layout version.
constexpr WidgetKindDescriptor descriptor{
    .kind = DockWidgetKind::aiUsage,
    .raw = "aiUsage",
    .title = "AI Usage",
    .symbol = "gauge.with.dots.needle.33percent",
    .sizes = everySize,
    .defaultSize = WidgetSize::large,
    .popupGrowsToFit = true,
    .galleryText = "How much of your Claude, Codex and Antigravity limits you've used.",
    .menuBar = {.shortName = "5h", .showsName = true, .details = details},
};
} // namespace aiUsageKind

namespace systemKind {
// cpu, memory and network are faces of this one widget here, not the DockWidgetKind cases of the
// same names. A battery face is not offered; list() turns stored ones into the battery kind.
constexpr WidgetStyle styles[]{overview, cpu, memory, network};
// Sets neither showsName nor showsSymbol, so both stay false although a short name is given.
constexpr WidgetKindDescriptor descriptor{
    .kind = DockWidgetKind::system,
    .raw = "system",
    .title = "System",
    .symbol = "cpu",
    .sizes = everySize,
    .styles = styles,
    .systemMonitor = true,
    .galleryText = "CPU, memory and network at a glance.",
    .menuBar = {.shortName = "System", .details = cpuAndRam},
};
} // namespace systemKind

// With no faces or details of its own, this kind needs no namespace and its constant carries the
// kind's name instead.
constexpr WidgetKindDescriptor cpuKind{
    .kind = DockWidgetKind::cpu,
    .raw = "cpu",
    .title = "CPU Usage",
    .symbol = "cpu.fill",
    .sizes = everySize,
    .systemMonitor = true,
    .galleryText = "How busy the processor is.",
    .menuBar = {.shortName = "CPU", .showsName = true},
};

// Has the same short name as cpuKind, but leaves showsName false where cpuKind sets it.
constexpr WidgetKindDescriptor cpuTemperatureKind{
    .kind = DockWidgetKind::cpuTemperature,
    .raw = "cpuTemperature",
    .title = "CPU Temperature",
    .symbol = "thermometer.medium",
    .sizes = everySize,
    .popupGrowsToFit = true,
    .systemMonitor = true,
    .galleryText = "How warm the processor is running.",
    .menuBar = {.shortName = "CPU"},
};

constexpr WidgetKindDescriptor memoryKind{
    .kind = DockWidgetKind::memory,
    .raw = "memory",
    .title = "Memory Usage",
    .symbol = "memorychip",
    .sizes = everySize,
    .systemMonitor = true,
    .galleryText = "How much memory is in use.",
    .menuBar = {.shortName = "RAM", .showsName = true},
};

namespace networkKind {
// Detail ids are unique only within a kind: "both" stands for CPU and RAM in cpuAndRam and for the
// two directions here, so an id has to be read together with its kind.
constexpr Detail details[]{{"both", "Download & Upload"}, {"down", "Download"}, {"up", "Upload"}};
constexpr WidgetKindDescriptor descriptor{
    .kind = DockWidgetKind::network,
    .raw = "network",
    .title = "Network",
    .symbol = "network",
    .sizes = everySize,
    .popupGrowsToFit = true,
    .systemMonitor = true,
    .galleryText = "How fast you're downloading and uploading.",
    .menuBar = {.shortName = "Net", .details = details},
};
} // namespace networkKind

constexpr WidgetKindDescriptor diskKind{
    .kind = DockWidgetKind::disk,
    .raw = "disk",
    .title = "Disk Usage",
    .symbol = "internaldrive",
    .sizes = everySize,
    .systemMonitor = true,
    .galleryText = "How full your disks are.",
    .menuBar = {.shortName = "Disk", .showsName = true},
};

constexpr WidgetKindDescriptor activityKind{
    .kind = DockWidgetKind::activity,
    .raw = "activity",
    .title = "Activity",
    .symbol = "waveform.path.ecg",
    .sizes = everySize,
    .systemMonitor = true,
    .galleryText = "CPU and memory over the last couple of minutes.",
    .menuBar = {.shortName = "Activity", .details = cpuAndRam},
};

// Title and stored name are independent. "Devices" can be reworded freely, while changing
// "battery" would affect how lists already stored are read.
constexpr WidgetKindDescriptor batteryKind{
    .kind = DockWidgetKind::battery,
    .raw = "battery",
    .title = "Devices",
    .symbol = "battery.75percent",
    .sizes = everySize,
    .popupGrowsToFit = true,
    .galleryText = "Your computer's charge and power, and your Bluetooth devices' batteries.",
    .menuBar = {.shortName = "Battery", .showsSymbol = true},
};

namespace mediaKind {
constexpr Detail details[]{{"title", "Title"}, {"titleArtist", "Title & Artist"}};
constexpr WidgetKindDescriptor descriptor{
    .kind = DockWidgetKind::media,
    .raw = "media",
    .title = "Now Playing",
    .symbol = "play.circle",
    .sizes = everySize,
    .popupGrowsToFit = true,
    .galleryText = "What's playing, with play, pause and skip.",
    .menuBar = {.shortName = "Playing", .showsSymbol = true, .details = details},
};
} // namespace mediaKind

namespace notesKind {
constexpr Detail details[]{{"firstLine", "First Line"}, {"icon", "Symbol Only"}};
constexpr WidgetKindDescriptor descriptor{
    .kind = DockWidgetKind::notes,
    .raw = "notes",
    .title = "Notes",
    .symbol = "note.text",
    .sizes = everySize,
    .galleryText = "A quick note, always at hand.",
    .menuBar = {.shortName = "Note", .showsSymbol = true, .details = details},
};
} // namespace notesKind

constexpr WidgetKindDescriptor clipboardKind{
    .kind = DockWidgetKind::clipboard,
    .raw = "clipboard",
    .title = "Clipboard",
    .symbol = "list.clipboard",
    .sizes = everySize,
    .popupGrowsToFit = true,
    .galleryText = "What you copied lately, ready to copy again.",
    .menuBar = {.shortName = "Clips", .showsSymbol = true},
};

// The sizes and the default belong together: with defaultSize left at medium,
// offersWhatItDefaultsTo() would be false and the build would stop.
constexpr WidgetKindDescriptor searchKind{
    .kind = DockWidgetKind::search,
    .raw = "search",
    .title = "Search",
    .symbol = "magnifyingglass",
    .sizes = smallOnly,
    .defaultSize = WidgetSize::small,
    .galleryText = "Apps, files and folders on your computer, as you type.",
    .menuBar = {.shortName = "Search", .showsSymbol = true},
};

namespace currencyKind {
constexpr Detail details[]{{"price", "First Price"}, {"priceChange", "Price & Change"}};
constexpr WidgetKindDescriptor descriptor{
    .kind = DockWidgetKind::currency,
    .raw = "currency",
    .title = "Currency & Markets",
    .symbol = "chart.line.uptrend.xyaxis",
    .sizes = everySize,
    .popupGrowsToFit = true,
    .galleryText = "Exchange rates and the markets you follow.",
    .menuBar = {.shortName = "Markets", .details = details},
};
} // namespace currencyKind

constexpr WidgetKindDescriptor quickTogglesKind{
    .kind = DockWidgetKind::quickToggles,
    .raw = "quickToggles",
    .title = "Quick Toggles",
    .symbol = "switch.2",
    .sizes = everySize,
    .popupGrowsToFit = true,
    .galleryText = "One-click switches: Keep Awake, Dark Mode, Mute, Wi-Fi, Bluetooth and desktop icons.",
    .menuBar = {.shortName = "Toggles", .showsSymbol = true},
};

constexpr WidgetKindDescriptor shelfKind{
    .kind = DockWidgetKind::shelf,
    .raw = "shelf",
    .title = "Shelf",
    .symbol = "tray.full",
    .sizes = everySize,
    .galleryText = "Park files for a moment, then drag them into any app or folder.",
    .menuBar = {.shortName = "Shelf", .showsSymbol = true},
};

constexpr WidgetKindDescriptor remindersKind{
    .kind = DockWidgetKind::reminders,
    .raw = "reminders",
    .title = "Reminders",
    .symbol = "checklist",
    .sizes = everySize,
    .popupGrowsToFit = true,
    .galleryText = "What's due today in Reminders, ticked off from the Dock.",
    .menuBar = {.shortName = "To Do", .showsSymbol = true},
};

constexpr WidgetKindDescriptor screenshotsKind{
    .kind = DockWidgetKind::screenshots,
    .raw = "screenshots",
    .title = "Screenshots",
    .symbol = "camera.viewfinder",
    .sizes = everySize,
    .galleryText = "Your latest screenshots, ready to drag into any app.",
    .menuBar = {.shortName = "Shots", .showsSymbol = true},
};

// Every kind, once, in any order: the table below puts them in the
// enumeration's order and the compiler checks that none is missing or twice.
constexpr const WidgetKindDescriptor* described[]{
    &clockKind::descriptor,
    &calendarKind::descriptor,
    &weatherKind::descriptor,
    &aiUsageKind::descriptor,
    &systemKind::descriptor,
    &cpuKind,
    &cpuTemperatureKind,
    &memoryKind,
    &networkKind::descriptor,
    &diskKind,
    &activityKind,
    &batteryKind,
    &mediaKind::descriptor,
    &notesKind::descriptor,
    &clipboardKind,
    &searchKind,
    &currencyKind::descriptor,
    &quickTogglesKind,
    &shelfKind,
    &remindersKind,
    &screenshotsKind,
};

// Counts, for each of the 21 kinds, how many pointers in `described` carry it. A forgotten kind
// gives 0 and one listed twice gives 2, and either fails.
constexpr bool eachKindOnce() {
    for (DockWidgetKind kind : DockWidgetKinds::allCases) {
        int times = 0;
        for (const WidgetKindDescriptor* descriptor : described)
            times += descriptor->kind == kind ? 1 : 0;
        if (times != 1)
            return false;
    }
    // The loop alone would miss a surplus descriptor whose kind lies outside allCases. With 21
    // kinds found once each, a 22nd pointer can only be such a one, and byKind would use its kind
    // as an index past the table.
    return std::size(described) == DockWidgetKinds::count;
}
static_assert(eachKindOnce(), "each widget kind is described once");

// A descriptor with no sizes fails too, since `offered` then stays false; fittedSize() relies on
// this when it takes the last size. For search, the only size is small and the default is small,
// so it passes.
constexpr bool offersWhatItDefaultsTo() {
    for (const WidgetKindDescriptor* descriptor : described) {
        bool offered = false;
        for (WidgetSize size : descriptor->sizes)
            offered = offered || size == descriptor->defaultSize;
        if (!offered || descriptor->raw.empty() || descriptor->title.empty())
            return false;
    }
    return true;
}
static_assert(offersWhatItDefaultsTo(), "a kind is named and offers its default size");

// Sorts the descriptors by using the kind's value as index, whatever their order in `described`.
// That needs cases running from 0 without gaps, and eachKindOnce() makes sure no slot keeps its
// empty initial value. The copies are shallow: their spans and texts still refer to the constants
// above.
constexpr auto byKind = [] {
    std::array<WidgetKindDescriptor, DockWidgetKinds::count> table{};
    for (const WidgetKindDescriptor* descriptor : described)
        table[static_cast<std::size_t>(descriptor->kind)] = *descriptor;
    return table;
}();

} // namespace

// There is no range check, so `kind` has to be one of the enumeration's cases; turn stored text
// into a kind with decodeDockWidgetKind() rather than casting a number. The reference stays valid
// for the whole run.
const WidgetKindDescriptor& DockWidgetKinds::descriptor(DockWidgetKind kind) {
    return byKind[static_cast<std::size_t>(kind)];
}

// The position in the span equals the enumeration value: clock is at 0 and screenshots at 20.
std::span<const WidgetKindDescriptor> DockWidgetKinds::descriptors() { return byKind; }

} // namespace harbex
