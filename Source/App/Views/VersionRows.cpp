/*
 * Builds the rows of the up-to-date panel and the spoiler that can hide a version in them. Each
 * row picks plain text or a spoiler for its version and adds a link button when it has an address.
 * The spoiler keeps its hover and click state and lays the drawn specks over the text while that
 * text is hidden.
 */
#include "App/Views/VersionRows.h"

#include "App/Core/SpoilerSpecks.h"
#include "Foundation/Date.h"
#include "Platform/Workspace.h"
#include "UI/Qt/Canvas.h"
#include "UI/State.h"

#include <QPainter>

namespace harbex {

using namespace ui;

namespace {

struct SpoilerState {
    bool hovering = false;
    bool clicked = false;
    bool operator==(const SpoilerState&) const = default;
};

constexpr double revealDuration = 0.25; // seconds

void openInWorkspace(const std::string& link) { Workspace::shared().open(link); }

View row(const UpToDatePanel::Row& row, const std::function<void(const std::string&)>& openLink) {
    View version = row.spoiled ? Spoiler(row.version) : Text(row.version).lineLimit(1);
    std::vector<View> line{
        HStack(Alignment::firstTextBaseline, 0, {version, Text(row.rest).lineLimit(1)}),
    };
    if (row.link) {
        // Copied into the button's action, which runs long after the row it came from may be gone.
        const std::string link = *row.link;
        line.push_back(Button(Text("↗").foregroundStyle(Style::accent), [openLink, link] { openLink(link); })
                           .help("Read its full changelog: " + link)
                           .cursor(Cursor::pointingHand)
                           .testId("versionRows.link"));
    }
    return VStack(Alignment::leading, 1,
                  {
                      Text(row.label).font(Font::system(11)).foregroundStyle(Style::secondary),
                      HStack(Alignment::firstTextBaseline, 4, std::move(line)).font(Font::system(13, Weight::medium)),
                  });
}

} // namespace

View VersionRows(const std::vector<UpToDatePanel::Row>& rows, std::function<void(const std::string&)> openLink) {
    if (!openLink)
        openLink = openInWorkspace;
    std::vector<View> entries;
    for (const auto& entry : rows)
        entries.push_back(row(entry, openLink));
    return VStack(Alignment::leading, 8, std::move(entries)).padding(Edge::leading, 2).maxWidth(Alignment::leading);
}

View Spoiler(const std::string& text) {
    // The text is part of the state's key, so a different version text does not pick up this one's
    // revealed state.
    return Stateful("spoiler." + text, SpoilerState{}, [&](State<SpoilerState> state) {
        // Either flag is enough: a second click clears clicked, but the text stays visible until
        // the pointer leaves as well.
        const bool revealed = state->hovering || state->clicked;
        const bool reduceMotion = currentFrame().reduceMotion;
        // Hidden text is still built, at opacity 0 and blur 4, while the ink has the opposite
        // opacity, so a change cross-fades the two over 0.25 s.
        return Text(text)
            .lineLimit(1)
            .opacity(revealed ? 1 : 0)
            .blur(revealed ? 0 : 4)
            .overlay(SpoilerInk(!reduceMotion).opacity(revealed ? 0 : 1).allowsHitTesting(false))
            .background(Color::clear)
            .onHover([state](bool hovering) {
                // Changes one field of a copy, so that the click survives the pointer leaving.
                SpoilerState next = *state;
                next.hovering = hovering;
                state.set(next);
            })
            .onTap([state] {
                SpoilerState next = *state;
                next.clicked = !next.clicked;
                state.set(next);
            })
            .help(revealed ? "" : "Hover to show")
            .animation(Animation::easeOut(revealDuration), revealed ? "revealed" : "hidden")
            .testId("spoiler");
    });
}

View SpoilerInk(bool animated) {
    return TimelineView(!animated, [animated](double now) {
        // Held at 0 when not animated, so each redraw at the same size asks for the same specks.
        const double time = animated ? now - Date::referenceDateOffset : 0;
        const Color ink = Paint(Style::primary).resolved(ColorScheme::light);
        return Canvas([time, ink](QPainter& painter, Size size) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            for (const auto& speck : SpoilerSpecks::specks(size.width, size.height, time)) {
                // The speck's opacity scales the ink's own alpha: alpha 0.8 with opacity 0.5 draws
                // at 0.4.
                painter.setBrush(QColor::fromRgbF(float(ink.redComponent), float(ink.greenComponent),
                                                  float(ink.blueComponent), float(ink.alpha * speck.opacity)));
                painter.drawEllipse(QPointF(speck.x, speck.y), speck.radius, speck.radius);
            }
        });
    });
}

} // namespace harbex
