#include "UI/Qt/WaylandKeys.h"

#include <Qt>

namespace harbex::ui::wayland {

namespace {

// The keysyms of the keys that have names (their numbers are fixed by the X
// keyboard protocol, which Wayland's keymaps share).
struct Named {
    std::uint32_t keysym;
    int key;
};
constexpr Named named[] = {
    {0xff08, Qt::Key_Backspace}, {0xff09, Qt::Key_Tab},      {0xfe20, Qt::Key_Backtab}, {0xff0d, Qt::Key_Return},
    {0xff8d, Qt::Key_Enter},     {0xff1b, Qt::Key_Escape},   {0xffff, Qt::Key_Delete},  {0xff50, Qt::Key_Home},
    {0xff51, Qt::Key_Left},      {0xff52, Qt::Key_Up},       {0xff53, Qt::Key_Right},   {0xff54, Qt::Key_Down},
    {0xff55, Qt::Key_PageUp},    {0xff56, Qt::Key_PageDown}, {0xff57, Qt::Key_End},     {0xff63, Qt::Key_Insert},
    {0xffe1, Qt::Key_Shift},     {0xffe2, Qt::Key_Shift},    {0xffe3, Qt::Key_Control}, {0xffe4, Qt::Key_Control},
    {0xffe9, Qt::Key_Alt},       {0xffea, Qt::Key_Alt},      {0xffeb, Qt::Key_Meta},    {0xffec, Qt::Key_Meta},
    {0xffe5, Qt::Key_CapsLock},  {0xff95, Qt::Key_Home},     {0xff96, Qt::Key_Left},    {0xff97, Qt::Key_Up},
    {0xff98, Qt::Key_Right},     {0xff99, Qt::Key_Down},     {0xff9f, Qt::Key_Delete},
};

int upper(std::uint32_t c) {
    if (c >= 'a' && c <= 'z')
        return int(c - 'a' + 'A');
    // Latin-1's small letters (but ÷ and ÿ) sit 0x20 above their capitals.
    if (c >= 0xe0 && c <= 0xfe && c != 0xf7)
        return int(c - 0x20);
    return int(c);
}

} // namespace

int qtKeyOf(std::uint32_t keysym) {
    for (const Named& n : named)
        if (n.keysym == keysym)
            return n.key;
    // Function keys F1 to F35 come in a row.
    if (keysym >= 0xffbe && keysym <= 0xffe0)
        return int(Qt::Key_F1) + int(keysym - 0xffbe);
    // Latin-1 keysyms are their characters; Qt names a letter by its capital.
    if (keysym >= 0x20 && keysym <= 0xff)
        return upper(keysym);
    // Every other character has the keysym 0x01000000 plus its code point.
    if (keysym >= 0x01000100 && keysym <= 0x0110ffff)
        return int(keysym - 0x01000000);
    return 0;
}

unsigned qtModifiersOf(bool shift, bool control, bool alt, bool logo) {
    Qt::KeyboardModifiers m;
    m.setFlag(Qt::ShiftModifier, shift);
    m.setFlag(Qt::ControlModifier, control);
    m.setFlag(Qt::AltModifier, alt);
    m.setFlag(Qt::MetaModifier, logo);
    return unsigned(m.toInt());
}

void KeyRepeat::setTiming(int rate, int delayMilliseconds) {
    rate_ = rate > 0 ? rate : 0;
    delay_ = delayMilliseconds > 0 ? delayMilliseconds : 0;
    if (rate_ == 0)
        stop();
}

void KeyRepeat::pressed(std::uint32_t key, bool repeats) {
    stop();
    if (!repeats || rate_ == 0 || key == 0)
        return;
    held_ = key;
    first_ = MainQueue::shared().postAfter(delay_ / 1000.0, [this] {
        if (held_ == 0)
            return;
        repeat_(held_);
        // The callback may have let the key go (a surface closed under it).
        if (held_ != 0)
            timer_ = MainQueue::shared().scheduleRepeating(1.0 / rate_, 0, [this] {
                if (held_ != 0)
                    repeat_(held_);
            });
    });
}

void KeyRepeat::released(std::uint32_t key) {
    if (key == held_)
        stop();
}

void KeyRepeat::stop() {
    held_ = 0;
    first_.cancel();
    timer_.invalidate();
}

} // namespace harbex::ui::wayland
