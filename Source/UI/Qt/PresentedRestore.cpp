#include "UI/Qt/PresentedRestore.h"

namespace harbex::ui {

void restoreLaidOut(LayoutNode& shown, const LayoutNode& laidOut, const std::string& key) {
    // A node that holds other children than the layout's (a leaving one put among them) is the
    // layout's again, whole.
    if (shown.key == key || shown.children.size() != laidOut.children.size()) {
        shown = laidOut;
        return;
    }
    shown.stamp = laidOut.stamp;
    shown.hitBounds = laidOut.hitBounds;
    shown.hitBoundsKnown = laidOut.hitBoundsKnown;
    shown.kindsWithin = laidOut.kindsWithin;
    shown.childLayers = laidOut.childLayers;
    for (std::size_t i = 0; i < shown.children.size(); ++i) {
        const std::string& childKey = laidOut.children[i].key;
        // On the way: the child's key, whole, then the end or a slash ("a/1" is not on the way to "a/10").
        if (key.compare(0, childKey.size(), childKey) == 0 &&
            (key.size() == childKey.size() || key[childKey.size()] == '/')) {
            restoreLaidOut(shown.children[i], laidOut.children[i], key);
            return;
        }
    }
}

} // namespace harbex::ui
