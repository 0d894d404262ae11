#pragma once

#include <QString>

#include "platform/values/row.h"

// The two JSON helpers of the anamnesis forms; neither fails.

// Compact JSON text of the value; "[]" when it has none (NaN or an infinity inside).
QString jsonEncodeSafe(const Row& value);
// The decoded value; an empty list for a text that is not JSON or holds null.
Row jsonDecodeSafe(const QString& text);
