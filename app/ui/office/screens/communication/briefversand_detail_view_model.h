#pragma once

// One postal letter ("sent_email" row with provider "letter"): its patient kept live, the letter's PDF
// (an invoice in its letter form, or the birthday greeting), printing it, and marking it sent by hand.
// The letter row itself is the one the page was opened with; its later changes arrive by sync.

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/documents/invoice_pdf/invoice_pdf_document.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/sent_email.h"
#include "app/ui/shared/main/state_view_model.h"
#include "platform/reactive/stream.h"
#include "platform/time/clock.h"

struct BriefversandDetailState {
    // Printed from this page since it was opened.
    bool printed = false;
    std::optional<PatientWithDetails> patient;
    qint64 revision = 0;
    bool operator==(const BriefversandDetailState& other) const
    {
        return printed == other.printed && revision == other.revision;
    }
};

class BriefversandDetailViewModel final : public StateViewModel<BriefversandDetailState> {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<Stream<std::optional<PatientWithDetails>>(qint64 patientId)> observePatient;
        // The invoice's PDF in its letter-dispatch form.
        std::function<QCoro::Task<std::optional<InvoicePdfDocument>>(qint64 invoiceId)> buildInvoiceLetter;
        std::function<QCoro::Task<std::optional<InvoicePdfDocument>>(qint64 patientId)> buildBirthdayLetter;
        // The print dialog (sharing when printing cannot start); false for bytes that are no PDF.
        std::function<QCoro::Task<bool>(QByteArray bytes, QString fileName)> printOrShare;
        // UniversalEntityService::updateFields of the sent-mail row.
        std::function<QCoro::Task<bool>(qint64 id, Row fields)> updateSentEmail;
        const Clock* clock = nullptr;
        std::shared_ptr<ToastService> toasts;
    };

    BriefversandDetailViewModel(Dependencies dependencies, SentEmail email, QString patientName, QObject* parent = nullptr);

    const SentEmail& email() const { return email_; }
    const QString& patientName() const { return patientName_; }
    bool isOpen() const;
    // False while no patient is loaded; the house number plays no part.
    bool missingAddress() const;
    std::optional<qint64> invoiceId() const;
    bool isBirthdayLetter() const;

    // None when the letter is neither an invoice nor a birthday letter, or its data cannot be loaded.
    QCoro::Task<std::optional<InvoicePdfDocument>> buildDocument();
    // Empty without a document.
    QCoro::Task<QByteArray> pdfBytes();
    QCoro::Task<void> print();
    // Writes exactly "status" = "sent" and "sent_at"; toasts either way; true once written.
    QCoro::Task<bool> markSent();

private:
    void listenForPatient();

    Dependencies d_;
    SentEmail email_;
    QString patientName_;
};
