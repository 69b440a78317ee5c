/*
 * Turns what the compositor's seat reports into Qt events for the widgets behind our surfaces, and
 * sets the pointer's shape over them. The seat's capabilities create or release the pointer and
 * keyboard, whose listeners note which surface has each. Pointer events update the shared
 * pointerState first and then go through sendMouse, which picks the widget and adds double clicks.
 * Keys go through keyChanged to sendKey, which tries our hot keys before the focused widget. The
 * shape is worked out from the widget under the pointer and sent again only when it or the scale
 * changes, or after a new enter.
 */
#include "UI/Qt/WaylandShellParts.h"

#ifdef HARBEX_HAVE_WAYLAND

namespace harbex::ui::wayland {

// ---- Seat ----------------------------------------------------------------------------

Qt::MouseButtons heldButtons() {
    // Built from pointerState, so the button handler has to update the mask before it sends: Qt
    // expects a press to include its own button and a release to leave it out.
    Qt::MouseButtons held;
    held.setFlag(Qt::LeftButton, pointerState.buttons & leftButton);
    held.setFlag(Qt::RightButton, pointerState.buttons & rightButton);
    held.setFlag(Qt::MiddleButton, pointerState.buttons & otherButton);
    return held;
}

// Sends one mouse event at pointerAt to the widget that should have it, and a double click after a
// press that completes one. Does nothing while the pointer is over no window of ours.
void Shell::sendMouse(QEvent::Type type, Qt::MouseButton button) {
    if (!pointerOver)
        return;
    QWidget& window = pointerOver->window;
    const QPointF global = QPointF(window.pos()) + pointerAt;
    // As Qt's own windows do: the widget under the pointer takes it (a text field's editor
    // over the scene), and the one a button went down on keeps it until the buttons are up.
    QWidget* target = pressedIn;
    if (!target) {
        QWidget* under = window.childAt(pointerAt.toPoint());
        target = under ? under : &window;
    }
    if (type == QEvent::MouseButtonPress)
        pressedIn = target;
    // Cleared before the event goes out, but target still names the widget, so the last release
    // reaches it. With left and right both down, letting go of left keeps the widget until right
    // is up too.
    if (type == QEvent::MouseButtonRelease && !heldButtons())
        pressedIn = nullptr;
    // pointerAt is in the window's coordinates; a child wants the point in its own.
    const QPointF local = target == &window ? pointerAt : QPointF(target->mapFrom(&window, pointerAt));
    // The press may delete its target (a button that closes its panel), so the double click below
    // is sent only if the widget is still there.
    QPointer<QWidget> guard(target);
    QMouseEvent event(type, local, local, global, button, heldButtons(), modifiers);
    QCoreApplication::sendEvent(target, &event);
    // A second press soon after the first and near it is a double click, which Qt makes of
    // its window system's presses itself.
    if (type == QEvent::MouseButtonPress && guard) {
        // The clock starts with the first press, which therefore counts as time 0 and can never be
        // a second one.
        const qint64 now = clickClock.isValid() ? clickClock.elapsed() : 0;
        const QPoint distance = global.toPoint() - lastPress;
        const bool again = clickClock.isValid() && button == lastPressButton && lastPressTarget == target &&
                           now - lastPressTime < QApplication::doubleClickInterval() &&
                           distance.manhattanLength() <= QApplication::startDragDistance();
        if (!clickClock.isValid())
            clickClock.start();
        // Far in the past after a double click, so a third quick press starts anew. With an
        // interval of 400 ms, presses at 0, 200 and 350 ms give one double click, at 200: the last
        // is then 1000350 ms from the noted time.
        lastPressTime = again ? -1000000 : now;
        lastPress = global.toPoint();
        lastPressButton = button;
        lastPressTarget = target;
        if (again) {
            QMouseEvent twice(QEvent::MouseButtonDblClick, local, local, global, button, heldButtons(), modifiers);
            QCoreApplication::sendEvent(target, &twice);
        }
    }
}

namespace {

const wl_pointer_listener pointerListener = {
    .enter =
        [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
            auto& s = *static_cast<Shell*>(data);
            // Null over a surface that is no window's, such as the catcher, which is told apart by
            // overCatcher.
            s.pointerOver = s.surfaceOf(surface);
            s.overCatcher = s.catcher && s.catcher->surface == surface;
            // Each surface entered shows no shape of ours until we set one.
            s.pointerSerial = serial;
            s.shownShape.reset();
            // Over the catcher no widget hears of it, but the pointer still needs a shape.
            if (!s.pointerOver) {
                s.updateCursor();
                return;
            }
            // The surface may begin elsewhere than its window, so its offset is taken off; the
            // window's position then gives the place on the desktop.
            s.pointerAt = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y)) - s.pointerOver->offset;
            pointerState.global = QPointF(s.pointerOver->window.pos()) + s.pointerAt;
            QWidget& window = s.pointerOver->window;
            // The window gets the enter, and the move after it tells the child under the pointer
            // where it is.
            QEnterEvent enter(s.pointerAt, s.pointerAt, pointerState.global);
            QCoreApplication::sendEvent(&window, &enter);
            s.sendMouse(QEvent::MouseMove, Qt::NoButton);
            s.updateCursor();
        },
    .leave =
        [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
            auto& s = *static_cast<Shell*>(data);
            // Off our surfaces the compositor says nothing of the pointer: far away from the dock.
            pointerState.global = QPointF(-100000, -100000);
            // A release that happens elsewhere is not reported to us, so no button may stay marked
            // as held, nor a widget as pressed.
            pointerState.buttons = noButton;
            s.overCatcher = false;
            s.pressedIn = nullptr;
            // pointerOver is emptied before the event, so whatever the window does on its leave
            // already finds the pointer gone.
            if (Surface* over = std::exchange(s.pointerOver, nullptr)) {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(&over->window, &leave);
            }
        },
    .motion =
        [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
            auto& s = *static_cast<Shell*>(data);
            if (!s.pointerOver)
                return;
            s.pointerAt = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y)) - s.pointerOver->offset;
            pointerState.global = QPointF(s.pointerOver->window.pos()) + s.pointerAt;
            s.sendMouse(QEvent::MouseMove, Qt::NoButton);
        },
    .button =
        [](void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button, std::uint32_t state) {
            auto& s = *static_cast<Shell*>(data);
            const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
            // Noted for any button, before the ones we do not map are dropped: startDrag hands
            // this serial to the compositor.
            if (pressed)
                s.lastPressSerial = serial;
            Qt::MouseButton qt = Qt::NoButton;
            unsigned mask = noButton;
            switch (button) {
            case BTN_LEFT: qt = Qt::LeftButton, mask = leftButton; break;
            case BTN_RIGHT: qt = Qt::RightButton, mask = rightButton; break;
            case BTN_MIDDLE: qt = Qt::MiddleButton, mask = otherButton; break;
            default: return;
            }
            // The mask changes first, because sendMouse reads the held buttons from it.
            if (pressed)
                pointerState.buttons |= mask;
            else
                pointerState.buttons &= ~mask;
            // A press beside our windows is handed to pressedOutside; neither it nor its release
            // becomes a mouse event.
            if (s.overCatcher) {
                if (pressed)
                    s.pressedOutside();
                return;
            }
            s.sendMouse(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, qt);
        },
    .axis =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
            auto& s = *static_cast<Shell*>(data);
            if (!s.pointerOver)
                return;
            // Ten units a notch of a wheel, as the compositors send them; Qt counts 120.
            const double units = wl_fixed_to_double(value) * -12.0;
            const QPoint angle =
                axis == WL_POINTER_AXIS_HORIZONTAL_SCROLL ? QPoint(int(units), 0) : QPoint(0, int(units));
            // Unlike the other mouse events, the wheel goes to the window itself and not to the
            // child under the pointer.
            QWidget& window = s.pointerOver->window;
            QWheelEvent wheel(s.pointerAt, QPointF(window.pos()) + s.pointerAt, QPoint(), angle, heldButtons(),
                              s.modifiers, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&window, &wheel);
        },
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
#ifdef WL_POINTER_AXIS_VALUE120_SINCE_VERSION
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
#endif
};

} // namespace

// The repeat is set up before the key is sent, so that sendKey can stop it again when the key
// turns out to be a hot key.
void Shell::keyChanged(std::uint32_t key, bool pressed) {
    if (pressed) {
#ifdef HARBEX_HAVE_XKBCOMMON
        repeat.pressed(key, keymap && xkb_keymap_key_repeats(keymap, key + 8));
#endif
    } else {
        repeat.released(key);
    }
    sendKey(key, pressed);
}

// Sends a key to the window with the keyboard, or to our hot keys if it is one of them. Nothing
// happens before a keymap has come or while no surface of ours has the keyboard.
void Shell::sendKey(std::uint32_t key, bool pressed, bool autoRepeat) {
#ifdef HARBEX_HAVE_XKBCOMMON
    if (!keysTo || !keyState)
        return;
    // The protocol's key numbers are the kernel's; the keymap's are 8 higher.
    const xkb_keycode_t code = key + 8;
    const xkb_keysym_t symbol = xkb_state_key_get_one_sym(keyState, code);
    char text[64] = {};
    // Only a press types something; on a release the buffer stays empty.
    if (pressed)
        xkb_state_key_get_utf8(keyState, code, text, sizeof text);
    int qtKey = qtKeyOf(symbol);
    // Qt has a key of its own for Shift and Tab, which moves the focus backwards.
    if (qtKey == Qt::Key_Tab && modifiers.testFlag(Qt::ShiftModifier))
        qtKey = Qt::Key_Backtab;
    // A hot key of ours (grabbed on X11's root, which hears nothing typed into these
    // surfaces) is ours before the window's, as it is when another window has the keyboard.
    if (!autoRepeat && (pressed || swallowed.count(key))) {
        if (!pressed) {
            swallowed.erase(key);
            return;
        }
        // The symbol at level 0, that is without Shift: on a US layout Shift and 2 is looked up as
        // 2 with the Shift bit, not as the at sign.
        const xkb_keysym_t* unshifted = nullptr;
        const int count =
            xkb_keymap_key_get_syms_by_level(keymap, code, xkb_state_key_get_layout(keyState, code), 0, &unshifted);
        // The bits of X11's modifier state, which holdsKey expects: Control with Alt is 4 | 8 =
        // 12.
        std::uint16_t mask = 0;
        mask |= modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0;
        mask |= modifiers.testFlag(Qt::ControlModifier) ? 4 : 0;
        mask |= modifiers.testFlag(Qt::AltModifier) ? 8 : 0;
        mask |= modifiers.testFlag(Qt::MetaModifier) ? 64 : 0;
        // Without a modifier no key is taken for a hot key, so plain typing always reaches the
        // window.
        if (count > 0 && mask != 0 && x11::holdsKey(unshifted[0], mask)) {
            swallowed.insert(key);
            repeat.stop();
            // The handler runs from the event loop, after this Wayland event is done with, since
            // it may hide or show the very surfaces being handled. With the shell as context it is
            // dropped if the shell goes first.
            QTimer::singleShot(0, this, [keysym = unshifted[0], mask] {
                if (auto& handler = x11::onGrabbedKey())
                    handler(keysym, mask);
            });
            return;
        }
    }
    QWidget& window = keysTo->window;
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    // Control characters are no text for the scene (Qt gives none either for Return and the like).
    QString typed = QString::fromUtf8(text);
    // Control with A, for one, gives the character 1, which an editor must not insert.
    if (!typed.isEmpty() && typed.at(0).unicode() < 0x20)
        typed.clear();
    // These keys get back the character the test above took from them, for instance a carriage
    // return for Return.
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter || qtKey == Qt::Key_Escape || qtKey == Qt::Key_Tab ||
        qtKey == Qt::Key_Backspace)
        typed = QString::fromUtf8(text);
    QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, modifiers, typed, autoRepeat);
    QCoreApplication::sendEvent(target, &event);
    // What an editor shows after the key goes out with the next frame, which the scene
    // may not draw: the surface draws one itself.
    if (target != &window && keysTo)
        keysTo->present(QRegion());
#else
    (void)key;
    (void)pressed;
    (void)autoRepeat;
#endif
}

namespace {

const wl_keyboard_listener keyboardListener = {
    .keymap =
        [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
#ifdef HARBEX_HAVE_XKBCOMMON
            auto& s = *static_cast<Shell*>(data);
            if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
                // The keymap comes as text in a file the compositor shares; a private mapping is
                // enough for reading it.
                void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
                if (text != MAP_FAILED) {
                    if (!s.xkb)
                        s.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
                    xkb_keymap* keymap = xkb_keymap_new_from_string(
                        s.xkb, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
                    munmap(text, size);
                    // If the text does not compile, the old keymap and state stay in use.
                    // Otherwise the state goes with its keymap: it belongs to that one and cannot
                    // be kept for the new.
                    if (keymap) {
                        if (s.keyState)
                            xkb_state_unref(s.keyState);
                        if (s.keymap)
                            xkb_keymap_unref(s.keymap);
                        s.keymap = keymap;
                        s.keyState = xkb_state_new(keymap);
                    }
                }
            }
#else
            (void)data;
            (void)format;
            (void)size;
#endif
            // The descriptor is ours once received, so it is closed whatever became of the keymap,
            // also for formats we do not read.
            close(fd);
        },
    .enter =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
            auto& s = *static_cast<Shell*>(data);
            s.keysTo = s.surfaceOf(surface);
            // The window with the keyboard is the active one, as the X server's focus makes it
            // on X11: only there does its focused editor show a caret and take the keys.
            if (s.keysTo && QApplication::activeWindow() != &s.keysTo->window)
                QApplication::setActiveWindow(&s.keysTo->window);
        },
    .leave =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
            auto& s = *static_cast<Shell*>(data);
            // The releases of keys still down will go elsewhere, so the repeat must stop here and
            // the swallowed keys be forgotten; one left over would swallow a later release.
            Surface* left = std::exchange(s.keysTo, nullptr);
            s.repeat.stop();
            s.swallowed.clear();
            // Only if this window is still the active one: another of ours may have become it
            // meanwhile.
            if (left && QApplication::activeWindow() == &left->window)
                QApplication::setActiveWindow(nullptr);
        },
    .key =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
            static_cast<Shell*>(data)->keyChanged(key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
        },
    .modifiers =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
           std::uint32_t locked, std::uint32_t group) {
#ifdef HARBEX_HAVE_XKBCOMMON
            auto& s = *static_cast<Shell*>(data);
            if (!s.keyState)
                return;
            // The compositor sends the layout as one effective group, which goes in as the locked
            // layout, with the depressed and latched ones at 0.
            xkb_state_update_mask(s.keyState, depressed, latched, locked, 0, 0, group);
            auto active = [&](const char* name) {
                return xkb_state_mod_name_is_active(s.keyState, name, XKB_STATE_MODS_EFFECTIVE) > 0;
            };
            s.modifiers =
                Qt::KeyboardModifiers::fromInt(int(qtModifiersOf(active(XKB_MOD_NAME_SHIFT), active(XKB_MOD_NAME_CTRL),
                                                                 active(XKB_MOD_NAME_ALT), active(XKB_MOD_NAME_LOGO))));
#else
            (void)data, (void)depressed, (void)latched, (void)locked, (void)group;
#endif
        },
    .repeat_info = [](void* data, wl_keyboard*, std::int32_t rate,
                      std::int32_t delay) { static_cast<Shell*>(data)->repeat.setTiming(rate, delay); },
};

} // namespace

const wl_seat_listener seatListener = {
    .capabilities = [](void* data, wl_seat*,
                       std::uint32_t capabilities) { static_cast<Shell*>(data)->seatCapabilities(capabilities); },
    .name = [](void*, wl_seat*, const char*) {},
};

// Called whenever devices come or go. Each object is created once, however often its capability is
// announced.
void Shell::seatCapabilities(std::uint32_t capabilities) {
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (hasPointer && !pointer) {
        pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(pointer, &pointerListener, this);
    } else if (!hasPointer && pointer) {
        wl_pointer_release(pointer);
        pointer = nullptr;
        // No leave can come from a released pointer, so the surface is forgotten here; the
        // keyboard's is likewise below.
        pointerOver = nullptr;
    }
    if (hasKeyboard && !keyboard) {
        keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keyboard, &keyboardListener, this);
    } else if (!hasKeyboard && keyboard) {
        wl_keyboard_release(keyboard);
        keyboard = nullptr;
        keysTo = nullptr;
    }
}

// ---- The pointer's shape ------------------------------------------------------------------

Qt::CursorShape Shell::wantedShape() const {
    if (const QCursor* override = QApplication::overrideCursor())
        return override->shape();
    if (!pointerOver)
        return Qt::ArrowCursor;
    QWidget& window = pointerOver->window;
    // While a button is down the pressed widget decides, so the shape does not change when a drag
    // leads over its neighbours.
    QWidget* widget = pressedIn ? pressedIn.data() : window.childAt(pointerAt.toPoint());
    for (; widget; widget = widget->parentWidget()) {
        if (widget->testAttribute(Qt::WA_SetCursor))
            return widget->cursor().shape();
        // Stops at the window: a parent beyond it is not what the pointer is over.
        if (widget == &window)
            break;
    }
    // Reached when no child lies under the pointer, where the window's own cursor has not been
    // looked at yet.
    return window.testAttribute(Qt::WA_SetCursor) ? window.cursor().shape() : Qt::ArrowCursor;
}

#ifdef HARBEX_HAVE_WAYLAND_CURSOR

namespace {

// The theme's names for a shape, best first (the freedesktop names, then X11's older ones).
std::vector<const char*> cursorNames(Qt::CursorShape shape) {
    // Themes differ in the names they have, so every list ends in left_ptr, the plain arrow, as
    // the last resort.
    switch (shape) {
    case Qt::PointingHandCursor: return {"pointer", "hand2", "hand1", "left_ptr"};
    case Qt::OpenHandCursor: return {"grab", "openhand", "hand1", "left_ptr"};
    case Qt::ClosedHandCursor: return {"grabbing", "closedhand", "fleur", "left_ptr"};
    case Qt::IBeamCursor: return {"text", "xterm", "left_ptr"};
    case Qt::SizeHorCursor: return {"ew-resize", "sb_h_double_arrow", "h_double_arrow", "left_ptr"};
    case Qt::SizeVerCursor: return {"ns-resize", "sb_v_double_arrow", "v_double_arrow", "left_ptr"};
    case Qt::CrossCursor: return {"crosshair", "cross", "left_ptr"};
    case Qt::DragCopyCursor: return {"copy", "dnd-copy", "left_ptr"};
    case Qt::DragLinkCursor: return {"alias", "dnd-link", "left_ptr"};
    case Qt::ForbiddenCursor: return {"not-allowed", "crossed_circle", "left_ptr"};
    case Qt::WaitCursor: return {"wait", "watch", "left_ptr"};
    case Qt::BusyCursor: return {"progress", "left_ptr_watch", "left_ptr"};
    default: return {"default", "left_ptr"};
    }
}
#endif

} // namespace

// Shows the wanted shape if it is not shown already. The ways out before the end leave shownShape
// as it was, so the next call tries again.
void Shell::updateCursor() {
    if (!pointer || (!pointerOver && !overCatcher))
        return;
    const Qt::CursorShape shape = wantedShape();
    // The catcher has no window to find an output for and uses scale 1.
    const Output* output = pointerOver ? outputFor(pointerOver->window.geometry()) : nullptr;
    const int scale = output ? std::max(1, output->scale) : 1;
    // Saves a request on each call; the enter handler empties shownShape to get past this, because
    // a shape set for an earlier enter no longer holds.
    if (shownShape == shape && shownScale == scale)
        return;
#ifdef HARBEX_HAVE_WAYLAND_CURSOR
    if (!cursorTheme || cursorThemeScale != scale) {
        if (cursorTheme)
            wl_cursor_theme_destroy(cursorTheme);
        // The desktop's theme and size, as the toolkits read them; the pixels at the output's scale.
        const QByteArray themeName = qgetenv("XCURSOR_THEME");
        // Zero if the variable is unset or no number, and then 24 is used: at scale 2 the theme is
        // loaded at 48 pixels.
        const int size = qEnvironmentVariableIntValue("XCURSOR_SIZE");
        cursorTheme = wl_cursor_theme_load(themeName.isEmpty() ? nullptr : themeName.constData(),
                                           (size > 0 ? size : 24) * scale, shm);
        cursorThemeScale = scale;
    }
    if (!cursorTheme)
        return;
    wl_cursor* cursor = nullptr;
    for (const char* name : cursorNames(shape))
        if ((cursor = wl_cursor_theme_get_cursor(cursorTheme, name)))
            break;
    if (!cursor || cursor->image_count == 0)
        return;
    // A moving shape (the busy ones) shows its first picture.
    wl_cursor_image* image = cursor->images[0];
    // The buffer belongs to the theme and must not be destroyed here.
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (!buffer)
        return;
    // One surface serves all shapes: later ones only attach another buffer to it.
    if (!cursorSurface)
        cursorSurface = wl_compositor_create_surface(compositor);
    wl_surface_set_buffer_scale(cursorSurface, scale);
    wl_surface_attach(cursorSurface, buffer, 0, 0);
    wl_surface_damage_buffer(cursorSurface, 0, 0, int(image->width), int(image->height));
    wl_surface_commit(cursorSurface);
    // The hot spot is given in the picture's pixels but wanted in the surface's points: 8 pixels
    // at scale 2 are 4. The serial must be that of the latest enter, or the compositor ignores the
    // request.
    wl_pointer_set_cursor(pointer, pointerSerial, cursorSurface, int(image->hotspot_x) / scale,
                          int(image->hotspot_y) / scale);
    shownShape = shape;
    shownScale = scale;
    flush();
#endif
}

} // namespace harbex::ui::wayland

#endif
