/*
 * Turns a decoded channel value into text by visiting its variant: scalars map straight to a
 * string, while lists and maps call back into `channelText` for each entry, so nesting of any
 * depth comes out in one string. Byte and number lists share one template for the bracketed form.
 * Strings are neither quoted nor escaped, so the result cannot be parsed back: a list of "a, b"
 * and a list of "a" and "b" both give "[a, b]".
 */
#include "app/data/services/devices/channel_text.h"

#include <QStringList>

#include "platform/values/row.h"

namespace {

template<class List>
QString numbersText(const List& values)
{
    QStringList parts;
    for (const auto value : values) {
        if constexpr (std::is_floating_point_v<std::decay_t<decltype(value)>>)
            parts.append(textForm(Row(double(value))));
        else
            parts.append(QString::number(value));
    }
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

struct TextVisitor {
    QString operator()(std::monostate) const { return QStringLiteral("null"); }
    QString operator()(bool value) const { return value ? QStringLiteral("true") : QStringLiteral("false"); }
    QString operator()(qint64 value) const { return QString::number(value); }
    QString operator()(double value) const { return textForm(Row(value)); }
    QString operator()(const QString& value) const { return value; }
    QString operator()(const QByteArray& value) const
    {
        QList<int> bytes;
        // `char` may be signed; without the cast the byte 0xFF would be listed as -1 instead of
        // 255.
        for (const char byte : value)
            bytes.append(quint8(byte));
        return numbersText(bytes);
    }
    QString operator()(const QList<qint32>& value) const { return numbersText(value); }
    QString operator()(const QList<qint64>& value) const { return numbersText(value); }
    QString operator()(const QList<float>& value) const { return numbersText(value); }
    QString operator()(const QList<double>& value) const { return numbersText(value); }
    QString operator()(const EncodableList& value) const
    {
        QStringList parts;
        for (const EncodableValue& entry : value)
            parts.append(channelText(entry));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    QString operator()(const EncodableMap& value) const
    {
        QStringList parts;
        for (const auto& [key, entry] : value.entries())
            parts.append(channelText(key) + QStringLiteral(": ") + channelText(entry));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
};

} // namespace

QString channelText(const EncodableValue& value)
{
    // The visit compiles only while the visitor can be called with every alternative of the
    // variant, so a new alternative needs an overload here.
    return std::visit(TextVisitor{}, static_cast<const EncodableVariant&>(value));
}
