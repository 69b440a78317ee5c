/*
 * Picks the identifier that names files and settings: the bundle's when it is usable, otherwise
 * the built-in one.
 */
#include "App/Core/AppIdentity.h"

#include "Foundation/Log.h"
#include "Platform/MainBundle.h"

namespace harbex::AppIdentity {

namespace {

// The identifier as it may go into one log line.
std::string printable(std::string text) {
    // The cast matters: with a signed char, UTF-8 bytes from 0x80 up would be negative and turn
    // into "?" too. A line break does become "?", which keeps the entry on one line.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

} // namespace

std::string usableIdentifier(const std::optional<std::string>& identifier) {
    if (!identifier)
        return ownBundleIdentifier;
    if (MainBundle::isUsableIdentifier(*identifier))
        return *identifier;
    Log::make("AppIdentity")
        .fault("The bundle identifier “" + printable(*identifier) + "” can’t name files or settings; using " +
               ownBundleIdentifier + ".");
    return ownBundleIdentifier;
}

std::string bundleIdentifier() { return usableIdentifier(MainBundle::bundleIdentifier()); }

} // namespace harbex::AppIdentity
