/*
 * Orders version texts by number instead of by character, so "1.10.0" ranks above "1.9.3". The
 * first pair of parts that differs decides.
 */
#include "app/utils/version_utils.h"

#include <QStringList>

namespace {

QStringList partsOf(const QString& version)
{
    const qsizetype plus = version.indexOf(u'+');
    return (plus < 0 ? version : version.left(plus)).trimmed().split(u'.');
}

qint64 numberAt(const QStringList& parts, qsizetype index)
{
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const qint64 value = parts[index].trimmed().toLongLong(&ok);
    // A part has to be a number as a whole: "3-beta" counts as 0, not as 3.
    return ok ? value : 0;
}

} // namespace

int compareVersions(const QString& a, const QString& b)
{
    const QStringList left = partsOf(a);
    const QStringList right = partsOf(b);
    // Running to the longer length makes "1.2" equal to "1.2.0" and lower than "1.2.1".
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 x = numberAt(left, i);
        const qint64 y = numberAt(right, i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool isVersionLower(const QString& a, const QString& b)
{
    return compareVersions(a, b) < 0;
}
