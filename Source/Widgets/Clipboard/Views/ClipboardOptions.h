#pragma once

#include "Widgets/Clipboard/ClipboardStore.h"
#include "Widgets/Framework/FormSection.h"

namespace harbex {

// The "Clipboard" section of a clipboard widget's settings: one button that
// forgets the history, which lives in memory only.
struct ClipboardOptions {
    ClipboardStore& store;

    FormSection body() const;
};

} // namespace harbex
