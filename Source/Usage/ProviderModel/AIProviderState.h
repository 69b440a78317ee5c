/*
 * Pairs the kind of an outcome with a text, built through one factory per kind. The factories that
 * take no argument leave the text empty, so callers using them cannot attach a stray reason.
 */
#pragma once

#include <string>

namespace harbex {

// The outcome of the last attempt to ask a provider.
struct AIProviderState {
    enum class Case { accessDenied, failed, unavailable, idle, needsPermission, notSignedIn, loginExpired, live };
    Case kind = Case::idle;
    std::string text; // for accessDenied, failed and unavailable

    static AIProviderState accessDenied(std::string reason) { return {Case::accessDenied, std::move(reason)}; }
    static AIProviderState failed(std::string reason) { return {Case::failed, std::move(reason)}; }
    static AIProviderState unavailable(std::string why) { return {Case::unavailable, std::move(why)}; }
    static AIProviderState idle() { return {Case::idle, {}}; }
    static AIProviderState needsPermission() { return {Case::needsPermission, {}}; }
    static AIProviderState notSignedIn() { return {Case::notSignedIn, {}}; }
    static AIProviderState loginExpired() { return {Case::loginExpired, {}}; }
    static AIProviderState live() { return {Case::live, {}}; }

    bool isProblem() const;

    // The text counts too: two failed states with different reasons are unequal.
    bool operator==(const AIProviderState&) const = default;
};

} // namespace harbex
