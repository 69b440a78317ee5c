#pragma once

#include "Search/FileIndex.h"
#include "UI/View.h"

#include <functional>

namespace harbex {

// The file index's status sentence and "Rebuild Index" (disabled while the
// index is being built).
ui::View FileIndexStatusRow(FileIndex::Status& status, std::function<void()> rebuild);

} // namespace harbex
