/*
 * Checks three things: ReportUnhandledException hands each error to the handler set last,
 * DescribeException gives a standard exception's message or "unknown exception", and an exception
 * thrown by the handler itself does not get out.
 */
#include "common/unhandled_exception.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

TEST(UnhandledException, ReachesTheInstalledHandlerWhichMayFailItself) {
    std::string seen;
    SetUnhandledExceptionHandler([&](const std::exception_ptr& error) { seen = DescribeException(error); });
    ReportUnhandledException(std::make_exception_ptr(std::runtime_error("port gone")));
    EXPECT_EQ(seen, "port gone");

    ReportUnhandledException(std::make_exception_ptr(42));
    EXPECT_EQ(seen, "unknown exception");

    SetUnhandledExceptionHandler([](const std::exception_ptr&) { throw std::logic_error("handler broke"); });
    EXPECT_NO_THROW(ReportUnhandledException(std::make_exception_ptr(std::runtime_error("x"))));
    // Clearing the handler keeps the throwing one from reaching later tests.
    SetUnhandledExceptionHandler({});
}
