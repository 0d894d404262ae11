/*
 * GoogleTest calls these overloads when an assertion fails, so values and method calls appear as
 * their describe() text instead of a byte dump.
 */
#pragma once

// Readable GoogleTest output for channel values.
#include <ostream>

#include "platform/channels/encodable_value.h"
#include "platform/channels/standard_method_codec.h"

inline void PrintTo(const EncodableValue& value, std::ostream* os)
{
    *os << value.describe().toStdString();
}

inline void PrintTo(const MethodCall& call, std::ostream* os)
{
    *os << "MethodCall(" << call.method.toStdString() << ", " << call.arguments.describe().toStdString() << ')';
}
