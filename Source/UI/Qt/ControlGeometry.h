#pragma once

#include "Foundation/Geometry.h"

#include <algorithm>
#include <cstddef>

// Where the parts of the built-in controls sit inside the frames the layout
// gives them, in points. Layout asks for these sizes, the renderer draws these
// parts, the pointer router hits them and the accessibility tree shows them:
// one place for each control, so that they cannot drift apart.
namespace harbex::ui {

// A switch: the title on the leading side, a capsule track with a round knob at the trailing edge.
struct ToggleGeometry {
    static constexpr double trackWidth = 36, trackHeight = 22;
    static constexpr double knobRadius = 9;
    static constexpr double knobInset = 11;                  // from the track's end to the knob's centre
    static constexpr double titleGap = 12;                   // laid out between the title and the track
    static constexpr double titleClearance = trackWidth + 4; // what the drawn title leaves free at the trailing edge

    static Rect track(const Rect& frame) {
        return {frame.maxX() - trackWidth, frame.midY() - trackHeight / 2, trackWidth, trackHeight};
    }
};

// A spinner's eight spokes: the bright one moves on by one this many times a second (a
// turn a second), and nothing of it changes in between.
struct SpinnerGeometry {
    static constexpr double stepsPerSecond = 8;
    static constexpr int spokes = 8;
    static int step(double time) { return int(time * stepsPerSecond) % spokes; }
};

// A horizontal track whose ends lie a knob's radius inside the frame, so the knob never leaves it.
struct SliderGeometry {
    static constexpr double defaultWidth = 140, height = 20;
    static constexpr double knobRadius = 9;
    static constexpr double trackThickness = 4;

    static Rect track(const Rect& frame) {
        return {frame.minX() + knobRadius, frame.midY() - trackThickness / 2, frame.width() - 2 * knobRadius,
                trackThickness};
    }
    // The value's fraction (0 to 1) at `x` along the track.
    static double fraction(const Rect& frame, double x) {
        return std::clamp((x - frame.minX() - knobRadius) / std::max(1.0, frame.width() - 2 * knobRadius), 0.0, 1.0);
    }
};

// The title, then a box of two buttons (minus, plus) at the trailing edge.
struct StepperGeometry {
    static constexpr double height = 24;
    static constexpr double buttonsWidth = 44;               // both buttons
    static constexpr double buttonsSpace = buttonsWidth + 2; // the buttons and the room before them
    static constexpr double titleGap = 8;
    static constexpr double glyphInset = 11; // from the box's ends to the minus and plus signs' centres
    static constexpr double glyphHalfLength = 4;

    enum class Part { none, minus, plus };

    static Rect buttons(const Rect& frame) {
        return {frame.maxX() - buttonsWidth, frame.minY() + 1, buttonsWidth, frame.height() - 2};
    }
    static Part partAt(const Rect& frame, double x) {
        if (x >= frame.maxX() - buttonsWidth / 2)
            return Part::plus;
        if (x >= frame.maxX() - buttonsWidth)
            return Part::minus;
        return Part::none;
    }
};

// A pop-up menu (the chosen title and a chevron) or a row of equal segments.
struct PickerGeometry {
    static constexpr double height = 24, minimumWidth = 40;
    static constexpr double menuOptionExtra = 36;    // beside an option's title in a menu: insets and the chevron
    static constexpr double segmentOptionExtra = 24; // beside an option's title in a segment
    static constexpr double menuTitleInset = 10;
    static constexpr double menuChevronWidth = 20, menuChevronInset = 4; // the chevron's box, from the trailing edge
    static constexpr double menuTitleClearance = menuTitleInset + menuChevronWidth + menuChevronInset;

    static Rect menuChevron(const Rect& frame) {
        return {frame.maxX() - (menuChevronWidth + menuChevronInset), frame.minY(), menuChevronWidth, frame.height()};
    }
    // Segments share the width equally, whatever their titles measure.
    static Rect segment(const Rect& frame, std::size_t count, std::size_t index) {
        const double width = count == 0 ? 0 : frame.width() / double(count);
        return {frame.minX() + width * double(index), frame.minY(), width, frame.height()};
    }
    static int segmentAt(const Rect& frame, std::size_t count, double x) {
        return std::clamp(int((x - frame.minX()) / (frame.width() / double(count))), 0, int(count) - 1);
    }
};

// A bar, a spinner or a ring; each is drawn to fill its frame.
struct ProgressGeometry {
    static constexpr double barDefaultWidth = 160, barHeight = 6;
    static constexpr double spinnerSide = 16;
    static constexpr double ringDefaultSide = 32;
};

// Text fields and editors: their sizes, and where their text sits inside the box.
struct TextFieldGeometry {
    static constexpr double minimumWidth = 60;
    static constexpr double fieldDefaultWidth = 160, fieldHeight = 26;
    static constexpr double editorDefaultWidth = 200, editorDefaultHeight = 80, editorMinimumHeight = 40;
    static constexpr double fieldTextInset = 7;                         // drawn text, from the box's sides
    static constexpr double editorTextInsetX = 6, editorTextInsetY = 5; // drawn text in an editor
    // Native editors draw their own text with margins of their own; they sit this far inside the box.
    static constexpr double nativeFieldInsetX = 4, nativeFieldInsetY = 1;
    static constexpr double nativeEditorInset = 2;
};

} // namespace harbex::ui
