/*
 * Builds the assistant's page for picking dock apps and its page for naming a profile. Both are
 * drawn from the shared flow: a control writes its choice to the flow's pinned list or profile and
 * then calls notify(), so that the views are built again from the new values. The search text is
 * the exception: it is a view state of the apps page, shared by the toolbar and the grid. Click
 * handlers hold the flow, and in places the whole context, by reference, so both must outlive the
 * views.
 */
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Layout/DockTint.h"
#include "Dock/Views/ProfileBadge.h"
#include "Onboarding/OnboardingPages.h"
#include "Onboarding/Views/OnboardingView.h"
#include "UI/State.h"

#include <map>

namespace harbex::OnboardingView {

using namespace ui;

namespace {

constexpr const char* queryState = "onboarding.apps.query";

// Icons decoded once per app and size of their bytes (the library may load a better one later).
std::shared_ptr<const EncodedImage> iconData(AppLibrary& library, const AppEntry& entry) {
    // One map for the whole run of the program, with no lock and nothing removed: it grows by one
    // entry per app id and must be used from one thread.
    static std::map<std::string, std::shared_ptr<const EncodedImage>> cache;
    const FileIcon icon = library.icon(entry);
    // An entry without an image leaves the cache as it is and makes appIcon() fall back to the
    // symbol.
    if (!icon.image)
        return nullptr;
    auto& cached = cache[entry.id];
    // Just the lengths are compared, which is cheap at each redraw. An icon that goes from 4,000
    // to 9,000 bytes gets a new EncodedImage; an equal length hands back the same object.
    if (!cached || cached->bytes.size() != icon.image->bytes.size())
        cached = std::make_shared<EncodedImage>(EncodedImage{icon.image->bytes});
    return cached;
}

View appIcon(AppLibrary& library, const AppEntry& entry, double side) {
    if (auto data = iconData(library, entry))
        return Image(data).resizable().frame(side, side);
    return Symbol(library.icon(entry).symbol)
        .symbolSize(side * 0.6)
        .foregroundStyle(Paint(Style::secondary))
        .frame(side, side);
}

View appTile(const OnboardingContext& context, const AppEntry& entry) {
    OnboardingFlow& flow = *context.flow;
    // Worked out once per build and also captured by the click handler below, so toggle() is told
    // the state the user saw on the tile.
    const bool selected = AppsPageRules::isSelected(flow.pinned, entry.id);
    // The overlay stays while the mark comes and goes, so that the mark itself
    // is what arrives (scaled from nothing) rather than a new icon.
    View mark = selected ? Symbol("checkmark.circle.fill")
                               .symbolSize(16)
                               .foregroundStyle(Paint(Style::accent))
                               .background(Circle().fill(Paint(Color::white)).frame(12, 12))
                               .offset(5, -5)
                               .transition(Transition::scaled(0).combined(Transition::fade()))
                               .id("mark")
                               .testId("onboarding.app.mark")
                         : EmptyView();
    View icon = appIcon(*context.library, entry, 48).overlay(Alignment::topTrailing, mark);
    View face = VStack(Alignment::center, 4,
                       {
                           icon,
                           Text(entry.name).font(Font::system(11)).lineLimit(1).truncationMode(Truncation::tail),
                       })
                    .padding(EdgeInsets{8, 4, 6, 4})
                    .maxWidth()
                    .background(RoundedRectangle(10, CornerStyle::continuous)
                                    .fill(selected ? Paint(Style::accent).opacity(0.14) : Paint(Color::clear)));
    // The id is copied into the handler because entry belongs to the list that appGrid() walks,
    // which is gone by the time of a click.
    return Button(face,
                  [&flow, id = entry.id, selected] {
                      // The change and notify() both sit inside the animation block, so that the
                      // mark's scale and fade play instead of the mark jumping in.
                      withAnimation(Animation::spring(0.25, 0.7), [&] {
                          AppsPageRules::toggle(flow.pinned, id, selected);
                          flow.notify();
                      });
                  })
        .help(entry.name)
        .testId("onboarding.app." + entry.name);
}

} // namespace

namespace {

View appSearchField(const State<std::string>& query) {
    return HStack(Alignment::center, 6,
                  {
                      Symbol("magnifyingglass").foregroundStyle(Paint(Style::secondary)),
                      BorderlessTextField("Search apps", *query, query.setter(), [] {})
                          .font(Font::system(13))
                          .testId("onboarding.apps.search"),
                  })
        .padding(EdgeInsets{5, 10, 5, 10})
        .frameWidth(240)
        .background(Capsule().fill(Paint(Style::primary).opacity(0.06)));
}

View copyMacDockButton(const OnboardingContext& context) {
    OnboardingFlow& flow = *context.flow;
    return Button(
               HStack(Alignment::center, 5, {Symbol("dock.rectangle"), Text("Copy My macOS Dock").lineLimit(1)})
                   .fixedSize(),
               [&context, &flow] {
                   if (!context.macDockEntries)
                       return;
                   withAnimation(Animation::spring(0.3, 0.8), [&] {
                       // The list is replaced, not merged: an app picked by hand stays only if the
                       // macOS Dock's entries bring it back.
                       flow.pinned = AppsPageRules::finderFirst(context.macDockEntries());
                       flow.notify();
                   });
               },
               ButtonStyle::bordered)
        .help("Use the apps pinned in the macOS Dock, in the same order")
        .testId("onboarding.apps.copy");
}

// The search, the copy button and how many apps are chosen.
View appsToolbar(const OnboardingContext& context, const State<std::string>& query) {
    View search = appSearchField(query);
    View copy = copyMacDockButton(context);
    // Counted from the pinned list and not from the tiles, so a search that hides a chosen app
    // does not lower the number.
    const int count = AppsPageRules::count(context.flow->pinned);
    return HStack(Alignment::center, 10,
                  {
                      search,
                      copy,
                      Spacer(0),
                      Text(AppsPageRules::countText(count))
                          .foregroundStyle(Paint(Style::secondary))
                          .testId("onboarding.apps.count"),
                  });
}

// The matching apps' tiles, or a spinner while the library has none yet.
View appGrid(const OnboardingContext& context, const State<std::string>& query) {
    // One branch is a temporary, so the whole expression yields a vector of its own, which the
    // reference keeps alive to the end of the function. A null library reads as an empty one.
    const auto& all = context.library ? context.library->apps.get() : std::vector<AppEntry>{};
    // Tests the full list, not the matches: a search that finds nothing gives an empty grid, not a
    // spinner.
    if (all.empty())
        return ProgressView(std::nullopt, ProgressStyle::circular)
            .frame(Frame{.maxWidth = infinity, .maxHeight = infinity});
    std::vector<View> tiles;
    // The app's id as the view's id lets a tile keep its identity when the query changes its place
    // in the grid.
    for (const AppEntry& entry : AppsPageRules::matching(all, *query))
        tiles.push_back(appTile(context, entry).id(entry.id));
    return ScrollView(Axis::vertical, Grid({GridColumn::adaptive(86)}, 6, tiles).padding(10));
}

} // namespace

View AppsPage(const OnboardingContext& context) {
    // The query is kept outside the flow, under its own key, so typing changes this page's state
    // and needs no notify().
    return Stateful<std::string>(queryState, std::string(), [&context](State<std::string> query) {
        View toolbar = appsToolbar(context, query);
        View grid = appGrid(context, query);
        return VStack(
                   Alignment::center, 12,
                   {
                       PageHeader("square.grid.3x3.fill", "Choose your apps",
                                  "Pick the apps to keep in your dock. Finder is always there, and you can change "
                                  "these any time."),
                       toolbar.padding(Edge::leading, 40).padding(Edge::trailing, 40),
                       grid.background(
                               RoundedRectangle(12, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.04)))
                           .clipShape(RoundedRectangle(12, CornerStyle::continuous))
                           .padding(EdgeInsets{0, 40, 16, 40})
                           .frame(Frame{.maxWidth = infinity, .maxHeight = infinity}),
                   })
            .testId("onboarding.page.apps");
    });
}

namespace {

View profileNameRow(OnboardingFlow& flow) {
    const DockProfile& profile = flow.profile;
    // The badge's spring is tied to the colour's raw value, so a new colour animates while typing
    // a name does not.
    return HStack(Alignment::center, 14,
                  {
                      ProfileBadge(profile, 56, true)
                          .animation(Animation::spring(0.3, 1.0), std::string(rawValue(profile.color))),
                      TextField("Profile name", profile.name,
                                [&flow](const std::string& name) {
                                    // Stored as typed, an empty name included; the badge is built
                                    // from it again after notify().
                                    flow.profile.name = name;
                                    flow.notify();
                                })
                          .testId("onboarding.profile.name")
                          .font(Font::title2())
                          .maxWidth(),
                  });
}

// The suggested profiles, four a row; the one the profile matches is lit in its colour.
View suggestions(OnboardingFlow& flow) {
    std::vector<View> suggestionRows;
    for (const auto& row : ProfilePageRules::rows(ProfilePageRules::suggestions(), 4)) {
        std::vector<View> buttons;
        for (const ProfilePreset& preset : row) {
            // No click is remembered: the lit suggestion is worked out from the profile itself at
            // each build.
            const bool lit = ProfilePageRules::isLit(flow.profile, preset);
            View face = HStack(Alignment::center, 4, {Symbol(preset.symbol), Text(preset.name)})
                            .font(Font::system(11, Weight::medium))
                            .lineLimit(1)
                            .paddingVertical(5)
                            .maxWidth()
                            .background(Capsule().fill(lit ? Paint(DockTint::profileColor(preset.color)).opacity(0.25)
                                                           : Paint(Style::primary).opacity(0.06)));
            // The preset is captured by value, since the list of rows ends with this function.
            buttons.push_back(Button(face, [&flow, preset] {
                                  ProfilePageRules::apply(flow.profile, preset);
                                  flow.notify();
                              }).testId("onboarding.profile.suggestion." + preset.name));
        }
        suggestionRows.push_back(HStack(Alignment::center, 6, buttons));
    }
    return VStack(Alignment::leading, 6, suggestionRows);
}

View colorSwatches(OnboardingFlow& flow) {
    std::vector<View> swatches;
    for (const ProfileColor color : ProfileColors::allCases) {
        const bool chosen = flow.profile.color == color;
        // The ring is there for each colour and hidden by zero opacity, so choosing one moves
        // nothing. The 30 wide ring leaves (30 - 22) / 2 = 4 around the disc, and both fit the 32
        // frame.
        View swatch = ZStack({
                                 Circle().stroke(Paint(Style::primary).opacity(chosen ? 0.7 : 0), 2).frame(30, 30),
                                 Circle().fill(Paint(DockTint::profileColor(color))).frame(22, 22),
                             })
                          .frame(32, 32);
        swatches.push_back(Button(swatch,
                                  [&flow, color] {
                                      flow.profile.color = color;
                                      flow.notify();
                                  })
                               .help(ProfilePageRules::colorTooltip(color))
                               .testId("onboarding.profile.color." + std::string(rawValue(color))));
    }
    return HStack(Alignment::center, 6, swatches);
}

// The symbols, twelve a row, the chosen one on the profile's colour.
View symbolGrid(OnboardingFlow& flow) {
    const DockProfile& profile = flow.profile;
    std::vector<View> symbolRows;
    // Twelve tiles of 32 with gaps of 6 take 12 × 32 + 11 × 6 = 450, the width ProfilePage() gives
    // the column. Another count per row, tile width or gap needs that width changed as well.
    for (const auto& row : ProfilePageRules::rows(ProfilePageRules::symbols(), 12)) {
        std::vector<View> tiles;
        for (const std::string& symbol : row) {
            const bool chosen = profile.symbol == symbol;
            View tile = Symbol(symbol).symbolSize(13).frame(30, 30).background(
                RoundedRectangle(8, CornerStyle::continuous)
                    .fill(chosen ? Paint(DockTint::profileColor(profile.color)).opacity(0.3)
                                 : Paint(Style::primary).opacity(0.05)));
            tiles.push_back(Button(tile,
                                   [&flow, symbol] {
                                       flow.profile.symbol = symbol;
                                       flow.notify();
                                   })
                                .frameWidth(32)
                                .testId("onboarding.profile.symbol." + symbol));
        }
        symbolRows.push_back(HStack(Alignment::center, 6, tiles));
    }
    return VStack(Alignment::leading, 6, symbolRows);
}

View pickerLabel(const std::string& text) {
    return Text(text).font(Font::system(12, Weight::semibold)).foregroundStyle(Paint(Style::secondary));
}

} // namespace

// The four parts read the same profile, so what a suggestion writes through apply() shows in the
// badge, the swatches and the symbols after one notify().
View ProfilePage(const OnboardingContext& context) {
    OnboardingFlow& flow = *context.flow;
    View nameRow = profileNameRow(flow);
    View suggested = suggestions(flow);
    View swatches = colorSwatches(flow);
    View symbols = symbolGrid(flow);
    View pickers = VStack(Alignment::leading, 8,
                          {
                              pickerLabel("Color"),
                              swatches,
                              pickerLabel("Symbol").padding(Edge::top, 8),
                              symbols,
                          });
    return VStack(Alignment::center, 0,
                  {
                      PageHeader("person.crop.square.fill", "Name your profile",
                                 "A profile is a set of dock apps you can switch to in one click. Start with this one "
                                 "— add more later in Settings."),
                      VStack(Alignment::leading, 18, {nameRow, suggested, pickers}).frameWidth(450, Alignment::leading),
                      Spacer(0),
                  })
        .testId("onboarding.page.profile");
}

} // namespace harbex::OnboardingView
