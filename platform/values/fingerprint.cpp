/*
 * Hashes a text unit by unit and escapes separator characters in a text; the two functions are
 * independent and keep no state.
 */
#include "platform/values/fingerprint.h"

quint32 fnv1a32Hash(const QString& text)
{
    quint32 hash = 0x811C9DC5u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 0x01000193u; // unsigned arithmetic wraps modulo 2^32
    }
    return hash;
}

QString canonicalFingerprintEscape(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        // The backslash counts too: a value ending in one would otherwise escape the separator
        // that follows it.
        if (c == u'\\' || c == u'=' || c == u',' || c == u':' || c == u'|')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}
