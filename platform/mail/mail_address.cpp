#include "platform/mail/mail_address.h"

#include <algorithm>

#include <QByteArrayList>

using namespace Qt::StringLiterals;

QString sanitizeMailHeaderText(const QString& text)
{
    QString clean = text;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const char16_t code = clean.at(i).unicode();
        if (code < 0x20 || code == 0x7F || code == 0x2028 || code == 0x2029 || (code >= 0x80 && code < 0xA0)) {
            clean[i] = u' ';
        } else if (QChar::isHighSurrogate(code) && i + 1 < clean.size() && clean.at(i + 1).isLowSurrogate()) {
            ++i;
        } else if (QChar::isSurrogate(code)) {
            // Alone it encodes nothing; paired with its neighbour it would spoil that character.
            clean[i] = QChar::ReplacementCharacter;
        }
    }
    return clean;
}

namespace {

// Lines are folded before a blank once they would pass kFoldWidth, and never exceed kMaxLineLength
// (both without the CRLF).
constexpr qsizetype kFoldWidth = 78;
constexpr qsizetype kMaxLineLength = 998;
constexpr qsizetype kMaxEncodedWord = 75;
// "=?UTF-8?B?" and "?=".
constexpr qsizetype kEncodedWordFrame = 12;
// The narrowest first word when the header's name leaves less room.
constexpr qsizetype kMinFirstWord = 24;

bool isAscii(const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// The text split before each blank: the places a fold may go, so unfolding gives the text back unchanged.
QStringList foldSegments(const QString& text)
{
    QStringList segments;
    qsizetype start = 0;
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (text.at(i) == u' ') {
            segments << text.mid(start, i - start);
            start = i;
        }
    }
    segments << text.mid(start);
    return segments;
}

// ASCII text without a word a reader could take for an encoded word ("=?charset?B?...?=") or one too long
// for a line: it goes out as it is, folded.
bool canStayPlain(const QString& text, qsizetype used)
{
    if (!isAscii(text) || text.contains(u"=?"_s))
        return false;
    const QStringList segments = foldSegments(text);
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if ((i == 0 ? used : 0) + segments[i].size() > kMaxLineLength)
            return false;
    }
    return true;
}

QByteArray foldPlain(const QString& text, qsizetype used)
{
    QByteArray folded;
    qsizetype line = used;
    bool lineHasText = false;
    for (const QString& segment : foldSegments(text)) {
        if (lineHasText && line + segment.size() > kFoldWidth) {
            folded += "\r\n";
            line = 0;
        }
        folded += segment.toLatin1();
        line += segment.size();
        lineHasText = lineHasText || !segment.trimmed().isEmpty();
    }
    return folded;
}

// The bytes of text one encoded word of `width` characters holds.
qsizetype wordBytes(qsizetype width)
{
    return 3 * ((width - kEncodedWordFrame) / 4);
}

QByteArray encodedWords(const QString& text, qsizetype used)
{
    QByteArrayList words;
    QByteArray chunk;
    qsizetype limit = wordBytes(std::clamp(kFoldWidth - used, kMinFirstWord, kMaxEncodedWord));
    // Whole characters only (the text holds no lone surrogate), so every word decodes on its own.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        i += length - 1;
        if (!chunk.isEmpty() && chunk.size() + bytes.size() > limit) {
            words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
            chunk.clear();
            // A continuation line is a blank and one word.
            limit = wordBytes(kMaxEncodedWord);
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << "=?UTF-8?B?" + chunk.toBase64() + "?=";
    return words.join("\r\n ");
}

// The length of the last line of a folded value that started `used` characters into its line.
qsizetype lastLineLength(const QByteArray& value, qsizetype used)
{
    const qsizetype fold = value.lastIndexOf('\n');
    return fold < 0 ? used + value.size() : value.size() - fold - 1;
}

} // namespace

QByteArray encodeMimeHeaderWord(const QString& text, qsizetype used)
{
    const QString clean = sanitizeMailHeaderText(text);
    if (canStayPlain(clean, used))
        return foldPlain(clean, used);
    return encodedWords(clean, used);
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

QByteArray encodeMailbox(const QString& name, const QString& address, qsizetype used)
{
    const QString cleanName = sanitizeMailHeaderText(name).trimmed();
    const QByteArray cleanAddress = sanitizeMailHeaderText(address).trimmed().toLatin1();
    if (cleanName.isEmpty())
        return cleanAddress;
    QByteArray shown;
    static const QString specials = u"()<>[]:;@\\,.\""_s;
    bool quote = false;
    for (const QChar c : cleanName)
        quote = quote || specials.contains(c);
    if (!quote || !canStayPlain(cleanName, used + 2)) {
        shown = encodeMimeHeaderWord(cleanName, used);
    } else {
        QString quoted = cleanName;
        quoted.replace(u'\\', u"\\\\"_s).replace(u'"', u"\\\""_s);
        shown = foldPlain(u'"' + quoted + u'"', used);
    }
    const QByteArray angle = " <" + cleanAddress + ">";
    if (lastLineLength(shown, used) + angle.size() > kFoldWidth)
        return shown + "\r\n" + angle;
    return shown + angle;
}
