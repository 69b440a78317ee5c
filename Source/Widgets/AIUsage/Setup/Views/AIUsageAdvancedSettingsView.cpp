/*
 * Builds the advanced AI-usage settings page: diagnostics, integrations, prices, data and a
 * fold-out explanation of what the numbers cover. body() stacks these parts and puts the price
 * editor just above the prices while a draft is open, with the rest dimmed and disabled. Each part
 * reads the model as it is built, and its buttons pass their actions back to that model, so the
 * state lives there and not in the view. The button closures hold a plain pointer to the model,
 * which therefore has to outlive the views built here.
 */
#include "Widgets/AIUsage/Setup/Views/AIUsageAdvancedSettingsView.h"

#include "Foundation/Calendar.h"
#include "UI/DatePicker.h"
#include "Widgets/AIUsage/Setup/AIUsageAdvancedModel.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupWindow.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"
#include "Widgets/AIUsage/Store/ClaudeUsageText.h"

#include <algorithm>

namespace harbex {

using namespace ui;

namespace {

// The border is an overlay and so lies over the content; turning off its hit testing lets clicks
// reach the buttons underneath.
View AdvancedContainer(View content) {
    return content.maxWidth(Alignment::leading)
        .background(RoundedRectangle(8, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.04)))
        .overlay(RoundedRectangle(8, CornerStyle::continuous)
                     .strokeBorder(Paint(Style::primary).opacity(0.07), 0.5)
                     .allowsHitTesting(false));
}

// The note goes below the box, not inside it, and takes no space when absent. It may wrap: it is
// fixed in height but not in width, so it grows downwards instead of being cut off.
View AdvancedGroup(const std::string& title, std::optional<std::string> note, std::vector<View> content) {
    std::vector<View> parts{Text(title).font(Font::system(12, Weight::semibold)).foregroundStyle(Style::secondary),
                            AdvancedContainer(VStack(Alignment::leading, 0, std::move(content)))};
    if (note)
        parts.push_back(Text(*note).font(Font::caption()).foregroundStyle(Style::secondary).fixedSize(false, true));
    return VStack(Alignment::leading, 6, std::move(parts));
}

// The padding is applied outside the frame, so a row is at least 24 + 8 + 8 = 40 high. The
// unlimited width makes rows fill the box, which lets a Spacer inside one push its neighbours to
// the edge.
View AdvancedRow(Alignment alignment, std::vector<View> content) {
    return HStack(alignment, 8, std::move(content))
        .frame(Frame{.maxWidth = infinity, .minHeight = 24, .alignment = Alignment::leading})
        .paddingHorizontal(12)
        .paddingVertical(8);
}

// The inset equals the horizontal padding of AdvancedRow, so the line starts where the row's text
// does; change both together.
View AdvancedDivider() { return Divider().padding(Edge::leading, 12); }

// A long path is shortened in the middle, which keeps its start and its file name visible; the
// tooltip has it in full.
View pathRow(const std::string& title, const std::string& path) {
    return AdvancedRow(Alignment::center, {Text(title), Spacer(12),
                                           Text(path)
                                               .font(Font::caption())
                                               .foregroundStyle(Style::secondary)
                                               .lineLimit(1)
                                               .truncationMode(Truncation::middle)
                                               .help(path)});
}

// Uses the same paddings as AdvancedRow so that its edges line up with the dividers, but stacks
// its texts and lets the explanation wrap.
View limitation(const std::string& title, const std::string& text) {
    return VStack(Alignment::leading, 2,
                  {Text(title).font(Font::callout().weighted(Weight::medium)).lineLimit(1),
                   Text(text).font(Font::caption()).foregroundStyle(Style::secondary).fixedSize(false, true)})
        .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading})
        .paddingHorizontal(12)
        .paddingVertical(8);
}

// Month numbers start at 1 and the array at 0, so month 3 reads index 2, "Mar". The clamp keeps
// the index inside the array for any value: 0 would give "Jan" and 13 "Dec". The names are English
// whatever the system's language.
std::string shortDate(Date date) {
    const auto parts = Calendar::current().components(date);
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return std::string(months[std::clamp(parts.month, 1, 12) - 1]) + " " + std::to_string(parts.day) + ", " +
           std::to_string(parts.year);
}

} // namespace

// Allows 17 for each line plus 16, which matches the 8 of padding above and below the result
// texts. Three lines give 67 and seven give 135; eight would give 152, so from there the height
// stays at 140 and the list scrolls.
double AIUsageDiagnosticsHeight(std::size_t lines) { return std::min(17.0 * static_cast<double>(lines) + 16, 140.0); }

// The closures take copies of the callbacks, the log path and the model pointer instead of `this`,
// so a button still works if this view object is gone by the time it is pressed.
View AIUsageAdvancedSettingsView::diagnostics() const {
    AIUsageAdvancedModel* owner = model;
    // Read once and applied to both button rows, so no second action can be started from here
    // while one runs. The results below are not disabled.
    const bool working = model->store().isWorking();
    auto open = openSetup;
    AIUsageStore* store = &model->store();
    auto copyText = copy;
    auto openLog = openFile;
    const std::string log = model->logPath();
    std::vector<View> content{
        AdvancedRow(Alignment::center, {Button("Set Up…",
                                               [open, store] {
                                                   // A host can supply its own way to open the setup;
                                                   // without one the setup window is opened for this
                                                   // store.
                                                   if (open)
                                                       open();
                                                   else
                                                       AIUsageSetupWindow::show(*store);
                                               })
                                            .testId("advanced.setup"),
                                        Button("Repair", [owner] { owner->repair(); }).testId("advanced.repair"),
                                        Button("Test", [owner] { owner->test(); }).testId("advanced.test"), Spacer(8)})
            .disabled(working),
        AdvancedDivider(),
        AdvancedRow(Alignment::center,
                    {Button("Copy Diagnostics", [owner, copyText] { owner->copyDiagnostics(copyText); })
                         .testId("advanced.copy"),
                     Button("Open Log",
                            [openLog, log] {
                                // The callback is optional, and without it the button does
                                // nothing.
                                if (openLog)
                                    openLog(log);
                            })
                         .testId("advanced.log"),
                     Spacer(8)})
            .disabled(working)};
    const auto& lines = model->results();
    // The results box is added only when there are lines, so the group does not end in an empty
    // area. It follows the second button row without a divider.
    if (!lines.empty()) {
        std::vector<View> texts;
        for (const auto& line : lines)
            texts.push_back(Text(line)
                                .font(Font::monospaced(10))
                                .foregroundStyle(Style::secondary)
                                .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading}));
        content.push_back(
            ScrollView(Axis::vertical,
                       VStack(Alignment::leading, 3, std::move(texts)).paddingHorizontal(12).paddingVertical(8))
                .frameHeight(AIUsageDiagnosticsHeight(lines.size()))
                .testId("advanced.results"));
    }
    return AdvancedGroup("Diagnostics", "Set Up shows each AI tool and whether it's working.", std::move(content));
}

// One flag, read when the view is built, picks both the button's label and its action. The closure
// keeps that copy, so a press does what the label said even if the model has changed since.
View AIUsageAdvancedSettingsView::integrations() const {
    AIUsageAdvancedModel* owner = model;
    const bool installs = model->installsStatusLine();
    std::vector<View> texts{
        Text("Claude Code Status Line").lineLimit(1),
        Text("Records Claude's limits and resets from Claude Code in Terminal. Your own status line "
             "keeps working; settings.json is backed up first, and removing it puts everything back.")
            .font(Font::caption())
            .foregroundStyle(Style::secondary)
            .fixedSize(false, true)};
    // The model's message appears under the description only while there is one.
    if (const auto& message = model->message())
        texts.push_back(Text(*message)
                            .font(Font::caption())
                            .foregroundStyle(Style::secondary)
                            .fixedSize(false, true)
                            .testId("advanced.message"));
    // The text column has layout priority and may wrap, while the button is held at its natural
    // size on one line, so a narrow page squeezes the text and never cuts "Install" or "Remove".
    // Top alignment keeps the button beside the title, however tall the text becomes.
    return AdvancedGroup(
        "Integrations", std::nullopt,
        {AdvancedRow(Alignment::top, {VStack(Alignment::leading, 2, std::move(texts)).layoutPriority(1), Spacer(12),
                                      Button(installs ? "Install" : "Remove",
                                             [owner, installs] {
                                                 if (installs)
                                                     owner->install();
                                                 else
                                                     owner->uninstall();
                                             })
                                          .lineLimit(1)
                                          .fixedSize()
                                          .testId("advanced.integration")})});
}

// Lists the prices in the order the model gives them, each with its start date, its input and
// output rates and an Edit button. The cache rates are left to the editor.
View AIUsageAdvancedSettingsView::pricesGroup() const {
    AIUsageAdvancedModel* owner = model;
    const auto& prices = model->prices();
    std::vector<View> rows;
    for (const auto& price : prices) {
        // Placed before each row but the first, so three prices get two dividers and none hangs at
        // the end.
        if (!rows.empty())
            rows.push_back(AdvancedDivider());
        // The Edit closure captures a copy of the price, because the loop variable refers into the
        // model's list, which may have changed by the time the button is pressed.
        rows.push_back(AdvancedRow(
            Alignment::center,
            {VStack(Alignment::leading, 1,
                    {Text(price.model).font(Font::monospaced(12)).lineLimit(1).truncationMode(Truncation::middle),
                     Text("From " + shortDate(price.effectiveFrom))
                         .font(Font::caption2())
                         .foregroundStyle(Style::secondary)}),
             Spacer(8),
             Text(AIUsageAdvancedModel::rate(price.input) + " in \u00b7 " + AIUsageAdvancedModel::rate(price.output) +
                  " out")
                 .font(Font::caption().monospacedDigits())
                 .foregroundStyle(Style::secondary),
             Button("Edit", [owner, price] { owner->edit(price); })
                 .font(Font::caption())
                 .testId("price.edit." + price.id())}));
    }
    std::vector<View> content;
    View list = VStack(Alignment::leading, 0, std::move(rows));
    // Up to six prices show at their natural height; from seven the list scrolls within a fixed
    // height. The add button and the problem text are appended outside the scroll view, so they
    // stay in sight.
    if (prices.size() >= 7)
        content.push_back(ScrollView(Axis::vertical, list).frameHeight(priceScrollHeight).testId("prices.scroll"));
    else
        content.push_back(list.testId("prices.list"));
    content.push_back(AdvancedDivider());
    content.push_back(AdvancedRow(
        Alignment::center, {Button("Add Price…", [owner] { owner->addPrice(); }).testId("prices.add"), Spacer(8)}));
    if (const auto& problem = model->pricesProblem())
        content.push_back(Text(*problem)
                              .font(Font::caption())
                              .foregroundStyle(Color::red)
                              .fixedSize(false, true)
                              .paddingHorizontal(12)
                              .padding(Edge::bottom, 10)
                              .testId("prices.problem"));
    return AdvancedGroup(
        "Prices",
        "USD per million tokens. Each request is priced at the rate in effect on its date; for a price "
        "change, add a price from that date.",
        std::move(content));
}

// Gathers the storage paths, the stored-response count and the command-line link. The paths are
// copied into locals because the closures may run after this method has returned.
View AIUsageAdvancedSettingsView::data() const {
    AIUsageAdvancedModel* owner = model;
    // `bundledHelper` is checked before it is called, since it may be unset. The install button is
    // enabled only when the call also yields a value, as there would be nothing to link to
    // otherwise.
    const bool canLink = model->bundledHelper && model->bundledHelper().has_value();
    auto reveal = revealInFiles;
    const std::string database = model->databasePath();
    std::vector<View> content{
        pathRow("History", database),
        AdvancedDivider(),
        pathRow("Log", model->logPath()),
        AdvancedDivider(),
        AdvancedRow(Alignment::center, {Text("Stored responses"), Spacer(8),
                                        Text(std::to_string(model->storedResponses()))
                                            .font(Font::body().monospacedDigits())
                                            .foregroundStyle(Style::secondary)
                                            .testId("advanced.stored")}),
        AdvancedDivider(),
        AdvancedRow(
            Alignment::center,
            {Button("Open Data Folder",
                    [reveal, database] {
                        // The callback receives the path of the database, not that of its folder,
                        // so the host has to work out the folder to open. Without a callback
                        // nothing happens.
                        if (reveal)
                            reveal(database);
                    }),
             Button("Install Command-Line Tool", [owner] { owner->installCommandLineTool(); })
                 .disabled(!canLink)
                 .help("Links `harbex` into ~/.local/bin, for `harbex ai status`, `test` and `repair` in Terminal")
                 .testId("advanced.link"),
             Spacer(8)})};
    // Kept apart from message(), which the Integrations group shows, so the outcome of linking the
    // tool appears next to its own button.
    if (const auto& message = model->toolMessage())
        content.push_back(Text(*message)
                              .font(Font::caption())
                              .foregroundStyle(Style::secondary)
                              .fixedSize(false, true)
                              .paddingHorizontal(12)
                              .padding(Edge::bottom, 10)
                              .testId("advanced.toolMessage"));
    return AdvancedGroup("Data", "Kept on this computer only, and never deleted automatically.", std::move(content));
}

// Does not use AdvancedGroup, because the heading is itself the button that folds the text in and
// out. The fold state is kept in the model, so it survives a rebuild of the view.
View AIUsageAdvancedSettingsView::coverage() const {
    AIUsageAdvancedModel* owner = model;
    const bool expanded = model->coverageExpanded();
    // The closure stores the opposite of what was shown when it was built, so the chevron and the
    // effect of a press agree.
    std::vector<View> parts{
        Button(HStack(Alignment::center, 4,
                      {Symbol(expanded ? "chevron.down" : "chevron.right").font(Font::system(9, Weight::semibold)),
                       Text("What the Numbers Cover").font(Font::system(12, Weight::semibold))})
                   .foregroundStyle(Style::secondary),
               [owner, expanded] { owner->coverageExpanded = !expanded; })
            .testId("advanced.coverage")};
    if (expanded) {
        // The last entry speaks of "the prices above", so this part has to stay below the prices
        // in body().
        parts.push_back(AdvancedContainer(VStack(
            Alignment::leading, 0,
            {limitation("Account-wide percentages",
                        "The 5-hour and weekly limits include all your Claude use. They come from Claude Desktop and "
                        "from Claude Code's status line, and refresh only while one of them is in use, so the history "
                        "can have gaps."),
             AdvancedDivider(),
             limitation("Tokens: Claude Code only", "Counted from Claude Code's transcripts on this computer (Claude "
                                                    "Desktop's Code tab included); chats elsewhere can't be counted."),
             AdvancedDivider(),
             limitation("ChatGPT",
                        "ChatGPT doesn't keep its usage on this computer; Codex does, and Harbex shows its limits."),
             AdvancedDivider(),
             limitation("Costs are estimates", "API-equivalent, at the prices above, not what your plan charges.")})));
    }
    return VStack(Alignment::leading, 6, std::move(parts));
}

namespace {

// Labels share a fixed width of 140 and end at its right edge, so the fields of all rows start in
// one column.
View labelledField(const std::string& label, View field) {
    return HStack(Alignment::center, 8,
                  {Text(label).frame(Frame{.width = 140, .alignment = Alignment::trailing}), std::move(field)});
}

// Delete for a price that is stored already, then Cancel and Save.
View editorButtons(AIUsageAdvancedModel* owner, const AIUsageAdvancedModel::Editing& editing) {
    std::vector<View> buttons;
    // A new price is not stored yet, so there is nothing to delete and the button is left out.
    if (!editing.isNew)
        buttons.push_back(
            Button(
                Text("Delete").foregroundStyle(Color::red), [owner] { owner->deleteEditing(); }, ButtonStyle::bordered)
                .testId("editor.delete"));
    // Pushes Cancel and Save to the right, leaving Delete alone on the left. It is added for a new
    // price too, so those two do not move.
    buttons.push_back(Spacer());
    buttons.push_back(
        Button("Cancel", [owner] { owner->cancelEditing(); }).keyboardShortcut({"escape"}).testId("editor.cancel"));
    // Disabled while the draft cannot be saved or the model is busy with it, which keeps a
    // half-filled price from being stored and a save from being started twice.
    buttons.push_back(Button(
                          "Save", [owner] { owner->saveEditing(); }, ButtonStyle::borderedProminent)
                          .keyboardShortcut({"return"})
                          .disabled(!AIUsageAdvancedModel::canSave(editing.draft) || editing.busy)
                          .testId("editor.save"));
    return HStack(Alignment::center, 8, std::move(buttons)).padding(Edge::top, 6);
}

} // namespace

// Yields an empty view when no edit is open. The text and date fields send back a whole changed
// draft, whereas the five rates go back one at a time as text.
View AIUsageAdvancedSettingsView::priceEditor() const {
    const auto& open = model->editing();
    if (!open)
        return EmptyView();
    AIUsageAdvancedModel* owner = model;
    const auto& editing = *open;
    // Copied by value so that the closures do not refer into the model's editing state, which goes
    // away when the editor closes. Each one changes a single field of this copy and sends the
    // whole draft, so the form must be rebuilt after an update; otherwise a new date would bring
    // back the old model ID.
    const ClaudePrice draft = editing.draft;
    static const char* labels[] = {"Input", "Output", "Cache write (5 min)", "Cache write (1 hour)", "Cache read"};
    std::vector<View> form{
        labelledField("Model ID starts with", TextField("claude-", draft.model,
                                                        [owner, draft](const std::string& text) {
                                                            ClaudePrice changed = draft;
                                                            changed.model = text;
                                                            owner->updateDraft(changed);
                                                        })
                                                  .testId("editor.model")),
        labelledField("In effect from", DatePicker("aiUsage.priceEditor.date", draft.effectiveFrom,
                                                   [owner, draft](Date date) {
                                                       ClaudePrice changed = draft;
                                                       changed.effectiveFrom = date;
                                                       owner->updateDraft(changed);
                                                   })
                                            .testId("editor.date")),
    };
    // The index ties three things together: the label, the entry in `fields` and the argument to
    // updateField. Index 2, for instance, is "Cache write (5 min)" in all of them, so the labels
    // may be reordered only along with the model's fields.
    for (int index = 0; index < 5; ++index) {
        form.push_back(labelledField(
            labels[index],
            TextField("0", editing.fields[static_cast<std::size_t>(index)], [owner, index](const std::string& text) {
                owner->updateField(index, text);
            }).testId(std::string("editor.rate.") + labels[index])));
    }
    // Shown between the fields and the buttons, close to the Save it concerns.
    if (editing.error)
        form.push_back(Text(*editing.error)
                           .font(Font::caption())
                           .foregroundStyle(Color::red)
                           .fixedSize(false, true)
                           .testId("editor.error"));
    form.push_back(editorButtons(owner, editing));
    // Its own background and shadow set the sheet off from the page, since it is laid out in the
    // same column and does not float above it.
    return VStack(Alignment::leading, 10, std::move(form))
        .font(Font::body())
        .padding(20)
        .frameWidth(editorWidth)
        .background(RoundedRectangle(10, CornerStyle::continuous).fill(Style::windowBackground))
        .shadow(Shadow{Color::black.opacity(0.25), 16})
        .maxWidth()
        .testId("editor.sheet");
}

View AIUsageAdvancedSettingsView::body() const {
    // The editor opens where its prices are, in sight of the row or button that
    // opened it (the page is often scrolled to them); the rest of the page waits
    // behind it, dimmed.
    const bool editing = model->editing().has_value();
    // Returns the part unchanged when no editor is open. Disabling matters as much as dimming:
    // otherwise another Edit or Add Price could be pressed while a draft is open.
    const auto waiting = [editing](View part) { return editing ? part.opacity(0.35).disabled(true) : part; };
    std::vector<View> parts{waiting(diagnostics()), waiting(integrations())};
    if (editing)
        parts.push_back(priceEditor());
    // The elements of a braced list are const, so each part is taken by value; that copy can then
    // be moved into the wrapper.
    for (View part : {pricesGroup(), data(), coverage()})
        parts.push_back(waiting(std::move(part)));
    // Tells the model each time the page appears. The closure captures the model pointer by
    // itself, so it does not depend on this view object.
    return VStack(Alignment::leading, 18, std::move(parts)).font(Font::body()).onAppear([owner = model] {
        owner->appeared();
    });
}

} // namespace harbex
