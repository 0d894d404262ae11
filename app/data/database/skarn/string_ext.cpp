/*
 * Compares two texts without regard to case, on lower-case copies.
 */
#include "app/data/database/skarn/string_ext.h"

#include <QString>

namespace StringExt {

bool equals(QStringView text, QStringView other)
{
    return text.toString().toLower() == other.toString().toLower();
}

} // namespace StringExt
