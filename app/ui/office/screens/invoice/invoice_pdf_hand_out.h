#pragma once

// Printing and saving an invoice's kept PDF from a place that may be gone by the time the user presses the
// button (a toast's "Drucken" and "PDF speichern" after finalising): the services are held here, never a
// screen, and the outcome is told over the page the user is on then, a failure with its reason.

#include <memory>

#include <QCoro/QCoroTask>

class InvoicePdfService;
class ToastService;

// The print dialog with the invoice's kept copy (made first when it is missing); without a printer the
// output says so and offers to save the PDF instead.
QCoro::Task<void> printInvoicePdfWhereTheUserIs(std::shared_ptr<InvoicePdfService> pdfs,
                                                std::shared_ptr<ToastService> toasts, qint64 invoiceId);
// The save dialog with the invoice's kept copy; "PDF wurde gespeichert." once written, nothing when cancelled.
QCoro::Task<void> saveInvoicePdfWhereTheUserIs(std::shared_ptr<InvoicePdfService> pdfs,
                                               std::shared_ptr<ToastService> toasts, qint64 invoiceId);
