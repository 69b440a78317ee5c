/*
 * Lays out What's New: a header with icon and title, a scrolling list of releases, and a dismiss
 * button below. The body asks WhatsNewRules for titles, tags and notes, then builds one block per
 * release from the helpers here. An update whose first release counts as nice also gets a confetti
 * burst over everything, drawn from pieces the caller supplies.
 */
#include "App/Views/WhatsNewView.h"

#include "App/Core/InlineMarkdown.h"
#include "App/Core/WhatsNewRules.h"
#include "Foundation/Calendar.h"
#include "Foundation/DatePatterns.h"
#include "Platform/MainBundle.h"
#include "Platform/Workspace.h"
#include "UI/Qt/Canvas.h"
#include "UI/State.h"

#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace harbex {

using namespace ui;

namespace {

QColor qcolor(const Color& color, double opacity = 1) {
    return QColor::fromRgbF(float(color.redComponent), float(color.greenComponent), float(color.blueComponent),
                            float(color.alpha * opacity));
}

// The user's locale for ICU ("de_DE" from "de_DE.UTF-8"), English without one.
std::string userLocale() {
    // The first variable that is set and not empty decides, from the most general override down to
    // the default, as POSIX orders them.
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (!value || !*value)
            continue;
        std::string locale = value;
        // Cuts the encoding or modifier: "sr_RS@latin" becomes "sr_RS". With neither mark,
        // find_first_of returns npos and the whole name is kept.
        locale = locale.substr(0, locale.find_first_of(".@"));
        // Ends the search instead of trying the next variable, so LC_ALL=C gives "en_US" even when
        // LANG is "de_DE.UTF-8". "C.UTF-8" lands here too, as its suffix is already cut.
        if (locale == "C" || locale == "POSIX")
            break;
        return locale;
    }
    return "en_US";
}

View niceImage() {
    const auto picture = MainBundle::resourcePath("Nice69", "svg");
    // A missing picture leaves the build row without it and is not an error.
    if (!picture)
        return EmptyView();
    // Its bottom sits 4 points below the text's baseline.
    return Image(*picture)
        .resizable()
        .aspectRatio(1, ContentMode::fit)
        .frameHeight(30)
        .offset(0, 4)
        .testId("whatsNew.nice");
}

View appIcon() {
    // Both branches are framed at 72 by 72, so the header keeps its layout when the bundle path is
    // unknown and the symbol stands in.
    if (auto bundle = MainBundle::path())
        return AppIcon(*bundle).resizable().frame(72, 72);
    return Symbol("app.badge").symbolSize(56).frame(72, 72);
}

View boundaryNote(const std::string& note) {
    return HStack(Alignment::firstTextBaseline, 4, {Symbol("arrow.down"), Text(note)})
        .font(Font::caption())
        .foregroundStyle(Style::secondary)
        .padding(Edge::top, 4)
        .testId("whatsNew.boundary");
}

View releaseHeader(const ReleaseNotes::Release& release, bool isUpdate,
                   const std::optional<ReleaseNotes::Release>& latest) {
    std::vector<View> rows;
    rows.push_back(HStack(
        Alignment::firstTextBaseline, 8,
        {
            Text(release.name()).font(Font::headline()),
            release.date ? Text(releaseDateText(*release.date)).font(Font::caption()).foregroundStyle(Style::secondary)
                         : EmptyView(),
        }));
    // The original build and the nice picture share this row, so a release without a build number
    // shows neither.
    if (release.build) {
        std::vector<View> build{Text("Build " + std::to_string(*release.build))
                                    .font(Font::caption().monospacedDigits())
                                    .foregroundStyle(Style::secondary)};
        // Shown only when the two differ: build 120 first numbered 118 gets both texts, while 120
        // and 120 gets one.
        if (release.originalBuild && release.originalBuild != release.build)
            build.push_back(Text("Originally Build " + std::to_string(*release.originalBuild))
                                .font(Font::caption2().monospacedDigits())
                                .foregroundStyle(Style::tertiary));
        if (WhatsNewRules::isNice(release))
            build.push_back(niceImage());
        rows.push_back(HStack(Alignment::firstTextBaseline, 5, std::move(build)));
    }
    std::vector<View> tags;
    for (const std::string& text : WhatsNewRules::tags(release, isUpdate, latest))
        tags.push_back(WhatsNewView::tag(text));
    // An empty row would still be a child of the stack and could add its spacing, so it is left
    // out.
    if (!tags.empty())
        rows.push_back(HStack(Alignment::center, 6, std::move(tags)));
    return VStack(Alignment::leading, 3, std::move(rows));
}

View releaseBody(const ReleaseNotes::Release& release, const std::function<void(const std::string&)>& openLink) {
    std::vector<View> lines{
        Text("Highlights").font(Font::subheadline().weighted(Weight::semibold)).foregroundStyle(Style::secondary)};
    for (const std::string& item : release.summary()) {
        // The bullet is a 4-point circle raised 2 points from the baseline. The item's Markdown is
        // reduced to plain text, which may wrap over several lines.
        lines.push_back(HStack(Alignment::firstTextBaseline, 8,
                               {
                                   Circle().fill(Style::secondary).frame(4, 4).offset(0, -2),
                                   Text(inlineMarkdownAsPlainText(item)).fixedSize(false, true),
                               }));
    }
    // Without an address for this build the block simply ends after its highlights.
    if (auto link = ReleaseNotes::Release::changelogURL(release.build)) {
        // The action owns its copy of the address, since the button is pressed after this function
        // has returned.
        const std::string address = *link;
        lines.push_back(Button(Text("Read Full Changelog ↗")
                                   .font(Font::callout().weighted(Weight::medium))
                                   .foregroundStyle(Style::accent),
                               [openLink, address] { openLink(address); })
                            .help(address)
                            .cursor(Cursor::pointingHand)
                            .padding(Edge::top, 2)
                            .testId("whatsNew.changelog." + release.id()));
    }
    return VStack(Alignment::leading, 6, std::move(lines));
}

} // namespace

std::string releaseDateText(Date date) {
    // Day, full month name and year, in the order and words of the user's locale.
    const std::string locale = userLocale();
    // The pattern comes from the locale, so the same date can read "5 March 2024" or "March 5,
    // 2024"; the locale is passed again for the month's name.
    const std::string text = Calendar::current().format(date, localizedDatePattern("yMMMMd", locale), locale);
    // An empty result falls back to a fixed day, month, year pattern, so the header does not show
    // a blank date.
    return text.empty() ? Calendar::current().format(date, "d MMMM y") : text;
}

View WhatsNewView::tag(const std::string& text) {
    return Text(text)
        .font(Font::caption2().weighted(Weight::medium))
        .foregroundStyle(Style::secondary)
        .padding(EdgeInsets{1, 6, 1, 6})
        .background(Capsule().fill(Paint(Style::primary).opacity(0.07)))
        .testId("whatsNew.tag");
}

View WhatsNewView::body() const {
    const auto latest = WhatsNewRules::latest(releases, isUpdate);
    const bool headers = WhatsNewRules::showsReleaseHeader(isUpdate, releases.size());
    // An opener set by the caller takes over all the changelog links; otherwise they go to the
    // workspace. It is copied into each button's action.
    const auto open = openLink ? openLink : [](const std::string& link) { Workspace::shared().open(link); };

    std::vector<View> blocks;
    for (std::size_t i = 0; i < releases.size(); ++i) {
        const auto& release = releases[i];
        std::vector<View> block;
        // Only the full changelog has these notes. Each is worked out from a release and the one
        // listed just above it, so the first release is skipped, which also keeps i - 1 in range.
        if (!isUpdate && i > 0)
            if (auto note = WhatsNewRules::boundary(release, &releases[i - 1]))
                block.push_back(boundaryNote(*note));
        // Without headers the release shows only its highlights and link; the rules decide that
        // from the mode and the number of releases.
        block.push_back(VStack(Alignment::leading, 10,
                               {
                                   headers ? releaseHeader(release, isUpdate, latest) : EmptyView(),
                                   releaseBody(release, open),
                               }));
        blocks.push_back(VStack(Alignment::leading, 8, std::move(block)).maxWidth(Alignment::leading).id(release.id()));
    }

    std::vector<View> header{
        appIcon(),
        Text(WhatsNewRules::heading(releases, isUpdate)).font(Font::system(20, Weight::bold)).testId("whatsNew.title"),
    };
    if (isUpdate)
        header.push_back(Text("Harbex was updated. Here's what changed.").foregroundStyle(Style::secondary));

    // A copy, so that the button's action does not hold on to this view object.
    const auto dismissAction = dismiss;
    View content =
        VStack(Alignment::center, 0,
               {
                   VStack(Alignment::center, 8, std::move(header)).padding(EdgeInsets{28, 0, 16, 0}),
                   // The list takes all the height between the header and the buttons.
                   ScrollView(Axis::vertical, VStack(Alignment::leading, 22, std::move(blocks))
                                                  .padding(EdgeInsets{0, 28, 8, 28})
                                                  .maxWidth(Alignment::leading))
                       .frame(Frame{.maxWidth = infinity, .maxHeight = infinity, .alignment = Alignment::top}),
                   HStack({
                              Spacer(),
                              Button(
                                  isUpdate ? "Continue" : "Done",
                                  [dismissAction] {
                                      // Calling an empty std::function throws, so a view without a
                                      // dismiss action ignores the press.
                                      if (dismissAction)
                                          dismissAction();
                                  },
                                  ButtonStyle::borderedProminent)
                                  .keyboardShortcut({"return", KeyModifier::none})
                                  .testId("whatsNew.dismiss"),
                          })
                       .padding(20),
               });
    // The empty check has to come before front(), which is undefined on an empty vector. The
    // overlay takes no clicks, so the list and the button under the confetti keep working.
    if (isUpdate && !releases.empty() && WhatsNewRules::isNice(releases.front()) && confetti)
        content = content.overlay(ConfettiBurst(confetti).allowsHitTesting(false));
    return content.frame(size.width, size.height).background(Style::windowBackground);
}

// Draws the burst as a function of the time since it first appeared: Confetti::frame computes the
// pieces for that moment, and nothing is stored between frames but the start time.
View ConfettiBurst(std::shared_ptr<const std::vector<Confetti::Piece>> pieces, double duration) {
    // Leaves before the start time is recorded, so under reduced motion no burst begins.
    if (currentFrame().reduceMotion || !pieces)
        return EmptyView();
    // The moment it first appears, kept across redraws.
    const State<double> start = State<double>::at("confettiBurst.start", currentFrame().date);
    const double began = *start;
    // The first argument pauses the timeline, so redrawing stops once the burst is finished.
    return TimelineView(Confetti::isFinished(currentFrame().date - began, duration),
                        [pieces, began, duration](double now) {
                            // Both times are on the frame clock: a burst begun at 100.0 and drawn
                            // at 101.5 is 1.5 s old.
                            const double elapsed = now - began;
                            return Canvas([pieces, elapsed, duration](QPainter& painter, Size size) {
                                painter.setRenderHint(QPainter::Antialiasing);
                                painter.setPen(Qt::NoPen);
                                for (const auto& piece : Confetti::frame(*pieces, elapsed, size, duration)) {
                                    // Saved and restored around each piece, because translations
                                    // and rotations would otherwise add up from one piece to the
                                    // next.
                                    painter.save();
                                    painter.setOpacity(piece.opacity);
                                    // Moving comes before turning, so that each piece spins about
                                    // its own centre and not about the canvas corner.
                                    painter.translate(piece.origin.x, piece.origin.y);
                                    // QPainter takes degrees and the piece holds radians: pi / 2
                                    // becomes 90.
                                    painter.rotate(piece.rotation * 180 / std::numbers::pi);
                                    // Centred on the moved origin and half as high as wide: size 8
                                    // covers x from -4 to 4 and y from -2 to 2.
                                    painter.fillRect(
                                        QRectF(-piece.size / 2, -piece.size / 4, piece.size, piece.size / 2),
                                        qcolor(piece.color));
                                    painter.restore();
                                }
                            });
                        })
        .testId("confettiBurst");
}

} // namespace harbex
