#pragma once

#include <exception>
#include <functional>
#include <string>

// The last resort for an exception that escaped an event handler (a timer tick, a posted call): the event
// loop must go on, so whoever catches it hands it here. The program installs a handler that shows an error
// box and writes a crash report; until then it goes to stderr.
using UnhandledExceptionHandler = std::function<void(const std::exception_ptr&)>;

// An empty handler restores the default. Safe to call from any thread.
void SetUnhandledExceptionHandler(UnhandledExceptionHandler handler);

// Never throws, whatever the installed handler does.
void ReportUnhandledException(const std::exception_ptr& error) noexcept;

// The exception's what() text, or a fixed text for anything not derived from std::exception.
std::string DescribeException(const std::exception_ptr& error);
