#pragma once

// "GKV-Abrechnung" (Pflichtangaben nach §302): the statutory billing fields of a prescription, read rows
// while read, drop-downs and text fields bound to the form while edited. Highlights nothing.

#include <optional>

#include <QString>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_card_parts.h"

// "2×", "2–3×"; "" when the minimum is not a whole number.
QString frequencyText(const QString& minimum, const QString& maximum);
// The labels of the stored statutory values ("" for none / unknown).
QString prescriptionCategoryLabel(const std::optional<QString>& value);
QString coPaymentStatusLabel(const std::optional<QString>& value);
QString interruptionMarkLabel(const std::optional<QString>& value);

class GkvInfoSection final : public PrescriptionCard {
    Q_OBJECT
public:
    GkvInfoSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context, QWidget* parent = nullptr);

protected:
    QString key() const override;
    Section* buildSection() override;

private:
    QWidget* readBody();
    QWidget* editBody();
};
