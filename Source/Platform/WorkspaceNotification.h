#pragma once

namespace harbex {

// The workspace's notifications and their user-info keys. Every one is posted
// on the main thread, from a turn of the main queue.
namespace WorkspaceNotification {
inline constexpr const char* willLaunchApplication = "NSWorkspaceWillLaunchApplicationNotification";
inline constexpr const char* didLaunchApplication = "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* didTerminateApplication = "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* didActivateApplication = "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* didDeactivateApplication = "NSWorkspaceDidDeactivateApplicationNotification";
inline constexpr const char* didHideApplication = "NSWorkspaceDidHideApplicationNotification";
inline constexpr const char* didUnhideApplication = "NSWorkspaceDidUnhideApplicationNotification";
inline constexpr const char* didMount = "NSWorkspaceDidMountNotification";
inline constexpr const char* didUnmount = "NSWorkspaceDidUnmountNotification";
inline constexpr const char* didRenameVolume = "NSWorkspaceDidRenameVolumeNotification";
inline constexpr const char* activeSpaceDidChange = "NSWorkspaceActiveSpaceDidChangeNotification";
inline constexpr const char* didWake = "NSWorkspaceDidWakeNotification";
inline constexpr const char* willPowerOff = "NSWorkspaceWillPowerOffNotification";

// A RunningApplicationRef.
inline constexpr const char* applicationKey = "NSWorkspaceApplicationKey";
// std::strings: the volume's path and name (after a rename, the new ones).
inline constexpr const char* volumeURLKey = "NSWorkspaceVolumeURLKey";
inline constexpr const char* volumeLocalizedNameKey = "NSWorkspaceVolumeLocalizedNameKey";
// std::strings: a renamed volume's former path and name.
inline constexpr const char* volumeOldURLKey = "NSWorkspaceVolumeOldURLKey";
inline constexpr const char* volumeOldLocalizedNameKey = "NSWorkspaceVolumeOldLocalizedNameKey";
} // namespace WorkspaceNotification

} // namespace harbex
