// Test entry: the thread that runs the tests is the program's main thread,
// so hand-overs from worker threads reach it while a test pumps.
#include <gtest/gtest.h>

#include "platform/main_thread.h"

int main(int argc, char** argv) {
    platform::main_thread::attach();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
