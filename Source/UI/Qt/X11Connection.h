#pragma once

// The application's own connection to the X server, shared by the X11 files of
// this folder (only built with libxcb's headers).

#ifdef HARBEX_HAVE_XCB
#include <xcb/xcb.h>

namespace harbex::ui::x11 {

// Qt's connection; none off the xcb platform.
xcb_connection_t* connection();
// The first screen of the connection (its root window and visuals); none without one.
const xcb_screen_t* firstScreen(xcb_connection_t* c);

} // namespace harbex::ui::x11
#endif
