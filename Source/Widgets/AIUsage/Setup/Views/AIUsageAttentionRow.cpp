#include "Widgets/AIUsage/Setup/Views/AIUsageAttentionRow.h"

#include "Widgets/AIUsage/Setup/AIUsageAttention.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupParts.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupWindow.h"

namespace harbex {

using namespace ui;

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
        control = Button(shown->action,
                         [openSetup] {
                             if (openSetup)
                                 openSetup();
                             else
                                 AIUsageSetupWindow::show();
                         })
                      .testId("attention.action");
    }
    return HStack(Alignment::center, 8,
                  {HStack(Alignment::firstTextBaseline, 6,
                          {Symbol(shown->symbol), Text(shown->text).fixedSize(false, true)})
                       .foregroundStyle(tint),
                   Spacer(), control})
        .font(Font::callout())
        .testId("attention.row");
}

} // namespace harbex
