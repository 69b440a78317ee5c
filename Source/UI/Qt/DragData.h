#pragma once

// Drag payloads on Qt's clipboard format: file URLs as URLs, text as text, and our
// private types under "application/x-harbex-<type>" as a list of items.

#include "UI/View.h"

#include <optional>

class QMimeData;

namespace harbex::ui {

// A new QMimeData carrying every item of `payload` (the caller or a QDrag owns it).
QMimeData* mimeDataOf(const DragPayload& payload);
// What a drag from Qt carries, in the order we prefer: file URLs, our private types, plain text.
std::optional<DragPayload> payloadOf(const QMimeData* mime);

} // namespace harbex::ui
