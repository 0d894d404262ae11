#pragma once

// Readable failure output for DateTime in GoogleTest assertions.
#include <ostream>

#include "platform/values/date_time.h"

inline void PrintTo(const DateTime& value, std::ostream* out)
{
    *out << value.toIso8601String().toStdString();
}
