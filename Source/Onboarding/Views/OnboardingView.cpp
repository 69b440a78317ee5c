/*
 * Draws the assistant's window: the page of the current step above a footer with progress dots and
 * buttons. body() asks page() for the step's view and gives it an id and a slide that depend on
 * the flow; the footer's buttons call the flow's back(), secondary() and primary() inside one
 * shared animation, and a changed step then brings the next page in. The header used by the pages
 * in between, and the welcome and done pages themselves, are made here too. When the window goes,
 * the flow is told through closed().
 */
#include "Onboarding/Views/OnboardingView.h"

#include "Platform/DesktopWords.h"
#include "UI/State.h"

#include <memory>
#include <optional>

namespace harbex::OnboardingView {

using namespace ui;

namespace {

View onboardingSecondaryText(const std::string& text) { return Text(text).foregroundStyle(Paint(Style::secondary)); }

// One row of the welcome and done pages: a symbol beside a title and text.
View featureRow(const std::string& symbol, Paint tint, const std::string& title, const std::string& text) {
    std::vector<View> lines;
    if (!title.empty())
        lines.push_back(Text(title).font(Font::system(13, Weight::semibold)));
    // Without a title the text is the row's main line and takes the normal colour; under a title
    // it is secondary. Symbol 28, gap 12 and text 380 make 420, inside the 440 the pages allow.
    lines.push_back((title.empty() ? Text(text) : onboardingSecondaryText(text))
                        .lineLimit(std::nullopt)
                        .frameWidth(380, Alignment::leading));
    return HStack(Alignment::top, 12,
                  {
                      Symbol(symbol).symbolSize(20).foregroundStyle(tint).frame(28, 24),
                      VStack(Alignment::leading, 2, lines),
                  });
}

// The application's icon as the assistant shows it: the dock's glyph on a tile.
View onboardingAppIcon(double side) {
    // Corner and glyph scale with the side: at 112 the radius is 25.2 and the glyph 56. The shadow
    // stays the same at each size. The gradient runs straight down, from top centre to bottom
    // centre.
    return ZStack(
               {
                   RoundedRectangle(side * 0.225, CornerStyle::continuous)
                       .fill(Paint(LinearGradient{
                           {{Color::rgb255(74, 144, 255), 0}, {Color::rgb255(88, 86, 214), 1}}, {0.5, 0}, {0.5, 1}})),
                   Symbol("dock.rectangle")
                       .symbolSize(side * 0.5, Weight::semibold)
                       .foregroundStyle(Paint(Color::white)),
               })
        .frame(side, side)
        .shadow(Shadow{Color::black.opacity(0.22), 10, 0, 5});
}

constexpr double bounceScale = 1.25; // the mark's size at the top of its bounce
constexpr double bounceRise = 0.16;  // seconds to swell
constexpr double bounceSettle = 0.6; // seconds to spring back

// A change of step slides the pages with a spring.
void moving(const std::function<void()>& move) { withAnimation(Animation::spring(0.45, 0.9), move); }

View primaryButton(const OnboardingFlow::FooterButton& button, OnboardingFlow& flow) {
    View view = Button(
                    button.title, [&flow] { moving([&flow] { flow.primary(); }); }, ButtonStyle::borderedProminent)
                    .disabled(!button.enabled);
    // The Return shortcut is attached only to an enabled button, so a disabled one does not claim
    // the key.
    if (button.enabled)
        view = view.keyboardShortcut({"return", KeyModifier::none});
    return view.testId("onboarding.primary");
}

} // namespace

// The apps, profile, customize, permissions and AI usage pages share this header, so a change here
// shows on all of them. The subtitle wraps at 460 and takes as many lines as it needs, so the
// height varies.
View PageHeader(const std::string& symbol, const std::string& title, const std::string& subtitle) {
    return VStack(Alignment::center, 8,
                  {
                      Symbol(symbol).symbolSize(28, Weight::semibold).foregroundStyle(Paint(Style::accent)),
                      Text(title).font(Font::system(24, Weight::bold)),
                      onboardingSecondaryText(subtitle)
                          .font(Font::system(13))
                          .multilineTextAlignment(TextAlignment::center)
                          .lineLimit(std::nullopt)
                          .frame(Frame{.maxWidth = 460}),
                  })
        .padding(EdgeInsets{28, 0, 16, 0});
}

View WelcomePage() {
    // The two flexible spacers share the spare height, so the block stays centred in the window.
    return VStack(
               Alignment::center, 14,
               {
                   Spacer(0),
                   onboardingAppIcon(112),
                   Text("Welcome to Harbex").font(Font::system(30, Weight::bold)),
                   onboardingSecondaryText(
                       "A dock with widgets, profiles and an app launcher.\nLet’s set it up, it only takes a minute!")
                       .multilineTextAlignment(TextAlignment::center)
                       .lineLimit(std::nullopt)
                       .frame(Frame{.maxWidth = 420}),
                   VStack(Alignment::leading, 14,
                          {
                              featureRow(
                                  "square.grid.3x3.fill", Paint(Color::blue), "Your apps",
                                  "Keep the apps you use in the dock, and open the rest from the Applications grid."),
                              featureRow("person.2.crop.square.stack.fill", Paint(Color::purple), "Profiles",
                                         "Switch between sets of apps for work, play or study with a click or " +
                                             DesktopWords::profileKeys("1–9") + "."),
                              featureRow("rectangle.3.group.fill", Paint(Color::orange), "Widgets",
                                         "Clock, weather, batteries, music and more, right in the dock."),
                          })
                       .frame(Frame{.maxWidth = 440})
                       .padding(Edge::top, 10),
                   Spacer(0),
               })
        .maxWidth()
        .testId("onboarding.page.welcome");
}

namespace {

// The done page's mark bounces once when the page shows: it swells and
// springs back. The trigger changes only after the mark has appeared, since a
// keyframe animation plays on a change, not on arrival.
View doneMark() {
    return Stateful<bool>("onboarding.done.mark", false, [](State<bool> shown) {
        // The track starts at 1, swells to 1.25 in 0.16 seconds and springs back to 1 in 0.6,
        // about 0.76 in all. It ends at the resting scale, so nothing jumps when it is over.
        const std::vector<PropertyTrack> bounce{
            {KeyframeProperty::scale,
             {1, {Keyframe::cubic(bounceScale, bounceRise), Keyframe::spring(1, bounceSettle, 0.35, 0.5)}}},
        };
        // onAppear sets the state, which turns the trigger from "" to "shown"; later redraws keep
        // "shown", so the bounce does not repeat.
        return Symbol("checkmark.circle.fill")
            .symbolSize(64)
            .foregroundStyle(Paint(Color::green))
            .testId("onboarding.done.mark")
            .keyframeAnimation(shown.value() ? "shown" : "", bounce)
            .onAppear([shown] { shown.set(true); });
    });
}

} // namespace

View DonePage(bool statusMenuInStatusArea) {
    // Where the profiles and the settings are found later: the menu-bar icon,
    // or, on a desktop without a status area, the Harbex menu of the dock's bar.
    const std::string profiles =
        statusMenuInStatusArea
            ? "Press " + DesktopWords::profileKeys("1–9") +
                  " to switch profiles, or choose one from Harbex's icon in " + DesktopWords::statusArea() + "."
            : "Press " + DesktopWords::profileKeys("1–9") +
                  " to switch profiles, or choose one from the Harbex menu: right-click the dock's bar.";
    const std::string settings =
        statusMenuInStatusArea
            ? "Find Harbex in " + DesktopWords::statusArea() + " to open Settings or run this setup again."
            : "Right-click the dock's bar and choose Harbex to open Settings or run this setup again.";
    return VStack(
               Alignment::center, 14,
               {
                   Spacer(0),
                   doneMark(),
                   Text("You’re all set").font(Font::system(28, Weight::bold)),
                   onboardingSecondaryText("Harbex is ready. A few things worth knowing:"),
                   VStack(
                       Alignment::leading, 14,
                       {
                           featureRow(
                               "cursorarrow.click.2", Paint(Style::accent), "",
                               "Right-click the dock or any icon for options, like keeping an app or adding widgets."),
                           featureRow("keyboard", Paint(Style::accent), "", profiles),
                           featureRow("menubar.rectangle", Paint(Style::accent), "", settings),
                       })
                       .frame(Frame{.maxWidth = 440})
                       .padding(Edge::top, 10),
                   Spacer(0),
               })
        .maxWidth()
        .testId("onboarding.page.done");
}

View page(const OnboardingContext& context, OnboardingStep step) {
    switch (step) {
    case OnboardingStep::welcome: return WelcomePage();
    case OnboardingStep::apps: return AppsPage(context);
    case OnboardingStep::profile: return ProfilePage(context);
    case OnboardingStep::customize: return CustomizePage(context);
    case OnboardingStep::permissions: return PermissionsPage(context);
    case OnboardingStep::aiUsage: return AIUsagePage(context);
    case OnboardingStep::done: return DonePage(context.statusMenuInStatusArea);
    }
    // Reached only by a step value outside the cases above, since each of them returns. A new step
    // needs its own case, or its page stays blank.
    return EmptyView();
}

View footer(const OnboardingContext& context, std::function<void(bool)> hoversBack) {
    OnboardingFlow& flow = *context.flow;
    const auto buttons = flow.footer();
    std::vector<View> dots;
    // The loop number is compared with the step's enum value, so the steps must count up from 0
    // without gaps for the right dot to light.
    for (int raw = 0; raw < OnboardingFlow::stepCount; ++raw) {
        const bool current = raw == static_cast<int>(flow.step);
        // One dot is 18 wide and the others 7, so the row keeps its width as the step changes. The
        // id ties a dot to its place, letting the same dot grow or shrink under the spring below.
        dots.push_back(Capsule()
                           .fill(current ? Paint(Style::accent) : Paint(Style::primary).opacity(0.18))
                           .frame(current ? 18 : 7, 7)
                           .id("onboarding.dot." + std::to_string(raw)));
    }
    std::vector<View> row{
        HStack(Alignment::center, 7, dots).animation(Animation::spring(0.35, 0.8), std::string(rawValue(flow.step)))};
    std::vector<View> group;
    if (buttons.showsBack)
        group.push_back(Button("Back", [&flow] { moving([&flow] { flow.back(); }); })
                            .onHover([hoversBack](bool inside) {
                                // Reported to body(), which needs to know before a click which way
                                // the page will leave. The callback may be empty.
                                if (hoversBack)
                                    hoversBack(inside);
                            })
                            .testId("onboarding.back"));
    // Added even without Back, so the other buttons stay at the trailing end.
    group.push_back(Spacer(0));
    // Escape is bound only while there is a secondary button.
    if (buttons.secondary) {
        View secondary = Button(buttons.secondary->title, [&flow] {
                             moving([&flow] { flow.secondary(); });
                         }).keyboardShortcut({"escape", KeyModifier::none});
        if (!buttons.secondary->tooltip.empty())
            secondary = secondary.help(buttons.secondary->tooltip);
        group.push_back(secondary.testId("onboarding.secondary"));
    }
    group.push_back(primaryButton(buttons.primary, flow));
    row.push_back(HStack(Alignment::center, 10, group).maxWidth());
    return VStack(0, {
                         Divider(),
                         HStack(Alignment::center, 16, row)
                             .padding(EdgeInsets{14, 20, 14, 20})
                             .background(Paint(Style::primary).opacity(0.03)),
                     });
}

View body(const OnboardingContext& context) {
    // A page leaves as it was last drawn, so where it goes is decided before the
    // click: toward the leading edge, or the trailing one while the pointer
    // rests on Back, the one way back.
    return Stateful<bool>("onboarding.leaningBack", false, [&context](State<bool> leaningBack) {
        const OnboardingFlow& flow = *context.flow;
        // Going on, the new page enters from the trailing edge and the old one leaves to the
        // leading edge. Going back with the pointer on Back, forward is false and leaningBack
        // true, so the new page enters from the leading edge and the old one leaves to the
        // trailing edge.
        const Transition slide = Transition::move(flow.forward ? Edge::trailing : Edge::leading,
                                                  *leaningBack ? Edge::trailing : Edge::leading);
        // The id changes with the step, so the next page counts as a new view and the slide plays;
        // with a fixed id it would be updated in place.
        View current = page(context, flow.step)
                           .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top})
                           .id("onboarding.step." + std::string(rawValue(flow.step)))
                           .transition(slide);
        // Clipped so that a page on its way in or out is not drawn outside the page area.
        View window = VStack(0,
                             {
                                 current.clipped().layoutPriority(1),
                                 footer(context, leaningBack.setter()),
                             })
                          .frame(width, height)
                          .background(Paint(Style::windowBackground));
        // Controls take their own drags; what reaches the window itself moves it.
        if (context.startWindowMove)
            window =
                window.onDragGesture([start = context.startWindowMove,
                                      from = std::make_shared<std::optional<Point>>()](const DragGestureValue& drag) {
                    // One hand-over per press: the window system follows the pointer
                    // from there, and may keep the release to itself.
                    if (drag.phase == DragGestureValue::Phase::ended) {
                        // Forgetting the start lets a second press at the very same point move the
                        // window again.
                        from->reset();
                        return;
                    }
                    // A drag from (200, 10) reports its moves with that same start: the first one
                    // stores it and calls start(), the rest stop here. If the release does not
                    // arrive, a press at another point still differs from the stored one and
                    // works.
                    if (*from == std::optional<Point>(drag.sceneStartLocation))
                        return;
                    *from = drag.sceneStartLocation;
                    start();
                });
        // Copies flow out of the context, so the handler does not need the context when it runs.
        return window.onDisappear([flow = context.flow] { flow->closed(); });
    });
}

} // namespace harbex::OnboardingView
