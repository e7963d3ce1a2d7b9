/*
 * Keeps one process-wide handler behind a mutex. ReportUnhandledException copies it under the lock
 * and calls the copy outside it. When no handler is installed or the handler throws, it falls back
 * to a stderr line built by DescribeException.
 */
#include "common/unhandled_exception.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace {

std::mutex handlerMutex;
UnhandledExceptionHandler installedHandler;

void WriteToStderr(const std::exception_ptr& error) {
    std::fprintf(stderr, "Unhandled exception: %s\n", DescribeException(error).c_str());
}

} // namespace

void SetUnhandledExceptionHandler(UnhandledExceptionHandler handler) {
    const std::lock_guard lock(handlerMutex);
    installedHandler = std::move(handler);
}

void ReportUnhandledException(const std::exception_ptr& error) noexcept {
    try {
        UnhandledExceptionHandler handler;
        {
            const std::lock_guard lock(handlerMutex);
            // Calling a copy outside the lock lets the handler itself call
            // SetUnhandledExceptionHandler without locking the non-recursive mutex twice.
            handler = installedHandler;
        }
        if (handler) {
            handler(error);
            return;
        }
    } catch (...) {
        // A handler that fails leaves us where we started: the default still tells someone.
    }
    try {
        WriteToStderr(error);
    } catch (...) {
    }
}

std::string DescribeException(const std::exception_ptr& error) {
    try {
        if (error) {
            // A null pointer skips the rethrow and yields the fixed text.
            std::rethrow_exception(error);
        }
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return "unknown exception";
}
