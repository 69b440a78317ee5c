/*
 * Gets a text's width by laying it out as a one-line view under an empty proposal.
 */
#include "Widgets/Framework/Views/FittingTextMeasure.h"

#include "UI/Qt/Layout.h"
#include "Widgets/Framework/AIFittingText.h"

namespace harbex {

void installFittingTextMeasure() {
    AIFittingText::setMeasure([](const std::string& text, const ui::Font& font) {
        return ui::sizeThatFits(ui::Text(text).font(font).lineLimit(1), ui::Proposal{}).width;
    });
}

} // namespace harbex
