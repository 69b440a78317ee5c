/*
 * Keeps one replaceable callback and asks it afresh on each call, testing it first because calling
 * an empty std::function throws.
 */
#include "Dock/System/MainAppLoginItem.h"

namespace harbex {

namespace {
std::function<bool()>& provider() {
    static std::function<bool()> current;
    return current;
}
} // namespace

bool MainAppLoginItem::isEnabled() { return provider() && provider()(); }

void MainAppLoginItem::setStatusProvider(std::function<bool()> newProvider) { provider() = std::move(newProvider); }

} // namespace harbex
