#pragma once

#include "UI/View.h"
#include "Widgets/Share/SharePreview.h"

namespace harbex {

// The preview's content, 600 points wide: the picture, the redraw problem in
// orange, the options as checkboxes under their headings, and Save, Copy,
// Share and Done.
ui::View SharePreviewView(SharePreviewSession& session, std::function<void()> done);

} // namespace harbex
