#pragma once

#include <chrono>

#include <QString>

// How long a toast stays: 1 s plus 300 ms per word (200 words a minute), plus 2 s when it carries an action,
// kept within 4…12 s.
std::chrono::milliseconds toastReadingTime(const QString& text, bool hasAction = false);
