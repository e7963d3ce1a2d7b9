/*
 * Starts Google Test, ensures the widgets application exists, then runs every test.
 */
#include "tests/support/widgets_app.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    EnsureWidgetsApp();
    return RUN_ALL_TESTS();
}
