#include "Platform/LoginItems.h"

#include "Foundation/FileSystem.h"
#include "Foundation/UserDefaults.h"
#include "Platform/AppBundle.h"
#include "Platform/MainBundle.h"
#include "Platform/SystemPaths.h"

#include <atomic>
#include <cstdlib>

namespace harbex::MainAppLoginItem {

namespace {

std::string autostartFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        return FileSystem::appendingPathComponent(config, "autostart");
    return SystemPaths::home() + "/.config/autostart";
}

// An Exec value in double quotes, so that a path with spaces or quotes stays
// one argument: the quoting rule escapes " ` $ and \ inside the quotes, and the
// value, being a string, escapes every backslash once more.
std::string quotedExec(const std::string& path) {
    std::string argument = "\"";
    for (char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            argument += '\\';
        if (c == '%') // a field code's mark, doubled to stand for itself
            argument += '%';
        argument += c;
    }
    argument += '"';
    std::string value;
    for (char c : argument) {
        if (c == '\\')
            value += '\\';
        value += c;
    }
    return value;
}

// Strips characters that would end a line of the entry.
std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

std::atomic<int> simulatedRaw{-1}; // -1: none set

} // namespace

std::optional<std::string> entryPath() {
    if (!MainBundle::path())
        return std::nullopt;
    // An identifier that can't name a file gives way to the application's own.
    auto identifier = MainBundle::bundleIdentifier();
    if (!identifier || !MainBundle::isUsableIdentifier(*identifier))
        identifier = UserDefaults::applicationDomain;
    return autostartFolder() + "/" + *identifier + ".desktop";
}

LoginItemStatus status() {
    const auto bundle = MainBundle::path();
    const auto entry = entryPath();
    if (!bundle || !entry)
        return LoginItemStatus::notFound;
    return FileSystem::isRegularFile(*entry) ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
}

Status registerItem() {
    const auto bundlePath = MainBundle::path();
    const auto entry = entryPath();
    if (!bundlePath || !entry)
        return makeError("Harbex can’t open at login: it isn’t running from its application bundle.");
    auto bundle = AppBundle::read(*bundlePath);
    if (!bundle)
        return bundle.error();
    const auto executable = bundle->executablePath();
    if (!executable)
        return makeError("Harbex can’t open at login: its bundle names no executable.");
    if (auto made = FileSystem::createDirectories(autostartFolder()); !made)
        return made;
    const std::string text = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=" +
                             oneLine(bundle->displayedName()) +
                             "\n"
                             "Exec=" +
                             oneLine(quotedExec(*executable)) +
                             "\n"
                             "X-GNOME-Autostart-enabled=true\n";
    return FileSystem::writeAtomically(*entry, text, 0644);
}

Status unregisterItem() {
    const auto entry = entryPath();
    if (!entry || !FileSystem::exists(*entry))
        return {};
    return FileSystem::removeItem(*entry);
}

int rawStatus() {
    if (const int raw = simulatedRaw.load(); raw >= 0)
        return raw;
    return static_cast<int>(status());
}

void setSimulatedRawStatus(std::optional<int> raw) { simulatedRaw = raw && *raw >= 0 ? *raw : -1; }

} // namespace harbex::MainAppLoginItem
