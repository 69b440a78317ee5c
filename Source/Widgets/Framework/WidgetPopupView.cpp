/*
 * Builds the popup's view tree from the editor's current state: a header above either the kind's
 * content or its settings, wrapped in the popup surface. card() reads showingSettings once and
 * picks the title, buttons and content from it; the header button flips that value in the editor,
 * and the next build shows the other side. body() adds surface, shadow, presence and margin around
 * the card, in that order. The resulting size, margin included, is what the panel is placed by.
 */
#include "Widgets/Framework/WidgetPopupView.h"

#include "Platform/DesktopWords.h"
#include "Widgets/Framework/PopupSurface.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetPopupPlacement.h"

namespace harbex {

using namespace ui;

bool WidgetPopupView::growsToFit() const {
    return popupGrowsToFit(editor->widget.get().kind) && !editor->showingSettings.get();
}

namespace {

// A symbol button that keeps its look when pressed.
View stillIconButton(View label, std::function<void()> action) {
    return Button(label.foregroundStyle(Style::secondary).frame(Frame{.minWidth = 24, .minHeight = 24}),
                  std::move(action), ButtonStyle::plain);
}

} // namespace

View WidgetPopupView::card() const {
    const auto& e = *editor;
    const auto& w = e.widget.get();
    const bool settingsShow = e.showingSettings.get();
    // Button actions hold the editor weakly, so a click that arrives after the editor is gone does
    // nothing.
    std::weak_ptr<WidgetEditor> weak = editor;

    std::vector<View> header{
        Symbol(settingsShow ? "slider.horizontal.3" : std::string(symbol(w.kind))).foregroundStyle(Style::secondary),
        Text(settingsShow ? "Customize " + e.title() : e.title()).font(Font::headline()).lineLimit(1),
        Spacer(),
    };
    if (!settingsShow && isSystemMonitor(w.kind))
        header.push_back(stillIconButton(Symbol("waveform.path.ecg.rectangle"), openActivityMonitor)
                             .help("Open " + DesktopWords::systemMonitor())
                             .testId("popup.activityMonitor"));
    auto toggleSettings = [weak] {
        // The value is read again at the click, not taken from the build, so the action flips
        // whatever state the editor is in by then.
        if (auto ed = weak.lock())
            withAnimation(Animation::easeInOut(0.2), [&] { ed->showingSettings = !ed->showingSettings.get(); });
    };
    header.push_back(
        (settingsShow
             ? stillIconButton(Text("Done").font(Font::body().weighted(Weight::semibold)).fixedSize(), toggleSettings)
             : stillIconButton(Symbol("gearshape"), toggleSettings))
            .help(settingsShow ? "Back to details" : "Customize this widget")
            .keyboardShortcut({",", KeyModifier::command})
            .testId("popup.settingsButton"));

    View content;
    std::optional<double> maxHeight;
    if (settingsShow) {
        // card() is const, so the settings panel is copied and the copy is bound to this popup's
        // editor.
        auto panel = settings;
        panel.editor = editor;
        panel.inPopup = true;
        content = panel.body();
    } else {
        // Stays empty for kinds of fixed height; the same limit goes to the content builder and to
        // the frame below, so both agree.
        if (growsToFit())
            maxHeight = e.maxContentHeight;
        content = WidgetPopupContent::shared().content({w, editor, maxHeight});
    }
    // The two ids make settings and content different views, so the switch replaces one with the
    // other and the fade has something to run on.
    content = content.id(settingsShow ? "settings" : "content").transition(Transition::fade());
    // growsToFit() is false while the settings show, so a growing kind also falls back to 520 by
    // 360 there and its settings scroll.
    content =
        growsToFit()
            ? content.frame(Frame{.width = contentWidth, .maxHeight = maxHeight, .alignment = Alignment::topLeading})
            : content.frame(contentWidth, contentHeight, Alignment::topLeading);

    return VStack(Alignment::leading, spacing,
                  {
                      HStack(Alignment::center, 8, std::move(header)).frameHeight(headerHeight),
                      content,
                  });
}

View WidgetPopupView::body(const PopupPresence* presence) const {
    // The shadow lies outside the card's bounds and needs the margin added below to be seen.
    View shown = PopupSurface::apply(card().padding(inset), cornerRadius, glass)
                     .shadow(Shadow{PopupSurface::shadowColor, 7, 0, 0});
    // Applied before the margin, so the margin stays outside whatever the presence does to the
    // card.
    if (presence)
        shown = presence->apply(shown);
    // Toward the anchor the margin is only the gap: the panel must not lie over the dock's tiles.
    const EdgeInsets margins =
        presence ? WidgetPopupPlacement::viewMargins(presence->placement, presence->style == PopupPresence::Style::drop
                                                                              ? WidgetPopupPlacement::menuBarGap
                                                                              : WidgetPopupPlacement::dockGap)
                 : EdgeInsets{margin, margin, margin, margin};
    // For a fixed 548 by 420 card above a bottom dock this gives 548 + 48 + 48 = 644 wide and 420
    // + 48 + 10 = 478 high.
    return shown.padding(margins).fixedSize().testId("popup.view");
}

} // namespace harbex
