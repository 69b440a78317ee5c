#pragma once

#include "Foundation/Setting.h"

#include <string>

namespace harbex {

// The application shell's settings keys: the settings window's own (its page,
// frame and level, registered by SettingsDefaults), updates and the launch's
// bookkeeping. They sit this low because the dock, widgets and feedback
// windows read them too.
namespace ShellSettings {

inline constexpr Setting<bool> settingsOnTop{"settingsOnTop", false};
inline constexpr Setting<bool> betaUpdates{"betaUpdates", false};
inline constexpr Setting<std::string> settingsTab{"settingsTab", ""};
// The window's size and origin in the platform's text form, "{820, 700}".
inline constexpr SettingKey settingsWindowSize{"settingsWindowSize"};
inline constexpr SettingKey settingsWindowOrigin{"settingsWindowOrigin"};
inline constexpr Setting<std::string> settingsWindowPlace{"settingsWindowPlace", "center"};
inline constexpr Setting<double> settingsWindowOffsetX{"settingsWindowOffsetX", 0.0};
inline constexpr Setting<double> settingsWindowOffsetY{"settingsWindowOffsetY", 0.0};
// Marks of the window-size migrations, set once each has run.
inline constexpr Setting<bool> settingsWindowTaller{"settingsWindowTaller", false};
inline constexpr Setting<bool> settingsWindowNarrower{"settingsWindowNarrower", false};

// The settings pages' own state.
inline constexpr Setting<bool> aiAdvancedExpanded{"aiAdvancedExpanded", false};
inline constexpr SettingKey launchAtLoginDefaultApplied{"launchAtLoginDefaultApplied"};

inline constexpr Setting<bool> onboardingCompleted{"onboardingCompleted", false};
// The build that ran last, for What's New and the first-launch migrations.
inline constexpr SettingKey lastRunBuild{"lastRunBuild"};
inline constexpr SettingKey lastRunVersion{"lastRunVersion"};
inline constexpr SettingKey updateLastShown{"updateLastShown"};
// A clean install's mark and its choice to keep the AI-usage history.
inline constexpr SettingKey cleanInstallForBuild{"cleanInstallForBuild"};
inline constexpr SettingKey cleanInstallKeepsAIUsageHistory{"cleanInstallKeepsAIUsageHistory"};

} // namespace ShellSettings

} // namespace harbex
