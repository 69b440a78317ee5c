/*
 * Turns three bundle strings into a version, a build number and a line of display text. The
 * overloads with parameters hold the rules and touch no bundle; those without read the bundle anew
 * on each call and pass the values on.
 */
#include "Shell/AppVersion.h"

#include "Foundation/LenientNumber.h"
#include "Foundation/Log.h"
#include "Platform/MainBundle.h"

#include <limits>

namespace harbex::AppVersion {

int parseBuild(const std::optional<std::string>& text) {
    if (!text)
        return 0;
    const auto value = LenientNumber::integer(*text);
    // Checked before the cast narrows the value, so 3000000000 gives 0 and not a wrapped number.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return 0;
    return int(*value);
}

std::string trimmedLabel(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // Blank text ends here, because substr would throw on npos as a start.
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string display(const std::string& number, const std::string& label) {
    return label.empty() ? number : number + " " + label;
}

std::string described(const std::string& number, int build, const std::string& label) {
    // Missing and malformed builds arrive as 0 from parseBuild, so one test covers them.
    if (number.empty() || build <= 0)
        return "Version unavailable";
    return "Harbex " + display(number, label) + " · Build " + std::to_string(build);
}

std::string number() { return MainBundle::infoString("CFBundleShortVersionString").value_or(""); }

int build() { return parseBuild(MainBundle::infoString("CFBundleVersion")); }

std::string label() { return trimmedLabel(MainBundle::infoString("HarbexReleaseStage").value_or("")); }

std::string display() { return display(number(), label()); }

std::string described() { return described(number(), build(), label()); }

void checkBundle() {
    const std::string version = number();
    if (!version.empty() && build() > 0)
        return;
    // Read again as text, since build() turns missing and malformed values alike into 0.
    const auto rawBuild = MainBundle::infoString("CFBundleVersion");
    Log::make("AppVersion")
        .fault("The app bundle has no version: CFBundleShortVersionString=" + version +
               " CFBundleVersion=" + rawBuild.value_or("nil"));
}

} // namespace harbex::AppVersion
