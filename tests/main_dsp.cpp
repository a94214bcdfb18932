#include <gtest/gtest.h>

// The engine, delay and effect tests: no display, no editor, no message
// thread; nothing they run starts a timer or sets a Value.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
