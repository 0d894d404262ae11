#pragma once

#include <QString>

// A display label paired with a value, for choice lists.
template <class T>
struct LabelValue {
    QString label;
    T value;
};
