#pragma once

#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/AIUsage/Store/AIUsageShare.h"
#include "Widgets/Share/ShareImage.h"

#include <functional>
#include <optional>

namespace harbex {

class UserDefaults;

// Sharing the AI usage as a picture: one snapshot of the usage, drawn as the
// share card under whatever options the preview has switched on.
namespace AppAIUsageShare {

inline constexpr double scale = 3; // 1800 pixels for the 600-point card

using Png = std::function<std::optional<ShareImage::Bytes>(const ui::View&, Size, double scale)>;

// The preview's description of the card: the content stays the one taken when
// sharing began; the provider options' defaults are read now.
ShareImage::Configuration configuration(const AIUsageShareContent& content, const UserDefaults& defaults, Png png);

// Takes the shared store's usage now and opens the share preview for it.
void share();

} // namespace AppAIUsageShare

} // namespace harbex
