#pragma once

#include <memory>

#include <QString>

#include "platform/reactive/stream_controller.h"

// The broadcast stream of changed table names that keeps the live queries current. Every write through the
// adapters announces its table here; delivery is queued on the event loop (see stream.h), so live queries
// refresh after the writing call has returned.
using ChangeListener = StreamController<QString>;

inline std::shared_ptr<ChangeListener> makeChangeListener()
{
    return std::make_shared<ChangeListener>();
}
