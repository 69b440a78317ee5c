/*
 * Keeps the setting names of the feedback code in one place, so that readers and writers share one
 * spelling; changing a string here leaves a value saved under the old one unread.
 */
#pragma once

#include "Foundation/Setting.h"

namespace harbex {

// The feedback form's and reply channel's settings keys.
namespace FeedbackSettings {

inline constexpr SettingKey feedbackTestSite{"feedbackTestSite"};
inline constexpr SettingKey feedbackThread{"feedbackThread"};
inline constexpr SettingKey feedbackConversations{"feedbackConversations"};
inline constexpr SettingKey feedbackSeenReplies{"feedbackSeenReplies"};
inline constexpr SettingKey feedbackConversationsActive{"feedbackConversationsActive"};
inline constexpr SettingKey feedbackLastCheck{"feedbackLastCheck"};
inline constexpr SettingKey feedbackNotifiedReply{"feedbackNotifiedReply"};

} // namespace FeedbackSettings

} // namespace harbex
