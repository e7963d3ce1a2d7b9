/*
 * Test entry point: sets up GoogleTest, makes sure a TKdtApplication widgets application exists,
 * then runs every registered test.
 */
#include "app/kdt_application.h"
#include "tests/support/widgets_app.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    EnsureWidgetsApp<TKdtApplication>();
    return RUN_ALL_TESTS();
}
