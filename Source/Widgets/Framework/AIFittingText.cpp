#include "Widgets/Framework/AIFittingText.h"

namespace harbex {

namespace {

double estimatedWidth(const std::string& text, const ui::Font& font) {
    std::size_t characters = 0;
    for (unsigned char c : text)
        characters += (c & 0xC0) != 0x80;
    return static_cast<double>(characters) * font.size * 0.56;
}

AIFittingText::Measure& installedMeasure() {
    static AIFittingText::Measure measure = estimatedWidth;
    return measure;
}

} // namespace

std::size_t AIFittingText::fittingIndex(const std::vector<std::string>& candidates, const ui::Font& font, double width,
                                        const Measure& measure) {
    if (candidates.empty())
        return 0;
    for (std::size_t i = 0; i < candidates.size(); ++i)
        if (measure(candidates[i], font) <= width + 0.001)
            return i;
    return candidates.size() - 1;
}

ui::View AIFittingText::body(std::optional<double> width) const {
    // The layout picks among what is left, with the width it really offers: a width told
    // here only drops the candidates that are sure to be too long.
    std::vector<std::string> shown = candidates;
    if (width && !shown.empty())
        shown.erase(shown.begin(), shown.begin() + std::ptrdiff_t(fittingIndex(shown, font, *width, measure())));
    return ui::FittingText(std::move(shown)).font(font).minimumScaleFactor(0.5);
}

void AIFittingText::setMeasure(Measure measure) {
    installedMeasure() = measure ? std::move(measure) : Measure(estimatedWidth);
}

const AIFittingText::Measure& AIFittingText::measure() { return installedMeasure(); }

} // namespace harbex
