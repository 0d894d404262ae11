#pragma once

// The 32-pixel round avatar of a sent-mail list entry, painted into its table cell: the recipient count
// of a group ("99+" above 99), else the recipient's initials ("??" without a name), on the secondary colour.

#include <QRectF>
#include <QString>

#include "app/ui/office/screens/communication/communication_entries.h"

class QPainter;

class PatientOrErrorAvatar {
public:
    static constexpr int kSize = 32;

    static QString labelFor(const SentEmailListEntry& entry);
    // The circle at the left of `rect`, vertically centred.
    static void paint(QPainter& painter, const QRectF& rect, const SentEmailListEntry& entry);
};
