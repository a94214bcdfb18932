#pragma once

// The framework names several window-manager atoms only "if they exist" and
// then sets properties with them; on a bare virtual display (no window
// manager, nothing interned yet) that is atom 0 and Xlib ends the process.
// Creating them first, on a connection kept open so the server does not
// reset, lets windows open there as they do on a desktop.
void prepareVirtualDisplay();
