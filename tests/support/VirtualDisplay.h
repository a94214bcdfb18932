#pragma once

// The framework names several window-manager atoms only "if they exist" and
// then sets properties with them; on a bare virtual display (no window
// manager, nothing interned yet) that is atom 0 and Xlib ends the process.
// Creating them first, on a connection kept open so the server does not
// reset, lets windows open there as they do on a desktop.
void prepareVirtualDisplay();

#include <cstdint>
#include <vector>

// The pixels of a window as the display shows them, children included (on a
// display without compositing, such as Xvfb: what is on the screen in that
// window's area, so nothing may cover it), row by row as 0xRRGGBB. Empty when
// it cannot be read.
std::vector<std::uint32_t> captureWindowPixels (void* nativeWindow, int width, int height);
