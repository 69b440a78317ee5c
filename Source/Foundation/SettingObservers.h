#pragma once

#include "Foundation/Setting.h"
#include "Foundation/Subscription.h"
#include "Foundation/UserDefaults.h"

#include <functional>
#include <vector>

namespace harbex {

// The declarations one reader depends on, listed beside it and observed together.
using SettingKeys = std::vector<const SettingKey*>;

// Hears the writes of any of `settings` (and a reload of the file), on the
// writing thread, as SettingKey::observe does for one; writes of other keys
// never reach it, and a key listed twice is heard once.
[[nodiscard]] Subscription observeSettings(const UserDefaults& defaults, const SettingKeys& settings,
                                           std::function<void()> callback);

// The same, but `callback` runs on the main queue after the write, as a
// notification delivered there would: a writer never waits for the work, and
// the writes heard before the queue gets to it (a reload, which reaches every
// key) come as one call. Nothing runs once the subscription has ended.
[[nodiscard]] Subscription observeSettingsOnMainQueue(const UserDefaults& defaults, const SettingKeys& settings,
                                                      std::function<void()> callback);

} // namespace harbex
