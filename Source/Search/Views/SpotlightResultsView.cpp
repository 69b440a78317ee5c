/*
 * Turns the groups of a SpotlightSearch into a view: a header, then a titled section per kind with
 * a row per hit. The views hold no search logic; they read the published values and hand each
 * click to SpotlightResultsActions, whose callbacks may be unset and are tested before use.
 * standard() wires those callbacks to the workspace and the pasteboard. Opening, revealing and
 * showing all finish by calling onOpen, whereas copying a path does not.
 */
#include "Search/Views/SpotlightResultsView.h"

#include "Platform/DesktopWords.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"
#include "UI/Services.h"
#include "UI/State.h"

#include <cmath>
#include <memory>

namespace harbex {

using namespace ui;

namespace {

constexpr const char* finderPath = "/System/Library/CoreServices/Finder.app";

// Both branches end in a 22 by 22 frame, so names line up whether the file has an image or only a
// symbol.
View iconView(const SpotlightSearch::Hit& hit) {
    const FileIcon icon = SpotlightSearch::icon(hit);
    if (icon.image) {
        auto data = std::make_shared<EncodedImage>(EncodedImage{icon.image->bytes});
        return Image(data).resizable().frame(22, 22);
    }
    return Symbol(icon.symbol).symbolSize(17).foregroundStyle(Style::secondary).frame(22, 22);
}

// The plural "s" is dropped for exactly 1: "1 hour ago", "in 3 days".
std::string counted(long n, const char* unit, bool past) {
    const std::string text = std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
    return past ? text + " ago" : "in " + text;
}

} // namespace

// Works on elapsed seconds, not calendar days: a file 20 hours old reads "20 hours ago" even if
// midnight has passed since, and one 30 hours old reads "yesterday". Counts are cut, not rounded,
// so 5,400 seconds is "1 hour ago". Anything under a minute in either direction is "now".
std::string relativeDateText(Date date, Date now) {
    const double seconds = now - date;
    const bool past = seconds >= 0;
    const double span = std::fabs(seconds);
    if (span < 60)
        return "now";
    if (span < 3600)
        return counted(long(span / 60), "minute", past);
    if (span < 86'400)
        return counted(long(span / 3600), "hour", past);
    // From here on a single unit has a name, and the counted form starts at two: 7 to 14 days is
    // "last week", 20 days is 20 / 7 = "2 weeks ago". Months are taken as 30 days and years as
    // 365, so 100 days reads "3 months ago". Moving one of these limits alone would let "1 week
    // ago" appear or leave a gap in the names.
    if (span < 2 * 86'400)
        return past ? "yesterday" : "tomorrow";
    if (span < 7 * 86'400)
        return counted(long(span / 86'400), "day", past);
    if (span < 30 * 86'400)
        return span < 14 * 86'400 ? (past ? "last week" : "next week")
                                  : counted(long(span / (7 * 86'400)), "week", past);
    if (span < 365 * 86'400)
        return span < 60 * 86'400 ? (past ? "last month" : "next month")
                                  : counted(long(span / (30 * 86'400)), "month", past);
    return span < 730 * 86'400 ? (past ? "last year" : "next year")
                               : counted(long(span / (365 * 86'400)), "year", past);
}

// keepInDockItem stays unset, so the row menu has no Dock item unless the caller adds one. The
// time is fixed here, which makes the rows built with these actions measure their dates from the
// same moment.
SpotlightResultsActions SpotlightResultsActions::standard(std::function<void()> onOpen, Date now) {
    SpotlightResultsActions actions;
    actions.onOpen = std::move(onOpen);
    actions.open = [](const std::string& path) { Workspace::shared().open(path); };
    actions.reveal = [](const std::string& path) { Workspace::shared().reveal(path); };
    actions.showAll = [](const std::string& text) {
        Workspace& workspace = Workspace::shared();
        if (workspace.opensWithDesktopDefaults) {
            workspace.open(SystemPaths::home());
            return;
        }
        // The text travels as an argument of its own, so spaces and quotes in it need no escaping.
        workspace.open({}, SystemPaths::resolve(finderPath), {.activates = true, .arguments = {"--search", text}},
                       nullptr);
    };
    actions.pasteboard = &Services::shared().pasteboard();
    actions.now = now;
    return actions;
}

// The closures hold copies of the hit and the actions, because a menu item can be chosen after the
// search has replaced its groups. The separator sets the items that open something apart from
// those that leave the launcher open or belong to the Dock.
std::vector<MenuItem> spotlightRowMenu(const SpotlightSearch::Hit& hit, const SpotlightResultsActions& actions) {
    std::vector<MenuItem> items;
    items.push_back({"Open", [hit, actions] {
                         if (actions.open)
                             actions.open(hit.url);
                         if (actions.onOpen)
                             actions.onOpen();
                     }});
    items.push_back({"Show in " + DesktopWords::fileManager(), [hit, actions] {
                         if (actions.reveal)
                             actions.reveal(hit.url);
                         if (actions.onOpen)
                             actions.onOpen();
                     }});
    items.push_back(MenuItem::separator());
    if (actions.keepInDockItem) {
        // The callback may also return nothing for a path, in which case the menu simply goes
        // without the item.
        if (auto keep = actions.keepInDockItem(hit.url))
            items.push_back(std::move(*keep));
    }
    // The launcher stays open: the user is about to paste somewhere.
    items.push_back({"Copy Path", [hit, pasteboard = actions.pasteboard] {
                         if (!pasteboard)
                             return;
                         pasteboard->clearContents();
                         pasteboard->setText(hit.url);
                     }});
    return items;
}

// The hover flag is keyed by the path, so it belongs to the file and not to a position in a list
// that is regrouped while the user looks at it.
View SpotlightRow(const SpotlightSearch::Hit& hit, const SpotlightResultsActions& actions) {
    return Stateful<bool>("spotlight.row." + hit.id, false, [&](State<bool> hovering) {
        // A hit with no date gets an empty text in the same 96-point column, which keeps the
        // places of neighbouring rows aligned.
        const std::string date = hit.date ? relativeDateText(*hit.date, actions.now) : "";
        View label = HStack(Alignment::center, 10,
                            {
                                iconView(hit),
                                Text(hit.name).lineLimit(1),
                                Spacer(12),
                                Text(hit.place)
                                    .foregroundStyle(Style::secondary)
                                    .lineLimit(1)
                                    .truncationMode(Truncation::head)
                                    .frame(Frame{.maxWidth = 260, .alignment = Alignment::trailing}),
                                Text(date)
                                    .foregroundStyle(Style::secondary)
                                    .lineLimit(1)
                                    .frame(96, 16, Alignment::trailing)
                                    .testId("spotlight.date." + hit.id),
                            });
        View row =
            label.font(Font::callout())
                .paddingHorizontal(8)
                .paddingVertical(4)
                .background(RoundedRectangle(6).fill(Paint(Style::primary).opacity(hovering.value() ? 0.08 : 0)));
        // Click and context menu open the file in the same order: open first, then onOpen, which
        // may close the launcher that holds this row.
        return Button(std::move(row),
                      [hit, actions] {
                          if (actions.open)
                              actions.open(hit.url);
                          if (actions.onOpen)
                              actions.onOpen();
                      })
            .onHover(hovering.setter())
            .help(hit.url)
            .contextMenu([hit, actions] { return spotlightRowMenu(hit, actions); })
            .testId("spotlight.row." + hit.id);
    });
}

// Reads groups and isSearching as they are at the time of the call. The text is passed separately
// and copied into the "Show All" closure, so that button hands on the text this view was built
// with.
View SpotlightResultsView(const SpotlightSearch& search, const std::string& text,
                          const SpotlightResultsActions& actions) {
    std::vector<View> sections;
    sections.push_back(
        HStack(Alignment::center, 8,
               {
                   Text("On This Computer").font(Font::system(12, Weight::semibold)).foregroundStyle(Style::secondary),
                   search.isSearching.get()
                       ? ProgressView(std::nullopt, ProgressStyle::spinner).frame(12, 12).testId("spotlight.progress")
                       : EmptyView(),
                   Spacer(),
                   Button(
                       Text("Show All in File Manager").font(Font::system(12)).lineLimit(1).fixedSize(),
                       [text, actions] {
                           if (actions.showAll)
                               actions.showAll(text);
                           if (actions.onOpen)
                               actions.onOpen();
                       },
                       ButtonStyle::borderless)
                       .testId("spotlight.showAll"),
               })
            .padding(Edge::leading, 4));

    const auto& groups = search.groups.get();
    // While the query is still gathering, an empty list shows only the spinner; saying that
    // nothing matches would be premature.
    if (groups.empty() && !search.isSearching.get())
        sections.push_back(Text("Nothing else on this computer matches.")
                               .font(Font::callout())
                               .foregroundStyle(Style::secondary)
                               .padding(Edge::leading, 4));
    for (const auto& group : groups) {
        std::vector<View> rows;
        rows.push_back(Text(SpotlightSearch::title(group.kind))
                           .font(Font::system(10, Weight::semibold))
                           .foregroundStyle(Style::tertiary)
                           .padding(Edge::leading, 8)
                           .padding(Edge::bottom, 2));
        // Rows are identified by path and sections by title, so both keep their identity when hits
        // arrive or change places.
        for (const auto& hit : group.hits)
            rows.push_back(SpotlightRow(hit, actions).id(hit.id));
        sections.push_back(VStack(Alignment::leading, 1, std::move(rows)).id(SpotlightSearch::title(group.kind)));
    }
    return VStack(Alignment::leading, 10, std::move(sections));
}

} // namespace harbex
