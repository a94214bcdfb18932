#pragma once

// The body of both test programs' main: the user folders pointed at a scratch
// folder, beforeJuce (when given) run before the framework starts, then every
// test on the message thread.
int runTestProgram (int argc, char** argv, void (*beforeJuce)());
