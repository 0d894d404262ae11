#pragma once

#include <QString>
#include <QVariantMap>

// A document the AI scan read: its kind as the scan reported it ("unknown" when it reported none) and the
// fields it recognised.
struct ScanDocumentResult {
    QString type;
    QVariantMap data;

    bool isPrescription() const { return type == u"prescription"; }
    bool isIdOrDocument() const { return type == u"id_or_document"; }
};
