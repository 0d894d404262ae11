#include "platform/mail/mail_address.h"

#include <QByteArrayList>

using namespace Qt::StringLiterals;

QString sanitizeMailHeaderText(const QString& text)
{
    QString clean = text;
    for (QChar& c : clean) {
        const char16_t code = c.unicode();
        if (code < 0x20 || code == 0x7F || code == 0x2028 || code == 0x2029 || (code >= 0x80 && code < 0xA0))
            c = u' ';
    }
    return clean;
}

namespace {

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// "=?UTF-8?B?" + base64 + "?=" stays within 75 characters with at most 45 bytes of text.
constexpr qsizetype kMaxWordBytes = 45;

} // namespace

QByteArray encodeMimeHeaderWord(const QString& text)
{
    const QString clean = sanitizeMailHeaderText(text);
    if (isAscii(clean))
        return clean.toLatin1();
    QByteArrayList words;
    QByteArray chunk;
    // Whole characters only (a surrogate pair stays together), so every word decodes on its own.
    for (qsizetype i = 0; i < clean.size(); ++i) {
        QString one(clean.at(i));
        if (clean.at(i).isHighSurrogate() && i + 1 < clean.size())
            one += clean.at(++i);
        const QByteArray bytes = one.toUtf8();
        if (chunk.size() + bytes.size() > kMaxWordBytes) {
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    return words.join("\r\n ");
}

bool isDeliverableMailAddress(const QString& address)
{
    if (address.isEmpty() || address.size() > 254)
        return false;
    static const QString forbidden = u" \"'<>()[],;:\\"_s;
    for (const QChar c : address) {
        const char16_t code = c.unicode();
        if (code <= 0x20 || code >= 0x7F || forbidden.contains(c))
            return false;
    }
    const qsizetype at = address.indexOf(u'@');
    if (at <= 0 || at != address.lastIndexOf(u'@'))
        return false;
    const QString domain = address.mid(at + 1);
    return domain.contains(u'.') && !domain.startsWith(u'.') && !domain.endsWith(u'.') && !domain.contains(u".."_s);
}

MailboxParts splitMailbox(const QString& mailbox)
{
    const QString text = mailbox.trimmed();
    const qsizetype open = text.lastIndexOf(u'<');
    if (open >= 0 && text.endsWith(u'>')) {
        QString name = text.left(open).trimmed();
        if (name.size() >= 2 && name.startsWith(u'"') && name.endsWith(u'"'))
            name = name.mid(1, name.size() - 2).replace(u"\\\""_s, u"\""_s);
        return {name, text.mid(open + 1, text.size() - open - 2).trimmed()};
    }
    return {QString(), text};
}

QByteArray encodeMailbox(const QString& name, const QString& address)
{
    const QString cleanName = sanitizeMailHeaderText(name).trimmed();
    const QByteArray cleanAddress = sanitizeMailHeaderText(address).trimmed().toLatin1();
    if (cleanName.isEmpty())
        return cleanAddress;
    QByteArray shown;
    if (!isAscii(cleanName)) {
        shown = encodeMimeHeaderWord(cleanName);
    } else {
        static const QString specials = u"()<>[]:;@\\,.\""_s;
        bool quote = false;
        for (const QChar c : cleanName)
            quote = quote || specials.contains(c);
        shown = cleanName.toLatin1();
        if (quote)
            shown = '"' + shown.replace('\\', "\\\\").replace('"', "\\\"") + '"';
    }
    return shown + " <" + cleanAddress + ">";
}
