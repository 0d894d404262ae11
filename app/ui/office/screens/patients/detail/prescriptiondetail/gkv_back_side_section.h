#pragma once

// "Rückseite der Verordnung": the documented abort of the treatment series, the back side's print and
// the abort itself (documented through a dialog, taken back at once).

#include <optional>

#include <QString>

#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_card_parts.h"
#include "platform/values/date_time.h"

class QWidget;

// "Nein" without an abort; else "am 03.03.2026", followed by " — " and the trimmed reason when there is one.
QString treatmentAbortText(const std::optional<DateTime>& abortedAt, const std::optional<QString>& reason);

class GkvBackSideSection final : public PrescriptionCard {
    Q_OBJECT
public:
    GkvBackSideSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context, QWidget* parent = nullptr);

protected:
    QString key() const override;
    Section* buildSection() override;

private:
    void showAbortDialog();
};
