#include "app/utils/toast_reading_time.h"

#include <algorithm>

#include <QRegularExpression>

std::chrono::milliseconds toastReadingTime(const QString& text, bool hasAction)
{
    using std::chrono::milliseconds;
    // Unicode white space, as the texts may come from anywhere (no-break spaces included).
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const qsizetype words = text.trimmed().split(whiteSpace, Qt::SkipEmptyParts).size();
    milliseconds duration = milliseconds(1000) + milliseconds(words * 60000 / 200);
    if (hasAction)
        duration += milliseconds(2000);
    return std::clamp(duration, milliseconds(4000), milliseconds(12000));
}
