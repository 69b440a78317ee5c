/*
 * Wraps popup content in a padded, rounded surface and, from one flag, scales and fades it about
 * the aim point; the transparent margin is added after the scaling, so it keeps its full size
 * while the card inside it grows.
 */
#include "Dock/Folders/Views/FolderCard.h"

namespace harbex {

using namespace ui;

View FolderCard::body(View content, bool shown, Point aim) {
    return content.padding(inset)
        .background(
            RoundedRectangle(cornerRadius, CornerStyle::continuous)
                .fill(Color(0.97, 0.97, 0.98, 0.82))
                .material()
                .clipShape(RoundedRectangle(cornerRadius, CornerStyle::continuous))
                .overlay(
                    RoundedRectangle(cornerRadius, CornerStyle::continuous).strokeBorder(Color::black.opacity(0.08))))
        .shadow(Shadow{Color::black.opacity(0.28), 7, 0, 0})
        .scaleEffect(shown ? 1 : startScale, aim)
        .opacity(shown ? 1 : 0)
        .animation(Animation::spring(0.3, 0.86), shown ? "shown" : "hidden")
        .padding(margin)
        .testId("folder.card");
}

} // namespace harbex
