#pragma once

// Whether an invoice counts as billed, and the status pill every invoice list shows. Status and type are
// compared trimmed and lower-cased ("Issued " is "issued").

#include <optional>

#include <QColor>
#include <QString>

#include "app/data/entities/invoice.h"
#include "platform/values/date_time.h"

// The payment period of a dunning notice when the practice has not set `invoice_dunning_after_days`. One
// value for the overview, the invoice screens and the letter, so that an invoice never turns overdue
// while the letter's deadline still runs.
inline constexpr int kDefaultInvoiceDunningAfterDays = 30;

// The theme's status teal and green, a shade darker than before so that white pill text reads (4.5 : 1).
inline const QColor kInvoicePillTeal{0x00, 0x7F, 0x96}; // a neutral state
inline const QColor kInvoicePillRed{0xC3, 0x4A, 0x36};  // needs action
inline const QColor kInvoicePillGreen{0x30, 0x84, 0x41}; // open, paid, closed

struct InvoiceStatusPill {
    QString label;
    QColor color;
    bool operator==(const InvoiceStatusPill&) const = default;
};

// Not deleted, no storno invoice, and "issued" or "paid". Every "billed" mark of appointments and
// prescriptions asks this.
bool invoiceCountsAsBilled(const Invoice& invoice);
bool isInvoiceCancelled(const Invoice& invoice);

// The first rule that matches: "Storniert", "Stornorechnung", "Überzahlt" (more assigned than the total),
// none for a paid invoice, "Überfällig" / "Mahnung gesendet" (whole 24-hour days since the dunning
// notice against `dunningPaymentDays`), "Mahnung ausgesetzt", "Teilzahlung" (assigned differs from the
// total), "Erinnerung gesendet", "Entwurf", "Offen", else none. `assignedCents` is the sum of the bank
// transfers assigned to the invoice, none when nothing could be summed; `dunningPaymentDays` the practice's
// `invoice_dunning_after_days`, kDefaultInvoiceDunningAfterDays when unset.
std::optional<InvoiceStatusPill> invoiceStatusPillFor(std::optional<qint64> assignedCents, int dunningPaymentDays,
                                                      const std::optional<DateTime>& dunningSentAt,
                                                      const Invoice& invoice, bool reminderSent, const DateTime& now,
                                                      bool dunningBlocked = false);

// The colour of a pill label; none for a label the invoice screens do not use.
std::optional<QColor> invoiceStatusColor(const QString& label);
// The sentence shown over a pill label; none for other labels.
std::optional<QString> invoiceStatusTooltip(const QString& label);
