#include "Widgets/AIUsage/Setup/Views/AIUsageAttentionRow.h"

#include "Widgets/AIUsage/Setup/AIUsageAttention.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupParts.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupWindow.h"

namespace harbex {

using namespace ui;

namespace {

constexpr double buttonRoom = 96; // points kept free for "Repair", "Set Up…" or the spinner

} // namespace

View AIUsageAttentionRow(AIUsageAttention& attention, std::function<void()> openSetup) {
    const auto shown = attention.shown();
    if (!shown)
        return EmptyView();
    const Paint tint = AIUsageSetupParts::paint(shown->tint);
    View control = EmptyView();
    if (attention.working()) {
        control = ProgressView(std::nullopt, ProgressStyle::spinner).frame(16, 16).testId("attention.working");
    } else if (shown->repairs) {
        AIUsageAttention* owner = &attention;
        control = Button(shown->action, [owner] { owner->repair(); }).testId("attention.action");
    } else {
        AIUsageStore* store = &attention.store();
        control = Button(shown->action, [openSetup, store] {
                      if (openSetup)
                          openSetup();
                      else
                          AIUsageSetupWindow::show(*store);
                  }).testId("attention.action");
    }
    // The label takes the width the button leaves, and the button sits over the trailing edge:
    // the label wraps at the row's own width wherever the row is placed.
    return Text(shown->text)
        .foregroundStyle(tint)
        .padding(EdgeInsets{0, 22, 0, buttonRoom})
        .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading})
        .fixedSize(false, true)
        .overlay(Alignment::leading, Symbol(shown->symbol).foregroundStyle(tint))
        .overlay(Alignment::trailing, control.lineLimit(1).fixedSize())
        .frame(Frame{.minHeight = 24})
        .font(Font::callout())
        .testId("attention.row");
}

} // namespace harbex
