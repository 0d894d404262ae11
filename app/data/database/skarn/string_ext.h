#pragma once

#include <QStringView>

namespace StringExt {

// Table names compare like this: equal when their lower-case forms are equal.
bool equals(QStringView text, QStringView other);

} // namespace StringExt
