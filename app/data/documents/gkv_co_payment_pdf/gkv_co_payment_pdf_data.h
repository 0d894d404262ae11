#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "app/data/billing/gkv/gkv_co_payment.h"
#include "app/data/entities/office.h"
#include "platform/values/date_time.h"

// One co-payment document's input: the request, the failed-collection form or the receipt.
struct GkvCoPaymentPdfData {
    Office office;
    // Already embeddable (pdfSafeImageBytes).
    std::optional<QByteArray> logoBytes;
    QString patientName;
    QString patientStreet;
    QString patientCity;
    // The prescription's issue date, else its date.
    std::optional<DateTime> prescriptionDate;
    qint64 amountCents = 0;
    // Request date, collection date or today.
    DateTime date;
    std::optional<DateTime> paymentDeadline;
    std::optional<QString> receiptNumber;
    QString salutation;
    std::vector<GkvCoPaymentAttempt> attempts;
    std::optional<QString> insurerName;
};
