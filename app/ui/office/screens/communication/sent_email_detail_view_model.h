#pragma once

// One sent e-mail (or one grouped bulk send) as its detail page shows it, and the download of the invoice
// the mail carried.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/sent_email.h"
#include "app/ui/shared/main/state_view_model.h"

struct SentEmailDetailState {
    SentEmail email;
    QString patientName;
    bool operator==(const SentEmailDetailState& other) const
    {
        return email.id == other.email.id && patientName == other.patientName;
    }
};

class SentEmailDetailViewModel final : public StateViewModel<SentEmailDetailState> {
    Q_OBJECT
public:
    struct Dependencies {
        // Builds the invoice's PDF and offers the save dialog "Rechnung speichern"; true once saved.
        std::function<QCoro::Task<bool>(qint64 invoiceId)> saveInvoicePdf;
        std::shared_ptr<ToastService> toasts;
    };

    SentEmailDetailViewModel(Dependencies dependencies, SentEmail email, QString patientName, QObject* parent = nullptr);

    // metadata "invoice_id" as an integer or decimal integer text; none otherwise.
    std::optional<qint64> invoiceAttachmentId() const;
    bool hasInvoiceAttachment() const { return invoiceAttachmentId().has_value(); }
    bool isDownloadingAttachment() const { return downloading_; }
    // One download at a time; toasts "Rechnung wurde gespeichert." or why not.
    QCoro::Task<void> downloadInvoiceAttachment();

private:
    Dependencies d_;
    bool downloading_ = false;
};

// metadata "invoice_id" of a row: an integer, or a text holding a whole decimal number.
std::optional<qint64> invoiceIdOfMetadata(const SentEmail& email);
