#pragma once

#include <QString>

// A practice's invoice number as it is printed: "R", year and month of `atMicros` in local time, and the
// practice's running counter of five digits ("R2612-00108"). The counter runs on across months. Both
// backends number invoices so, and the demo data writes its invoices' numbers the same way.
QString practiceInvoiceNumber(qint64 counter, qint64 atMicros);
