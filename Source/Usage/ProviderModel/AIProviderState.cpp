/*
 * Classifies a state by its kind alone, ignoring the text; unavailable and notSignedIn do not
 * count as problems.
 */
#include "Usage/ProviderModel/AIProviderState.h"

namespace harbex {

bool AIProviderState::isProblem() const {
    switch (kind) {
    case Case::accessDenied:
    case Case::failed:
    case Case::needsPermission:
    case Case::loginExpired: return true;
    case Case::unavailable:
    case Case::idle:
    case Case::notSignedIn:
    case Case::live: return false;
    }
    return false;
}

} // namespace harbex
