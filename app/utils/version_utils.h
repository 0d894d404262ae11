#pragma once

#include <QString>

// Version texts compared part by part, as the release notes need them: a build suffix after "+" is cut
// off, the parts between the dots are whole numbers (0 when not a number), a missing part counts as 0.

// Negative when `a` is the lower version, 0 when both are the same, positive when `a` is higher.
int compareVersions(const QString& a, const QString& b);
// Whether `a` is lower than `b`.
bool isVersionLower(const QString& a, const QString& b);
