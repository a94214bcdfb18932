#include "support/VirtualDisplay.h"

// Kept apart from any JUCE header: Xlib's macros clash with its names.
#if defined(__linux__)
 #include <X11/Xlib.h>
 #include <cstdlib>
#endif

void prepareVirtualDisplay()
{
#if defined(__linux__)
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
        return;

    static Display* keepAlive = XOpenDisplay (nullptr);
    if (keepAlive == nullptr)
        return;

    const char* atoms[] = { "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE",
                            "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS",
                            "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
                            "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
                            "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS" };
    for (const char* atom : atoms)
        XInternAtom (keepAlive, atom, False);
    XSync (keepAlive, False);
#endif
}
