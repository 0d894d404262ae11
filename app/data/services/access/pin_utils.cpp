/*
 * Creates and checks unlock PINs. A new PIN passes the format check and then the weakness rules,
 * which look for repeated digits, runs and years. Hashing and comparing are left to pin_hash; the
 * salt made here has to be stored with the hash, because verifyPin needs the same one again.
 */
#include "app/data/services/access/pin_utils.h"

#include <array>

#include <QByteArray>
#include <QRandomGenerator>

#include "platform/crypto/pin_hash.h"

using namespace Qt::StringLiterals;

namespace {

// Deliberately narrower than QChar::isDigit, which also accepts the digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool hasThreeEqualDigitsInARow(const QString& pin)
{
    for (qsizetype i = 2; i < pin.size(); ++i) {
        if (isAsciiDigit(pin[i]) && pin[i] == pin[i - 1] && pin[i] == pin[i - 2])
            return true;
    }
    return false;
}

// Every digit the previous one plus `step` (1 or 9, i.e. minus 1) modulo 10.
bool isRun(const QString& pin, int step)
{
    // Step 9 counts down without a negative remainder: for "0987", (0 + 9) % 10 is 9, (9 + 9) % 10
    // is 8 and (8 + 9) % 10 is 7. The characters have to be digits, which the caller checks.
    for (qsizetype i = 1; i < pin.size(); ++i) {
        if ((pin[i - 1].unicode() - u'0' + step) % 10 != pin[i].unicode() - u'0')
            return false;
    }
    return true;
}

bool isRunOverTheWholePin(const QString& pin)
{
    // For fewer than two characters isRun has nothing to compare and would return true.
    if (pin.size() < 2)
        return false;
    for (QChar c : pin) {
        if (!isAsciiDigit(c))
            return false;
    }
    return isRun(pin, 1) || isRun(pin, 9);
}

bool containsYear(const QString& pin)
{
    // Slides a window of four over the PIN: "519874" gives 5198, which is out of range, then 1987,
    // which is a hit. A four-digit PIN has just one window.
    for (qsizetype start = 0; start + 4 <= pin.size(); ++start) {
        int value = 0;
        bool digits = true;
        for (qsizetype i = start; i < start + 4 && digits; ++i) {
            digits = isAsciiDigit(pin[i]);
            value = value * 10 + (pin[i].unicode() - u'0');
        }
        if (digits && value >= 1900 && value <= 2099)
            return true;
    }
    return false;
}

} // namespace

QString PinUtils::generateSalt()
{
    std::array<quint32, 4> words{};
    // fillRange counts 32-bit words, not bytes: four words make the 16 bytes encoded below.
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray bytes(reinterpret_cast<const char*>(words.data()), qsizetype(sizeof(words)));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

QString PinUtils::hashPin(const QString& pin, const QString& salt)
{
    return pin_hash::memoryHardHash(pin, salt);
}

bool PinUtils::verifyPin(const QString& storedHash, const QString& pin, const QString& salt)
{
    return pin_hash::verify(storedHash, pin, salt);
}

bool PinUtils::needsRehash(const QString& storedHash)
{
    return !pin_hash::isCurrent(storedHash);
}

bool PinUtils::hasValidFormat(const QString& pin, int length)
{
    if (pin.size() != length)
        return false;
    for (QChar c : pin) {
        if (!isAsciiDigit(c))
            return false;
    }
    return true;
}

std::optional<QString> PinUtils::weakPinReason(const QString& pin)
{
    // Trimming applies to the weakness rules only; hasValidFormat counts spaces and rejects them.
    const QString trimmed = pin.trimmed();
    if (hasThreeEqualDigitsInARow(trimmed))
        return u"Keine drei gleichen Ziffern hintereinander."_s;
    if (isRunOverTheWholePin(trimmed))
        return u"Keine fortlaufende Zahlenfolge."_s;
    if (containsYear(trimmed))
        return u"Keine Jahreszahlen."_s;
    // "1357" gets here: no digit repeats, the step from 1 to 3 is no run in either direction, and
    // 1357 is below 1900.
    return std::nullopt;
}

bool PinUtils::isValidPin(const QString& pin, int length)
{
    return hasValidFormat(pin, length) && !weakPinReason(pin);
}
