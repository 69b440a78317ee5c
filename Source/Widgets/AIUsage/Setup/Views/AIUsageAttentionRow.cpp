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
                  {Text(shown->text)
                       .foregroundStyle(tint)
                       .padding(Edge::leading, 22)
                       .frame(Frame{.maxWidth = infinity, .alignment = Alignment::leading})
                       .fixedSize(false, true)
                       .overlay(Alignment::topLeading, Symbol(shown->symbol).foregroundStyle(tint).padding(Edge::top, 1))
                       .layoutPriority(1),
                   control.lineLimit(1).fixedSize()})
        .font(Font::callout())
        .maxWidth(Alignment::leading)
        .testId("attention.row");
}

} // namespace harbex
