/*
 * Builds a one-row notice whose button writes false to the layout-lock default inside a spring
 * animation. The row keeps no state and does not hide itself, so the page showing it has to follow
 * that setting.
 */
#include "Settings/Dock/Views/LayoutLockedNotice.h"

#include "Dock/Core/DockSettings.h"
#include "Foundation/UserDefaults.h"

namespace harbex {

using namespace ui;

View LayoutLockedNotice() {
    return HStack(Alignment::center, 8,
                  {Symbol("lock.fill").foregroundStyle(Paint(Style::secondary)), Text("The layout is locked."),
                   Spacer(),
                   Button("Unlock",
                          [] {
                              withAnimation(Animation::spring(0.5, 0.85),
                                            [] { DockSettings::layoutLocked.set(*UserDefaults::standard(), false); });
                          })
                       .testId("layout.unlock")})
        .testId("layout.lockedNotice");
}

} // namespace harbex
