#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/data/documents/fee_agreement_pdf/fee_agreement_rows.h"
#include "app/ui/shared/views/documents/practice_document_paper.h"
#include "platform/values/date_time.h"

class SignedDocumentFooter;

// The fee agreement as the patient reads and signs it: a white sheet with the title, the introduction, one
// line per row ("2 × 41,90 €" and the line total), the total, the two clauses and the signed-document
// footer, whose hints speak in the patient's form of address.
class FeeAgreementPaper final : public QWidget {
    Q_OBJECT
public:
    FeeAgreementPaper(QList<FeeAgreementRow> rows, const QString& place, const DateTime& date,
                      std::optional<QByteArray> signature = std::nullopt, SalutationPick pick = {},
                      QWidget* parent = nullptr);

    SignedDocumentFooter* footer() const { return footer_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SignedDocumentFooter* footer_;
};
