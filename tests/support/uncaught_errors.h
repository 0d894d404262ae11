#pragma once

#include <exception>
#include <utility>
#include <vector>

#include <QString>

#include "platform/errors/error_hook.h"

namespace lumrik::test {

// Collects what reaches the uncaught-error handler while it lives; restores the previous handler after.
class UncaughtErrors {
public:
    UncaughtErrors()
        : previous_(setUncaughtErrorHandler([this](std::exception_ptr e) { messages.push_back(describeError(e)); }))
    {
    }
    ~UncaughtErrors() { setUncaughtErrorHandler(std::move(previous_)); }
    UncaughtErrors(const UncaughtErrors&) = delete;
    UncaughtErrors& operator=(const UncaughtErrors&) = delete;

    std::vector<QString> messages;

private:
    UncaughtErrorHandler previous_;
};

} // namespace lumrik::test
