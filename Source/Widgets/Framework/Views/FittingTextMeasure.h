#pragma once

namespace harbex {

// Makes AIFittingText measure with the renderer's real fonts. The application
// and every view test call it once before building views.
void installFittingTextMeasure();

} // namespace harbex
