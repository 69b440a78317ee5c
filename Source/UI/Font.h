#pragma once

namespace harbex::ui {

enum class Weight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };
enum class Design { standard, rounded, monospaced, serif };

// A font request in points. Views say what they want; the renderer picks the
// closest distribution font (Inter first, then the system's sans serif).
struct Font {
    double size = 13;
    Weight weight = Weight::regular;
    Design design = Design::standard;
    bool monospacedDigitsOn = false;
    double trackingPoints = 0;

    static Font system(double size, Weight weight = Weight::regular) { return {size, weight}; }
    static Font rounded(double size, Weight weight = Weight::regular) { return {size, weight, Design::rounded}; }
    static Font monospaced(double size, Weight weight = Weight::regular) { return {size, weight, Design::monospaced}; }

    // The text styles, at the sizes the product's views were drawn with.
    static Font largeTitle() { return system(26); }
    static Font title() { return system(22); }
    static Font title2() { return system(17); }
    static Font title3() { return system(15); }
    static Font headline() { return system(13, Weight::semibold); }
    static Font body() { return system(13); }
    static Font callout() { return system(12); }
    static Font subheadline() { return system(11); }
    static Font footnote() { return system(10); }
    static Font caption() { return system(10); }
    static Font caption2() { return system(10); }

    Font weighted(Weight w) const {
        Font f = *this;
        f.weight = w;
        return f;
    }
    Font monospacedDigits() const {
        Font f = *this;
        f.monospacedDigitsOn = true;
        return f;
    }
    Font tracking(double points) const {
        Font f = *this;
        f.trackingPoints = points;
        return f;
    }
    Font sized(double points) const {
        Font f = *this;
        f.size = points;
        return f;
    }

    bool operator==(const Font&) const = default;
};

} // namespace harbex::ui
