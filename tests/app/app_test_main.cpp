#include "app/kdt_application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Listing the cases happens outside ctest's environment too; no run may need a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    TKdtApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
