#pragma once

// The invoice editor's decisions that need no screen and no backend: the default positions of billable
// appointments, which stored invoice an editor reopens, the billed days, the number label, the
// unsaved-changes fingerprint, how answers and payer types are read, the autocomplete, and how the
// positions are cut into paper pages.
//
// Decided: only a draft is ever reopened. Issued, paid and cancelled invoices are finished documents;
// reopening them would re-issue a cancelled invoice under its old number or put a paid one back to
// "issued". Billing such work again starts a new draft.

#include <functional>
#include <optional>
#include <vector>

#include <QList>
#include <QString>

#include "app/data/billing/heilpraktiker/heilpraktiker_catalog_entry.h"
#include "app/data/entities/accident_insurer.h"
#include "app/data/entities/appointment_heilpraktiker_item.h"
#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/invoice.h"
#include "app/data/entities/office.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/treatment.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_line_draft.h"
#include "platform/values/row.h"

namespace invoice_editor {

// Not deleted, not marked non-billable, and not a plain cancellation (a no-show or late cancellation stays:
// it may cost a fee).
bool isBillableAppointment(const Appointment& appointment);
// The billable ones, earliest start first.
std::vector<AppointmentWithDetails> billableAppointments(const std::vector<AppointmentWithDetails>& appointments);
// Neither cancelled nor missed.
bool tookPlace(const Appointment& appointment);

// The reopenable draft among `invoices` that `matches`: status "draft", not deleted, not a storno; the
// newest `created_at` first. None when there is none.
std::optional<Invoice> findReopenableInvoice(const std::vector<Invoice>& invoices,
                                             const std::function<bool(const Invoice&)>& matches);
std::optional<Invoice> findExistingInvoice(const std::vector<Invoice>& invoices, qint64 prescriptionId);
std::optional<Invoice> findExistingInvoiceForAppointments(const std::vector<Invoice>& invoices,
                                                          std::optional<qint64> patientId,
                                                          const QList<qint64>& appointmentIds);
std::optional<Invoice> findExistingNoShowInvoice(const std::vector<Invoice>& invoices, qint64 appointmentId);

// The payer type of an invoice: the prescription's insured type, else the patient's insurance type.
std::optional<QString> payerTypeFor(const std::optional<PrescriptionWithDetails>& prescription,
                                    const std::optional<QString>& patientInsuranceType);

// One line per treatment name and price over the appointments that took place; falls back to the
// prescription's treatments, then (without naturopath positions) to one unpriced physiotherapy line.
std::vector<InvoiceLineDraft> buildDefaultItems(const std::vector<AppointmentWithDetails>& tookPlace,
                                                const std::optional<PrescriptionWithDetails>& prescription,
                                                bool noHeilpraktikerItems);
// Booked naturopath positions merged by text and price, in first-seen order.
std::vector<InvoiceLineDraft> buildAppointmentHeilpraktikerItems(const std::vector<AppointmentHeilpraktikerItem>& rows);
std::vector<InvoiceLineDraft> buildHomeVisitFeeItems(const std::vector<AppointmentWithDetails>& tookPlace,
                                                     const std::optional<Office>& office);
// One fee line per missed or late-cancelled appointment whose fee is above 0.
std::vector<InvoiceLineDraft> buildNoShowItems(const std::vector<AppointmentWithDetails>& appointments,
                                               const std::optional<PrescriptionWithDetails>& prescription,
                                               const std::optional<Office>& office);
// The four builders in their order; `heilpraktikerRows` are the booked positions of the appointments that
// took place.
std::vector<InvoiceLineDraft> buildDraftItems(const std::vector<AppointmentWithDetails>& appointments,
                                              const std::vector<AppointmentHeilpraktikerItem>& heilpraktikerRows,
                                              const std::optional<Office>& office,
                                              const std::optional<PrescriptionWithDetails>& prescription);
std::vector<InvoiceLineDraft> linesOfItems(const std::vector<InvoiceItem>& items);
// "(analog )type code – name"
QString heilpraktikerDescription(bool isAnalog, const QString& type, const QString& code, const QString& name);

// Service dates: the user's when there is one per appointment that took place, else the starts.
QList<DateTime> resolveServiceDates(const std::optional<QList<DateTime>>& stored, const QList<DateTime>& starts);
// What is saved: none unless the user moved at least one day; then the whole list.
std::optional<QString> serviceDatesForInvoice(const QList<DateTime>& starts, const std::optional<QList<DateTime>>& stored);

// "Wird beim Erstellen vergeben" without invoice, "Entwurf" for one not stored yet, else its number.
QString invoiceNumberLabel(const std::optional<Invoice>& invoice);
// description|quantity|price joined with ";".
QString fingerprintOf(const std::vector<InvoiceLineDraft>& lines);
// An answer's count: integers as they are, other numbers truncated, texts parsed, anything else 0.
qint64 asInt(const Row& value);
// "self_pay", "accident_insurer" or "insurance".
QString normalizePayerType(const std::optional<QString>& raw);

// The add row's offers: every service block, the treatments not already on the invoice, and (for a
// naturopath) the fee catalogue minus what is on the invoice.
std::vector<InvoiceItemSuggestion> autocompleteSuggestions(const std::vector<InvoiceLineDraft>& items,
                                                           const std::vector<HeilpraktikerServiceBlock>& blocks,
                                                           const std::vector<Treatment>& treatments,
                                                           const QList<HeilpraktikerCatalogEntry>& catalog,
                                                           bool involvesHeilpraktiker,
                                                           const std::optional<QString>& payerType);
std::vector<InvoiceItemSuggestion> matchingSuggestions(const std::vector<InvoiceItemSuggestion>& suggestions,
                                                       const QString& query, int limit = 8);
// The most frequent quantity on the page (the larger on a tie); 1 for an empty page.
qint64 defaultQuantityForSuggestion(const std::vector<InvoiceLineDraft>& pageItems);

struct InvoiceEditorPageSpec {
    int startIndex = 0;
    std::vector<InvoiceLineDraft> items;
    bool showPaymentQr = false;
    bool showTotals = false;
    bool operator==(const InvoiceEditorPageSpec&) const = default;
};

// How many positions fit on the first page beside the dates and the basis line: 4 to 10.
int resolveFirstPageWithoutQrCapacity(const QString& appointmentDatesInline, bool basisLineShown);
std::vector<InvoiceEditorPageSpec> buildInvoiceEditorPageSpecs(const std::vector<InvoiceLineDraft>& items,
                                                               const QString& appointmentDatesInline,
                                                               bool basisLineShown);
// The page on which a new position would land.
int resolveInlineAddPageIndex(const std::vector<InvoiceLineDraft>& items, const QString& appointmentDatesInline,
                              bool basisLineShown);

} // namespace invoice_editor
