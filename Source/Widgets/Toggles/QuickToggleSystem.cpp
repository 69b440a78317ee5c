/*
 * Plays the machine in memory for the quick toggles. The setters check public fields that a test
 * can set, then change the state or report the refusal.
 */
#include "Widgets/Toggles/QuickToggleSystem.h"

#include "Foundation/MainQueue.h"

namespace harbex {

void SimulatedQuickToggleSystem::setDark(bool on, std::function<void(std::optional<std::string>)> completion) {
    if (!darkProblem)
        dark = on;
    // Posted rather than called directly, so the completion runs from the queue and not inside
    // setDark; the problem is copied as it stood at the call.
    MainQueue::shared().post([completion = std::move(completion), problem = darkProblem] { completion(problem); });
}

bool SimulatedQuickToggleSystem::setMuted(bool on) {
    if (!muted || !muteSettable)
        return false;
    muted = on;
    return true;
}

std::optional<std::string> SimulatedQuickToggleSystem::setWifiPower(bool on) {
    if (wifiError)
        return wifiError;
    if (wifi)
        wifi = on;
    return std::nullopt;
}

bool SimulatedQuickToggleSystem::setBluetoothPower(bool on) {
    if (!bluetooth)
        return false;
    bluetooth = on;
    return true;
}

bool SimulatedQuickToggleSystem::confirmBluetoothOff() {
    ++confirmations;
    return confirmOff;
}

std::optional<std::uint32_t> SimulatedQuickToggleSystem::createAwakeAssertion(const std::string&) {
    if (!assertionsAllowed)
        return std::nullopt;
    heldAssertion = static_cast<std::uint32_t>(++assertionsCreated);
    return heldAssertion;
}

void SimulatedQuickToggleSystem::releaseAwakeAssertion(std::uint32_t assertion) {
    // Only the current number counts, so releasing assertion 1 cannot drop a held 2.
    if (heldAssertion == assertion)
        heldAssertion.reset();
}

} // namespace harbex
