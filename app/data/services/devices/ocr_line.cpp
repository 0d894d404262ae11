/*
 * Builds a recognised line from a loosely typed channel map and prints it. Every number goes
 * through one lenient conversion that takes native numbers first and text second, so a bad entry
 * yields 0.0 instead of an error.
 */
#include "app/data/services/devices/ocr_line.h"

#include <QRegularExpression>

#include "app/data/services/devices/channel_text.h"
#include "platform/values/row.h"

namespace {

QString numberText(double value)
{
    return textForm(Row(value));
}

} // namespace

double OcrLine::toDouble_(const EncodableValue& value)
{
    if (const auto* number = value.getIf<double>())
        return *number;
    if (const auto* integer = value.getIf<qint64>())
        return double(*integer);
    // Decimal notation only, as the other side parses numbers: no "inf", no hexadecimal, no thousands.
    static const QRegularExpression decimal(
        QStringLiteral(R"(^[+-]?(?:NaN|Infinity|(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)$)"));
    // Values of other types come through here as text as well: null becomes "null" and a bool
    // "true", neither matches the pattern, and the result is 0.0.
    const QString text = channelText(value).trimmed();
    if (!decimal.match(text).hasMatch())
        return 0.0;
    // A sign before NaN is accepted and dropped.
    if (text.endsWith(QLatin1String("NaN")))
        return std::numeric_limits<double>::quiet_NaN();
    if (text.endsWith(QLatin1String("Infinity")))
        return text.startsWith(QLatin1Char('-')) ? -std::numeric_limits<double>::infinity()
                                                 : std::numeric_limits<double>::infinity();
    bool ok = false;
    const double parsed = text.toDouble(&ok);
    // The pattern sets no limit on size, so "1e999" passes it; the conversion then reports the
    // overflow and 0.0 is returned.
    return ok ? parsed : 0.0;
}

OcrLine OcrLine::fromMap(const EncodableMap& map)
{
    OcrLine line;
    const EncodableValue text = map.value(QStringLiteral("text"));
    // Null is tested first because `channelText` would turn it into the word "null".
    line.text = text.isNull() ? QString() : channelText(text);
    line.left = toDouble_(map.value(QStringLiteral("left")));
    line.top = toDouble_(map.value(QStringLiteral("top")));
    line.width = toDouble_(map.value(QStringLiteral("width")));
    line.height = toDouble_(map.value(QStringLiteral("height")));
    const EncodableValue confidence = map.value(QStringLiteral("confidence"));
    // Keeps an unknown confidence apart from one of 0.0, which the conversion would make of null.
    if (!confidence.isNull())
        line.confidence = toDouble_(confidence);
    return line;
}

QString OcrLine::toString() const
{
    // One `arg` call fills all places in a single pass, so a recognised text such as "%2" is not
    // replaced itself.
    return QStringLiteral("OcrLine(\"%1\", left: %2, top: %3, width: %4, height: %5, confidence: %6)")
        .arg(text, numberText(left), numberText(top), numberText(width), numberText(height),
             confidence ? numberText(*confidence) : QStringLiteral("null"));
}
