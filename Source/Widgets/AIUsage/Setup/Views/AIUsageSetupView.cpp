/*
 * Lays out the AI-usage setup page: cards for account access, the background helper, Claude and
 * ChatGPT, then the latest results. The body takes the time once and passes it to the cards, which
 * read the model and its store and let the setup rules turn that into facts, states and button
 * choices. Clicks go back to the model, whose pointer must be set before the body is built and
 * must outlive the view. The view keeps no progress of its own: the busy state is read from the
 * store at each build.
 */
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupView.h"

#include "Foundation/MainQueue.h"
#include "Widgets/AIUsage/Setup/AIUsageSetupModel.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupParts.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"

namespace harbex {

using namespace ui;
using namespace AIUsageSetupParts;
using AIUsageSetupRules::AccountButton;

namespace {

// Shown only in the stand-alone window. The paragraph wraps at no more than 460 points and grows
// in height instead of being cut off.
View header() {
    return VStack(Alignment::center, 6,
                  {Symbol("gauge.with.dots.needle.33percent")
                       .font(Font::system(26, Weight::semibold))
                       .foregroundStyle(Style::accent),
                   Text("Set Up AI Usage").font(Font::system(22, Weight::bold)),
                   Text("Harbex reads your existing local logins and asks Claude and Codex for your subscription usage "
                        "directly. Credentials and usage stay on this computer and never go through Harbex.")
                       .font(Font::callout())
                       .foregroundStyle(Style::secondary)
                       .multilineTextAlignment(TextAlignment::center)
                       .fixedSize(false, true)
                       .frame(Frame{.maxWidth = 460})})
        .padding(Edge::top, 26)
        .padding(Edge::bottom, 14);
}

// Keeps the order in which the rules list the facts.
View facts(const std::vector<AIUsageSetupRules::Fact>& facts) {
    std::vector<View> rows;
    for (const auto& fact : facts)
        rows.push_back(FactRow(fact.label, fact.value));
    return VStack(Alignment::leading, 4, std::move(rows));
}

} // namespace

// Builds one line for each known provider, with the state text and buttons the model gives for it.
// The card holds the buttons inside these lines, so it passes no actions of its own.
View AIUsageSetupView::accountAccessCard(Date at) const {
    std::vector<View> content{
        caption("Harbex can read your existing local Claude/Codex/Antigravity login to retrieve your "
                "subscription usage directly from the provider. Credentials stay on this computer and "
                "are never sent to Harbex.")};
    for (AIProviderID provider : allAIProviders) {
        // This row lives for one pass of the loop, so the click handler below copies the provider
        // and the action instead of referring to it.
        const auto row = model->account(provider);
        std::vector<View> buttons;
        for (const auto& button : row.buttons) {
            AIUsageSetupModel* owner = model;
            // Not built with actionButton: the id must name the provider too, since two providers
            // can offer a button with the same title. Whether it is enabled comes from the button
            // itself, not from the store's busy state.
            buttons.push_back(Button(
                                  button.title,
                                  [owner, provider, action = button.action] { owner->perform(provider, action); },
                                  button.prominent ? ButtonStyle::borderedProminent : ButtonStyle::bordered)
                                  .lineLimit(1)
                                  .fixedSize()
                                  .disabled(!button.enabled)
                                  .testId("account." + rawValue(provider) + "." + button.title));
        }
        // The text column has priority over the spacer and wraps, while the buttons keep their
        // full size at the trailing edge.
        std::vector<View> line{
            Symbol(row.symbol).foregroundStyle(paint(row.tint)),
            VStack(Alignment::leading, 1,
                   {Text(row.name).font(Font::callout().weighted(Weight::medium)), caption(row.text)})
                .layoutPriority(1),
            Spacer(8)};
        // Buttons follow the spacer in the order the model lists them.
        for (auto& button : buttons)
            line.push_back(std::move(button));
        content.push_back(HStack(Alignment::firstTextBaseline, 8, std::move(line)).font(Font::callout()));
    }
    // Smaller monospaced text under the lines; it wraps, so a long report stays readable in full.
    content.push_back(Text(model->hubDiagnostics(at))
                          .font(Font::monospaced(10.5))
                          .foregroundStyle(Style::tertiary)
                          .fixedSize(false, true)
                          .testId("account.diagnostics"));
    return ProviderCard("Account Access", "lock.shield", Color::green,
                        VStack(Alignment::leading, 8, std::move(content)), {})
        .testId("card.account");
}

// The rules judge the helper's health at the given time. Their answer supplies the status line and
// decides which buttons appear.
View AIUsageSetupView::helperCard(Date at) const {
    AIUsageStore& store = model->store();
    // Read once per build, so the buttons of this card agree with one another.
    const bool working = store.isWorking();
    const auto line = AIUsageSetupRules::helper(store.helperHealth(), at);
    AIUsageSetupModel* owner = model;
    std::vector<View> actions;
    // Either Install stands alone as the prominent button, or Repair and Remove appear together;
    // the card never offers both sets.
    if (line.installs) {
        actions.push_back(actionButton(
            "Install Helper", true, [owner] { owner->installHelper(); }, working));
    } else {
        actions.push_back(actionButton(
            "Repair", false, [owner] { owner->repair(); }, working));
        actions.push_back(actionButton(
            "Remove Helper", false, [owner] { owner->removeHelper(); }, working));
    }
    return ProviderCard("Harbex AI Usage Helper", "gearshape.2", Style::accent,
                        VStack(Alignment::leading, 6,
                               {StatusLine(line.state, line.text),
                                caption("Runs in the background, starts at login and is restarted if it ever stops. It "
                                        "watches the tools’ files and keeps Harbex’s usage history up to date, even "
                                        "while Harbex is closed. It makes no network requests.")}),
                        std::move(actions))
        .testId("card.helper");
}

// Joins what the model found on this computer with the helper's health, so the facts and status
// lines describe the same moment. The facts come first, then one status line for each entry, then
// the explanation.
View AIUsageSetupView::claudeCard(Date at) const {
    AIUsageStore& store = model->store();
    const bool working = store.isWorking();
    const auto card = AIUsageSetupRules::claude(model->found(), store.helperHealth(), at);
    std::vector<View> content{facts(card.facts)};
    for (const auto& line : card.lines)
        content.push_back(StatusLine(line.state, line.text));
    content.push_back(caption("Your plan’s 5-hour and weekly limits come from Claude Desktop (percentages) and from "
                              "Claude Code’s status line in Terminal (with reset times). Token counts come from Claude "
                              "Code, its Code tab in Claude Desktop included."));
    AIUsageSetupModel* owner = model;
    // The path and the callback are copied into the button's handler. Capturing the view would be
    // wrong, since it is a value that may be gone by the time of the click.
    const std::string database = store.paths().database();
    auto reveal = revealInFiles;
    // The first three buttons are disabled while the store works, because they start work
    // themselves. Open Data Folder stays available, and does nothing when no callback is set. Its
    // id is written out to match the pattern of the others.
    return ProviderCard("Claude", "asterisk", Color::orange, VStack(Alignment::leading, 6, std::move(content)),
                        {actionButton(
                             "Set Up Claude", card.setUpProminent, [owner] { owner->setUpClaude(); }, working),
                         actionButton(
                             "Repair", false, [owner] { owner->repair(); }, working),
                         actionButton(
                             "Test", false, [owner] { owner->test(); }, working),
                         Button(Text("Open Data Folder").foregroundStyle(Style::accent),
                                [reveal, database] {
                                    if (reveal)
                                        reveal(database);
                                })
                             .lineLimit(1)
                             .fixedSize()
                             .testId("button.Open Data Folder")})
        .testId("card.claude");
}

// Follows the Claude card, but the caption explains why there are no figures to show, and the
// set-up button is never prominent, whereas Claude's is when the rules ask for it.
View AIUsageSetupView::chatGPTCard(Date at) const {
    AIUsageStore& store = model->store();
    const bool working = store.isWorking();
    const auto card = AIUsageSetupRules::chatGPT(model->found(), store.helperHealth(), at);
    std::vector<View> content{facts(card.facts)};
    for (const auto& line : card.lines)
        content.push_back(StatusLine(line.state, line.text));
    content.push_back(
        caption("ChatGPT doesn’t keep your usage or limits on this computer, so Harbex can’t show them. Codex "
                "(in the ChatGPT app or on the command line) records its 5-hour and weekly limits locally, "
                "and Harbex shows those."));
    AIUsageSetupModel* owner = model;
    return ProviderCard("ChatGPT", "bubble.left.and.text.bubble.right", Color::teal,
                        VStack(Alignment::leading, 6, std::move(content)),
                        {actionButton(
                             "Set Up ChatGPT", false, [owner] { owner->setUpChatGPT(); }, working),
                         actionButton(
                             "Repair", false, [owner] { owner->repair(); }, working),
                         actionButton(
                             "Test", false, [owner] { owner->test(); }, working)})
        .testId("card.chatgpt");
}

// Shows the lines of the model's latest results until they are hidden. Without lines it yields an
// empty view, so the body can add it unconditionally.
View AIUsageSetupView::resultsCard() const {
    const auto& results = model->results();
    if (results.lines.empty())
        return EmptyView();
    AIUsageSetupModel* owner = model;
    // The heading row needs a close button at its trailing edge, which ProviderCard has no place
    // for; that is why this card is put together by hand.
    std::vector<View> rows{HStack(Alignment::center, 8,
                                  {Text(results.title).font(Font::subheadline().weighted(Weight::semibold)), Spacer(),
                                   Button(
                                       Symbol("xmark"), [owner] { owner->hideResults(); }, ButtonStyle::borderless)
                                       .help("Hide")
                                       .testId("results.hide")})};
    for (const auto& line : results.lines) {
        // The title stays on one line. A detail is optional and wraps below it as a caption.
        std::vector<View> texts{Text(line.title).font(Font::callout()).lineLimit(1)};
        if (line.detail)
            texts.push_back(caption(*line.detail));
        // The symbol hangs in the margin, so the texts wrap at the card's own width.
        rows.push_back(VStack(Alignment::leading, 1, std::move(texts))
                           .padding(Edge::leading, 24)
                           .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading})
                           .overlay(Alignment::topLeading,
                                    Symbol(line.symbol).foregroundStyle(paint(line.tint)).padding(Edge::top, 1)));
    }
    // The same padding, corner and fill as ProviderCard; change them together or this card will
    // stand out from the others.
    return VStack(Alignment::leading, 6, std::move(rows))
        .padding(14)
        .maxWidth(Alignment::leading)
        .background(RoundedRectangle(12, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.05)))
        .testId("card.results");
}

// The entry point: builds the cards, then the page around them. An embedded view gets neither the
// header nor the button bar, so Copy Diagnostics and Done exist only in the stand-alone window.
View AIUsageSetupView::body() const {
    // One time serves all the cards, so two of them cannot judge the same reading as of different
    // moments. Setting `now` replaces the main queue's clock, which makes the page repeatable.
    const Date at = now ? now() : MainQueue::shared().now();
    std::vector<View> cards{accountAccessCard(at), helperCard(at), claudeCard(at), chatGPTCard(at), resultsCard()};
    std::vector<View> page;
    if (!embedded)
        page.push_back(header());
    // Only the cards scroll. The header and the button bar are its siblings in the outer stack, so
    // they stay in view.
    page.push_back(
        ScrollView(Axis::vertical,
                   VStack(Alignment::center, 12, std::move(cards)).paddingHorizontal(24).padding(Edge::bottom, 16)));
    if (!embedded) {
        AIUsageSetupModel* owner = model;
        // Copied for the same reason as in the Claude card: the handlers may outlive this view.
        auto copyText = copy;
        auto finish = done;
        // The bar comes last so that it sits below the scrolling cards. Return triggers Done, and
        // the divider is laid over the top edge without adding height.
        page.push_back(HStack(Alignment::center, 8,
                              {Button("Copy Diagnostics", [owner, copyText] { owner->copyDiagnostics(copyText); })
                                   .testId("button.Copy Diagnostics"),
                               Spacer(),
                               Button(
                                   "Done",
                                   [finish] {
                                       // Done may be left unset; the button then does nothing.
                                       if (finish)
                                           finish();
                                   },
                                   ButtonStyle::borderedProminent)
                                   .keyboardShortcut({"return"})
                                   .testId("button.Done")})
                           .paddingHorizontal(24)
                           .paddingVertical(14)
                           .background(Paint(Style::primary).opacity(0.03))
                           .overlay(Alignment::top, Divider()));
    }
    // No spacing, so the bar's tint and divider meet the scroll area directly. The page grows with
    // its host but not below the minimum size, and the model is told each time the page appears.
    return VStack(Alignment::center, 0, std::move(page))
        .frame(Frame{.minWidth = minimumWidth, .maxWidth = infinity, .minHeight = minimumHeight, .maxHeight = infinity})
        .onAppear([owner = model] { owner->appeared(); });
}

} // namespace harbex
