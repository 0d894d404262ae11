/*
 * Decodes UTF-8, taking a decoder of its own only for text that starts with a byte order mark.
 */
#include "platform/values/utf8_text.h"

#include <QByteArrayView>
#include <QStringDecoder>

QString utf8Text(std::string_view utf8)
{
    const QByteArrayView bytes(utf8.data(), qsizetype(utf8.size()));
    if (!bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes);
    // ConvertInitialBom makes the decoder hand the mark on as U+FEFF.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}
