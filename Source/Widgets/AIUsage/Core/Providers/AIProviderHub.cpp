/*
 * Turns a provider's state into one line of plain text; denied and failed states carry their own
 * text in brackets, and an unavailable one is that text alone.
 */
#include "Widgets/AIUsage/Core/Providers/AIProviderHub.h"

namespace harbex {

std::string AIProviderHub::describe(const AIProviderState& state) {
    using Case = AIProviderState::Case;
    switch (state.kind) {
    case Case::accessDenied: return "access denied (" + state.text + ")";
    case Case::failed: return "couldn't be asked (" + state.text + ")";
    case Case::unavailable: return state.text;
    case Case::idle: return "not checked yet";
    case Case::needsPermission: return "needs your permission to read the login";
    case Case::notSignedIn: return "no login found on this Mac";
    case Case::loginExpired: return "login expired (the tool that owns it renews it as it starts)";
    case Case::live: return "live";
    }
    // Reached only by a kind outside the listed cases, which then reads like idle.
    return "not checked yet";
}

} // namespace harbex
