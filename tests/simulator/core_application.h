#pragma once

#include <QCoreApplication>

// The Qt application a test needs for timers and processes; gtest_main makes none.
class TestCoreApplication {
public:
    TestCoreApplication() : application_(argc_, argv_) {}

private:
    char name_[16] = "test_simulator";
    char* argv_[2] = {name_, nullptr};
    int argc_ = 1;
    QCoreApplication application_;
};
