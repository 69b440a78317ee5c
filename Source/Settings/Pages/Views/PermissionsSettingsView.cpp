/*
 * Builds the Permissions page from the sections and rows that a permissions center reports. Each
 * row sets a title beside a coloured status and a button, with an optional note and a purpose text
 * that can be opened under it. Presses go back to the center by the row's id, and the center is
 * told to watch only while the page is on screen.
 */
#include "Settings/Pages/PermissionsCenter.h"
#include "Settings/Pages/Views/SettingsPages.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "UI/State.h"

namespace harbex {

using namespace ui;

namespace {

constexpr double statusColumnWidth = 180;
constexpr double buttonColumnWidth = 132;
// Width of the purpose text itself; the bubble's padding comes on top of it.
constexpr double purposeWidth = 260;

// Not applicable and still checking share the neutral secondary colour, so neither reads as a
// grant or as a refusal.
Paint statusColor(const PermissionRow::Status& status) {
    switch (status.kind) {
    case PermissionRow::Status::Kind::allowed: return Paint(Color::green);
    case PermissionRow::Status::Kind::notAllowed: return Paint(Color::yellow);
    case PermissionRow::Status::Kind::notApplicable:
    case PermissionRow::Status::Kind::checking: break;
    }
    return Paint(Style::secondary);
}

// One section has a fixed anchor that does not follow its title; the others derive theirs from it,
// so a section titled Files would get permissions.Files. Changing a title therefore changes its
// anchor.
std::string anchorOf(const PermissionSection& section) {
    return section.title == "Privacy & Security" ? "permissions.list" : "permissions." + section.title;
}

// A button whose face fills the button column, so every row's buttons line up.
View columnButton(const std::string& title, std::function<void()> action) {
    return Button(Text(title).font(Font::system(12)).lineLimit(1).maxWidth().paddingVertical(3), std::move(action),
                  ButtonStyle::bordered);
}

} // namespace

View PermissionRowView(const PermissionRow& row, PermissionsCenter& center) {
    // Whether the purpose is open is state kept under a key made from the row's id, starting
    // closed. Ids must differ between rows, or two rows would share one key.
    return Stateful<bool>("permission.purpose." + row.id, false, [&row, &center](State<bool> showsPurpose) {
        View info = Button(Symbol("info.circle").font(Font::system(11)).foregroundStyle(Paint(Style::secondary)),
                           [showsPurpose] { showsPurpose.set(!*showsPurpose); })
                        .help(row.purpose)
                        .testId("permission.info." + row.id);
        // The label gives way (on two lines) to the status and button columns, which keep their widths.
        View label = HStack(Alignment::center, 5, {Text(row.title).lineLimit(2), info.fixedSize()});
        // The full text is also given as help, because the fixed column may cut it off.
        const std::string shown = row.status.shown();
        View status =
            HStack(Alignment::center, 5,
                   {Circle().fill(statusColor(row.status)).frame(8, 8),
                    Text(shown).foregroundStyle(Paint(Style::secondary)).lineLimit(1).truncationMode(Truncation::tail)})
                // The full column, its text cut at the end inside it.
                .frameWidth(statusColumnWidth, Alignment::trailing)
                .help(shown)
                .testId("permission.status." + row.id);
        // A clear filler stands in when the row offers no action, so the button column keeps its
        // place and the status texts stay aligned.
        View button = Rectangle().fill(Paint(Color::clear)).frameHeight(20);
        // Enabling wins if a row carries both titles, so a row has at most one button. The actions
        // copy the id, since they run after this function has returned, but refer to the center,
        // which must outlive the view.
        if (row.enableTitle)
            button = columnButton(*row.enableTitle, [&center, id = row.id] { center.enable(id); });
        else if (row.disableTitle)
            button = columnButton(*row.disableTitle, [&center, id = row.id] { center.disable(id); });
        View line = HStack(Alignment::center, 10,
                           {label, Spacer(0), status,
                            button.frame(Frame{.width = buttonColumnWidth, .alignment = Alignment::center})
                                .testId("permission.button." + row.id)});
        // The note wraps the finished line in a column, so it sits under the whole row and the
        // purpose bubble, if open, comes below it.
        if (row.note)
            line = VStack(Alignment::leading, 3,
                          {line, Text(*row.note)
                                     .font(Font::system(11))
                                     .foregroundStyle(Paint(Style::secondary))
                                     .lineLimit(std::nullopt)
                                     .testId("permission.note." + row.id)});
        if (!*showsPurpose)
            return line;
        // The purpose, told in a bubble under the row until the button is pressed again.
        View bubble =
            Text(row.purpose)
                .font(Font::system(12))
                .lineLimit(std::nullopt)
                .frame(Frame{.width = purposeWidth, .alignment = Alignment::leading})
                .padding(12)
                .background(RoundedRectangle(8, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.06)));
        return VStack(Alignment::leading, 6, {line, bubble.testId("permission.purpose." + row.id)});
    });
}

// Watching starts when the page appears and stops when it disappears. Both callbacks hold the
// center by reference, so it has to outlive the page.
View PermissionsSettingsView(PermissionsCenter& center) {
    std::vector<View> sections;
    for (const PermissionSection& section : center.sections()) {
        std::vector<View> rows;
        for (const PermissionRow& row : section.rows)
            rows.push_back(PermissionRowView(row, center));
        View header = SettingsRows::anchor(
            anchorOf(section), Text(section.title).font(Font::system(13, Weight::semibold)).padding(Edge::leading, 4));
        // The section gets an empty title because the anchored header above it already shows the
        // name.
        std::vector<View> parts{header, SettingsRows::section("", rows, section.footer)};
        sections.push_back(VStack(Alignment::leading, 6, parts).id("permissions.section." + section.title));
    }
    return VStack(Alignment::leading, 20, sections)
        .onAppear([&center] { center.startWatching(); })
        .onDisappear([&center] { center.stopWatching(); });
}

} // namespace harbex
