#include "support/TestMain.h"

// The engine, delay and effect tests: no display, no editor.
int main (int argc, char** argv)
{
    return runTestProgram (argc, argv, nullptr);
}
