/*
 * Converts between a scan-data map and a Row by way of JSON text, with image bytes as Base64 in
 * between.
 */
#include "app/data/services/prescriptions/scan/scan_data_row.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

const QString kImageKey = u"_scan_image_bytes"_s;

// JSON has no byte type, so byte arrays become Base64 text whatever their key; bytes 1, 2, 3
// become "AQID". Nested maps are handled by recursion on a copy, which leaves the caller's map
// unchanged.
QVariant jsonSafe(const QVariant& value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toBase64());
    if (value.typeId() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = jsonSafe(it.value());
        return map;
    }
    return value;
}

} // namespace

Row scanDataToRow(const QVariantMap& map)
{
    const QVariantMap safe = jsonSafe(map).toMap();
    return Row::parse(QJsonDocument(QJsonObject::fromVariantMap(safe)).toJson(QJsonDocument::Compact).toStdString());
}

QVariantMap scanDataFromRow(const Row& row)
{
    QVariantMap map = QJsonDocument::fromJson(QByteArray::fromStdString(row.dump())).object().toVariantMap();
    // JSON cannot tell Base64 from other text, so the key decides what is decoded. A missing image
    // or a value that is no text stays as it is.
    if (const QVariant image = map.value(kImageKey); image.typeId() == QMetaType::QString)
        map.insert(kImageKey, QByteArray::fromBase64(image.toString().toLatin1()));
    return map;
}
