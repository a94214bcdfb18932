/*
 * Talks to the X server through Xlib on Linux; elsewhere preparing does nothing and a capture
 * comes back empty. Preparation holds one connection open for the life of the process, while each
 * capture opens and closes its own. A capture finds where the window sits on the root window,
 * copies that rectangle and repacks each pixel by the image's colour masks.
 */
#include "support/VirtualDisplay.h"

// Kept apart from any JUCE header: Xlib's macros clash with its names.
#if defined(__linux__)
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
 #include <cstdlib>
#endif

void prepareVirtualDisplay()
{
#if defined(__linux__)
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
        return;

    // Static, so a repeat call reuses the first connection, or the first failure, instead of
    // opening another.
    static Display* keepAlive = XOpenDisplay (nullptr);
    if (keepAlive == nullptr)
        return;

    const char* atoms[] = { "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS", "WM_STATE",
                            "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS",
                            "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_FULLSCREEN",
                            "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
                            "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS" };
    // False makes the server create an atom that does not exist yet; True would only look it up.
    for (const char* atom : atoms)
        XInternAtom (keepAlive, atom, False);
    XSync (keepAlive, False);
#endif
}

std::vector<std::uint32_t> captureWindowPixels (void* nativeWindow, int width, int height)
{
    std::vector<std::uint32_t> pixels;
#if defined(__linux__)
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr || nativeWindow == nullptr || width <= 0 || height <= 0)
    {
        if (display != nullptr)
            XCloseDisplay (display);
        return pixels;
    }

    // Read from the root window at the window's place: an embedded child
    // window of another depth (a plug-in's own window) reads as undefined
    // through its parent, while the screen holds what is shown.
    const auto window = (Window) reinterpret_cast<std::uintptr_t> (nativeWindow);
    const Window root = DefaultRootWindow (display);
    XSync (display, False);
    int x0 = 0, y0 = 0;
    Window child = 0;
    // Maps the window's corner (0, 0) to root coordinates, since the image is read from the root.
    XTranslateCoordinates (display, window, root, 0, 0, &x0, &y0, &child);
    if (XImage* image = XGetImage (display, root, x0, y0, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap))
    {
        // Shifts the mask's lowest set bit down to bit 0 and keeps eight bits: mask 0xff00 gives a
        // shift of 8, so pixel 0x123456 yields 0x34. The zero test stops the loop from running
        // forever on an empty mask.
        const auto channel = [] (unsigned long pixel, unsigned long mask)
        {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0)
            {
                mask >>= 1;
                ++shift;
            }
            return (std::uint32_t) ((pixel >> shift) & 0xff);
        };
        pixels.reserve ((size_t) width * (size_t) height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto p = XGetPixel (image, x, y);
                pixels.push_back ((channel (p, image->red_mask) << 16) | (channel (p, image->green_mask) << 8)
                                  | channel (p, image->blue_mask));
            }
        XDestroyImage (image);
    }
    XCloseDisplay (display);
#else
    (void) nativeWindow;
    (void) width;
    (void) height;
#endif
    return pixels;
}
