#include "app/data/services/access/pin_utils.h"

#include <QRegularExpression>

namespace {

bool isRun(const QString& pin, int step)
{
    if (pin.size() < 2)
        return false;
    for (const QChar c : pin) {
        if (c < u'0' || c > u'9')
            return false;
    }
    for (qsizetype i = 1; i < pin.size(); ++i) {
        const int previous = pin[i - 1].unicode() - u'0';
        const int digit = pin[i].unicode() - u'0';
        if (digit != (previous + step + 10) % 10)
            return false;
    }
    return true;
}

bool holdsYear(const QString& pin)
{
    for (qsizetype i = 0; i + 4 <= pin.size(); ++i) {
        bool ok = false;
        const int value = pin.mid(i, 4).toInt(&ok);
        // Four digits only: toInt would also take a sign or blanks.
        static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
        if (ok && fourDigits.match(pin.mid(i, 4)).hasMatch() && value >= 1900 && value <= 2099)
            return true;
    }
    return false;
}

} // namespace

std::optional<QString> PinUtils::weakPinReason(const QString& pin)
{
    const QString trimmed = pin.trimmed();
    static const QRegularExpression threeEqual(QStringLiteral("(\\d)\\1\\1"));
    if (threeEqual.match(trimmed).hasMatch())
        return QStringLiteral("Keine drei gleichen Ziffern hintereinander.");
    if (isRun(trimmed, 1) || isRun(trimmed, -1))
        return QStringLiteral("Keine fortlaufende Zahlenfolge.");
    if (holdsYear(trimmed))
        return QStringLiteral("Keine Jahreszahlen.");
    return std::nullopt;
}
