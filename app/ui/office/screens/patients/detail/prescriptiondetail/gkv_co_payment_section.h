#pragma once

// "Zuzahlung": what the statutory patient owes of the prescription, whether and when it was collected
// with which receipt, the written payment request with its deadline and the documented collection
// attempts; the buttons collect (or correct), print the request, document an attempt and, once the
// deadline has passed, print the form for a failed collection.

#include <QString>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_card_parts.h"

class QWidget;

class GkvCoPaymentSection final : public PrescriptionCard {
    Q_OBJECT
public:
    GkvCoPaymentSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context,
                        QWidget* parent = nullptr);

    // One row: the label in a column 170 wide, the value beside it.
    static QWidget* row(const QString& label, const QString& value, bool dark = false);

protected:
    QString key() const override;
    Section* buildSection() override;

private:
    void showCollectDialog();
    void showAttemptDialog();
};
