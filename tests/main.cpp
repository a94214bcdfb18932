#include "support/TestMain.h"
#include "support/VirtualDisplay.h"

// The shell and editor tests; the editor's windows open on a display when
// one is set.
int main (int argc, char** argv)
{
    return runTestProgram (argc, argv, prepareVirtualDisplay);
}
