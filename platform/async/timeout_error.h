#pragma once

#include "platform/errors/errors.h"

// An awaited operation did not finish within its time limit. The message is technical
// ("timed out after 90000 ms"); what the user reads comes from the caller.
class TimeoutError : public LumrikError {
public:
    using LumrikError::LumrikError;
};
