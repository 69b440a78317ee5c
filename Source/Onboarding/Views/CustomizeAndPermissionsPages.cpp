/*
 * Builds the assistant's customize, permissions and AI usage pages. Most customize controls change
 * the flow and call notify(); the switch for keeping windows clear writes to UserDefaults instead
 * and uses notify() just to have the page drawn again. With that switch on, a further row shows
 * the Accessibility trust: it starts from the current answer and, while that is no, a repeating
 * timer asks again until it is yes. The permission rows act on the PermissionsCenter and the AI
 * usage page on its setup model; both are optional, and without them their pages show little more
 * than the header.
 */
#include "Dock/Window/DockWorkArea.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Onboarding/CustomizePageRules.h"
#include "Onboarding/OnboardingPages.h"
#include "Onboarding/Views/OnboardingView.h"
#include "Platform/DesktopWords.h"
#include "Platform/PlatformWorld.h"
#include "Settings/Pages/PermissionsCenter.h"
#include "UI/State.h"
#include "Widgets/AIUsage/Setup/AIUsageSetupModel.h"
#include "Widgets/AIUsage/Setup/AIUsageSetupRules.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupView.h"

#include <algorithm>
#include <memory>

namespace harbex::OnboardingView {

using namespace ui;

namespace {

View secondaryText(const std::string& text) { return Text(text).foregroundStyle(Paint(Style::secondary)); }

// A labelled row of the grouped form: the label leading, the control trailing.
View formRow(View label, View control) {
    // The control keeps its natural size and the label takes what is left, so a long label gives
    // way before the control is squeezed.
    return HStack(Alignment::center, 12, {label.layoutPriority(1), Spacer(0), control.fixedSize()})
        .padding(EdgeInsets{8, 14, 8, 14});
}

// Dividers go between rows, so three rows get two and a single row none. Their inset of 14 matches
// the leading padding the rows bring with them, which this function does not add itself.
View formSection(std::vector<View> rows) {
    std::vector<View> stacked;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i > 0)
            stacked.push_back(Divider().padding(Edge::leading, 14));
        stacked.push_back(rows[i].maxWidth(Alignment::leading));
    }
    // The border lies over the rows, so it is taken out of hit testing; otherwise it could take
    // clicks meant for the controls below it.
    return VStack(Alignment::leading, 0, stacked)
        .background(RoundedRectangle(10, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.04)))
        .overlay(RoundedRectangle(10, CornerStyle::continuous)
                     .strokeBorder(Paint(Style::primary).opacity(0.08))
                     .allowsHitTesting(false));
}

// Finds a value's position for a picker that works by index. A value that is not in the list gives
// the list's size, one past the last index, and not -1: with three options that is 3.
template <class Options, class T>
int indexOf(const Options& options, T value) {
    return static_cast<int>(std::find(options.begin(), options.end(), value) - options.begin());
}

// Green and yellow are for a settled answer; a permission that does not apply or is still being
// checked gets the secondary colour. There is no default label, so a compiler that warns about
// switches can point at a newly added kind.
Paint statusColor(const PermissionRow::Status& status) {
    switch (status.kind) {
    case PermissionRow::Status::Kind::allowed: return Paint(Color::green);
    case PermissionRow::Status::Kind::notAllowed: return Paint(Color::yellow);
    case PermissionRow::Status::Kind::notApplicable:
    case PermissionRow::Status::Kind::checking: break;
    }
    return Paint(Style::secondary);
}

// Polls the Accessibility trust once a second while the row waits for it.
struct TrustPoll {
    Timer timer;
};

} // namespace

namespace {

View keepClearToggle(const OnboardingContext& context, bool keepClear) {
    return Toggle("Keep windows clear of the dock", keepClear,
                  [flow = context.flow](bool on) {
                      // The one control of the assistant that is stored at once.
                      DockSettings::keepWindowsClear.setValue(*UserDefaults::standard(), on);
                      // The setting is not part of the flow, but notify() is what gets the page
                      // rebuilt; KeepWindowsClearRow() then reads the stored value again and shows
                      // or drops the Accessibility row.
                      flow->notify();
                  })
        .testId("onboarding.keepClear");
}

View keepClearText() {
    return secondaryText(PlatformWorld::isDesktop()
                             ? "Maximized, tiled and resized windows stop at the dock’s edge, as they do at the "
                               "desktop’s own panels."
                             : "The green button’s Fill, Move & Resize and tiling, zooming and resized windows stop "
                               "at the dock’s edge, as at the macOS Dock.")
        .font(Font::callout())
        .lineLimit(std::nullopt);
}

// "Allowed" once the trust is there, else the button that asks for it.
View accessibilityControl(const OnboardingContext& context, const State<bool>& allowed) {
    // Looks at the state and not at the system. The click below just asks for the permission; it
    // is the poll that sets the state and so swaps the button for the mark.
    if (*allowed)
        return HStack(Alignment::center, 4,
                      {Symbol("checkmark.circle.fill").foregroundStyle(Paint(Color::green)), Text("Allowed")});
    return Button("Allow Accessibility…",
                  [&context] {
                      if (context.requestAccessibility)
                          context.requestAccessibility();
                  })
        .testId("onboarding.keepClear.allow");
}

// A timer that lives with the row's shown state: once a second until the trust arrives. The
// poll is kept as the row's state, so a rebuild of the page finds the one that runs, and it
// ends (with its timer) when the row leaves the page or the window goes; the timer's work
// only looks at it, or the two would keep each other.
View pollingForTrust(View labelled, const OnboardingContext& context, const State<bool>& allowed) {
    // A new TrustPoll is made at each build, but it counts only the first time; later builds get
    // the stored one back and the extra object is dropped.
    const auto poll =
        State<std::shared_ptr<TrustPoll>>::at("onboarding.keepClear.poll", std::make_shared<TrustPoll>()).value();
    // The handlers take copies of the poll, the state and the trust function, so nothing in them
    // depends on the context still being there.
    return labelled
        .onAppear([poll, allowed, trusted = context.accessibilityTrusted] {
            poll->timer = MainQueue::shared().scheduleRepeating(
                1.0, 0, [weak = std::weak_ptr<TrustPoll>(poll), allowed, trusted] {
                    if (trusted && trusted()) {
                        // Setting the state redraws the row as allowed, without the polling
                        // wrapper. The timer is then stopped through the weak pointer, which gives
                        // nothing if the row's poll has already gone.
                        allowed.set(true);
                        if (const auto running = weak.lock())
                            running->timer.invalidate();
                    }
                });
        })
        .onDisappear([poll] { poll->timer.invalidate(); });
}

// The Accessibility row under the switch, with the advice for a stale permission while it is missing.
void addAccessibilityRows(std::vector<View>& rows, const OnboardingContext& context, const State<bool>& allowed) {
    View control = accessibilityControl(context, allowed);
    View labelled =
        HStack(Alignment::center, 12,
               {secondaryText(*allowed ? "Accessibility" : "Needs Accessibility to adjust other apps’ windows"),
                Spacer(0), control});
    // Only a row that still waits gets the timer; once allowed is true, the next build leaves the
    // row plain.
    if (!*allowed)
        labelled = pollingForTrust(labelled, context, allowed);
    rows.push_back(labelled.testId("onboarding.keepClear.accessibility"));
    if (!*allowed)
        rows.push_back(Text("If Harbex is already listed and switched on, select it, remove it with −, and allow it "
                            "again: macOS can keep the permission for an older copy of Harbex.")
                           .font(Font::caption())
                           .foregroundStyle(Paint(Style::tertiary))
                           .lineLimit(std::nullopt));
}

} // namespace

View KeepWindowsClearRow(const OnboardingContext& context) {
    const auto defaults = UserDefaults::standard();
    // object() tells whether a value is stored at all. Nothing stored means on, and a stored false
    // stays false; without this test the result would rest on what get() gives for a missing
    // value.
    const bool keepClear =
        DockSettings::keepWindowsClear.object(*defaults) ? DockSettings::keepWindowsClear.get(*defaults) : true;
    // Asked at each build of the row to seed the state; later changes come from the poll. A
    // missing function counts as not trusted.
    const bool trustedNow = context.accessibilityTrusted && context.accessibilityTrusted();
    return Stateful<bool>("onboarding.keepClear.allowed", trustedNow, [&context, keepClear](State<bool> allowed) {
        std::vector<View> rows{keepClearToggle(context, keepClear), keepClearText()};
        // On this page the permission serves the switch alone, so its rows go when the switch is
        // off, and the row's onDisappear ends a running poll.
        if (keepClear)
            addAccessibilityRows(rows, context, allowed);
        return VStack(Alignment::leading, 6, rows).padding(EdgeInsets{8, 14, 8, 14});
    });
}

namespace {

View copyLayoutRow(OnboardingFlow& flow) {
    using namespace CustomizePageRules;
    return formRow(VStack(Alignment::leading, 2,
                          {
                              Text("Copy My macOS Dock's Layout"),
                              secondaryText("Its apps, where it is, its size, magnification and hiding — Harbex "
                                            "then takes its place.")
                                  .font(Font::caption())
                                  .lineLimit(std::nullopt),
                          })
                       .layoutPriority(1),
                   Button("Copy Layout", [&flow] {
                       withAnimation(Animation::spring(0.5, 0.85), [&] { copyMacDock(flow); });
                   }).testId("onboarding.customize.copy"));
}

// The dock's mode in a menu, with what the chosen one does under it.
View modeRow(const OnboardingContext& context) {
    using namespace CustomizePageRules;
    OnboardingFlow& flow = *context.flow;
    std::vector<std::string> modeTitles;
    // Titles and modes are built in step, so an index from the picker means the same entry in
    // both. The handler keeps its own copy of modes and thus reads the index against the very list
    // that was shown.
    const std::vector<DockMode> modes = modeOptions();
    for (const DockMode mode : modes)
        modeTitles.push_back(title(mode));
    return VStack(Alignment::leading, 6,
                  {
                      HStack(Alignment::center, 12,
                             {
                                 Text(DockModes::besideMacDock() ? "Harbex and the macOS Dock" : "Dock Mode")
                                     .lineLimit(1)
                                     .layoutPriority(1),
                                 Spacer(0),
                                 Picker(
                                     modeTitles, indexOf(modes, flow.mode),
                                     [&context, modes](int index) {
                                         // The choice goes to chooseMode() along with context.ask
                                         // and is not written to the flow here, so the picker
                                         // shows flow.mode as that call leaves it.
                                         chooseMode(*context.flow, modes[static_cast<std::size_t>(index)], context.ask);
                                     },
                                     PickerStyle::menu)
                                     .fixedSize()
                                     .testId("onboarding.customize.mode"),
                             }),
                      secondaryText(modeDescription(flow.mode))
                          .font(Font::callout())
                          .lineLimit(std::nullopt)
                          .testId("onboarding.customize.modeText"),
                  })
        .padding(EdgeInsets{8, 14, 8, 14});
}

View positionRow(const OnboardingContext& context) {
    using namespace CustomizePageRules;
    std::vector<std::string> positionTitles;
    for (const DockPosition position : positionOptions)
        positionTitles.push_back(title(position));
    // Same index scheme as modeRow(), but positionOptions lives at namespace scope, so the handler
    // needs no copy of it.
    return formRow(Text("Position on screen"),
                   Picker(positionTitles, indexOf(positionOptions, context.flow->placement), [&context](int index) {
                       choosePlacement(*context.flow, positionOptions[static_cast<std::size_t>(index)], context.ask);
                   }).testId("onboarding.customize.position"));
}

View iconSizeRow(OnboardingFlow& flow) {
    using namespace CustomizePageRules;
    return formRow(Text("Icon size"), HStack(Alignment::center, 8,
                                             {
                                                 Text("Small"),
                                                 Slider(flow.iconSize, minimumIconSize, maximumIconSize,
                                                        [&flow](double value) {
                                                            flow.iconSize = value;
                                                            flow.notify();
                                                        })
                                                     .maxWidth()
                                                     .testId("onboarding.customize.size"),
                                                 Text("Large"),
                                             })
                                          .font(Font::caption())
                                          .foregroundStyle(Paint(Style::secondary))
                                          .frameWidth(240));
}

View hoverRow(OnboardingFlow& flow) {
    using namespace CustomizePageRules;
    std::vector<std::string> hoverTitles;
    for (const HoverEffect effect : HoverEffects::allCases)
        hoverTitles.push_back(title(effect));
    // Two directions must agree: magnify is shown as index 1 and anything else as 0, while a
    // choice is read back as allCases[index]. So allCases must keep magnify second; reordering it
    // or adding a third effect needs this mapping changed too.
    return formRow(Text("On hover"),
                   Picker(hoverTitles, flow.hoverEffect == HoverEffect::magnify ? 1 : 0, [&flow](int index) {
                       flow.hoverEffect = HoverEffects::allCases[static_cast<std::size_t>(index)];
                       flow.notify();
                   }).testId("onboarding.customize.hover"));
}

View autoHideRow(OnboardingFlow& flow) {
    return Toggle("Automatically hide and show the dock", flow.autoHide,
                  [&flow](bool on) {
                      flow.autoHide = on;
                      flow.notify();
                  })
        .testId("onboarding.customize.autoHide")
        .padding(EdgeInsets{8, 14, 8, 14});
}

} // namespace

View CustomizePage(const OnboardingContext& context) {
    OnboardingFlow& flow = *context.flow;
    // Each section is a card of its own. KeepWindowsClearRow() brings the same padding of 8 and 14
    // as formRow(), so its text lines up with the rows above.
    View form = VStack(Alignment::leading, 14,
                       {
                           formSection({copyLayoutRow(flow)}),
                           formSection({modeRow(context)}),
                           formSection({positionRow(context), iconSizeRow(flow), hoverRow(flow), autoHideRow(flow)}),
                           formSection({KeepWindowsClearRow(context)}),
                       })
                    .padding(EdgeInsets{0, 0, 16, 0})
                    .frameWidth(560);
    return VStack(Alignment::center, 0,
                  {
                      PageHeader("slider.horizontal.3", "Make it yours",
                                 "A few basics to start with. Everything else is in Settings, in " +
                                     DesktopWords::statusArea() + "."),
                      ScrollView(Axis::vertical, form.maxWidth())
                          .frame(Frame{.maxWidth = infinity, .maxHeight = infinity}),
                  })
        .testId("onboarding.page.customize");
}

View PermissionsPage(const OnboardingContext& context) {
    PermissionsCenter* center = context.permissions;
    std::vector<View> rows;
    // Without a center the card is left with no rows, and the header still shows.
    if (center) {
        const auto lines = PermissionsPageRules::lines(center->sections());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Both names refer into lines, which ends with this block. So the button below copies
            // row.id and otherwise keeps just the center pointer, which must outlive the page.
            const auto& [row, why] = lines[i];
            if (i > 0)
                rows.push_back(Divider().padding(Edge::leading, 14));
            std::vector<View> items{
                VStack(Alignment::leading, 2,
                       {
                           Text(row.title).font(Font::system(13, Weight::semibold)),
                           secondaryText(why).font(Font::system(12)).lineLimit(std::nullopt),
                       })
                    .layoutPriority(1),
                Spacer(0),
                HStack(Alignment::center, 5,
                       {Circle().fill(statusColor(row.status)).frame(8, 8),
                        secondaryText(row.status.shown()).font(Font::system(12)).lineLimit(1)})
                    .fixedSize()
                    .testId("onboarding.permission.status." + row.id),
            };
            // A row whose enableTitle is empty gets no button, just its status.
            if (row.enableTitle)
                items.push_back(Button(*row.enableTitle, [center, id = row.id] { center->enable(id); })
                                    .font(Font::system(11))
                                    .fixedSize()
                                    .testId("onboarding.permission.button." + row.id));
            // The id comes from the permission and not from its position, so a row keeps its
            // identity when a refresh changes its status.
            rows.push_back(HStack(Alignment::center, 12, items)
                               .padding(EdgeInsets{10, 14, 10, 14})
                               .id("onboarding.permission." + row.id));
        }
    }
    View card = VStack(Alignment::leading, 0, rows)
                    .background(RoundedRectangle(12, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.04)))
                    .overlay(RoundedRectangle(12, CornerStyle::continuous)
                                 .strokeBorder(Paint(Style::primary).opacity(0.08))
                                 .allowsHitTesting(false));
    View page = VStack(Alignment::center, 0,
                       {
                           PageHeader("hand.raised.fill", "Permissions",
                                      "Harbex works without any of these; each one is only for the feature beside it. "
                                      "Allow them now, or later in "
                                      "Settings › Permissions, where every one is listed."),
                           ScrollView(Axis::vertical, card.padding(EdgeInsets{0, 40, 16, 40}))
                               .frame(Frame{.maxWidth = infinity, .maxHeight = infinity}),
                       });
    // The flow starts and stops the center's refresh as the step comes and goes.
    return page.testId("onboarding.page.permissions");
}

View AIUsagePage(const OnboardingContext& context) {
    std::vector<View> parts{
        PageHeader("gauge.with.dots.needle.33percent", "Set Up AI Usage",
                   "Harbex reads your existing local logins and asks Claude and Codex for your subscription usage "
                   "directly. Credentials and usage stay on this computer and never go through Harbex.")};
    if (context.aiSetup) {
        // Just a means to build the view: body() is called here and setup ends with this block.
        // That is why the model pointer is copied out for onAppear instead of capturing setup.
        AIUsageSetupView setup;
        setup.model = context.aiSetup;
        setup.embedded = true;
        AIUsageSetupModel* model = context.aiSetup;
        parts.push_back(
            setup.body()
                .frame(Frame{.maxWidth = infinity, .minHeight = 0, .maxHeight = infinity, .alignment = Alignment::top})
                .onAppear([model] { model->appeared(); }));
    }
    // The setup view may shrink to nothing (its minHeight is 0), so the header's higher priority
    // makes the setup give way first when room is short. parts[0] is the header, present with or
    // without a model.
    parts[0] = parts[0].layoutPriority(1);
    return VStack(Alignment::center, 0, parts).testId("onboarding.page.aiUsage");
}

} // namespace harbex::OnboardingView
