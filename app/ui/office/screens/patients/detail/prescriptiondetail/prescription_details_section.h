#pragma once

// "Rezeptdetails": therapy and form type, date, number of appointments, insurance, diagnosis, the accident
// data of a professional association's form and the follow-up flag. Read rows while read; the form while
// edited, whose count hint follows each keystroke in place.

#include <optional>

#include <QString>

#include "app/data/entities/prescription_form_type.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_card_parts.h"

class BaseText;

// "Es muss mindestens ein Termin erstellt werden." for 0, "Ungewöhnlich hohe Zahl an Terminen." from 11,
// "" for 1 to 10; `count` is the number the field parses to (0 when it does not parse).
QString appointmentCountHint(qint64 count);
// "Bitte Anzahl Termine angeben" unless the trimmed text is a whole number above 0.
std::optional<QString> validateAppointmentCount(const QString& text);
// The grey hint under "Rezeptart" for four form types; "" for the others.
QString formTypeHint(std::optional<PrescriptionFormType> type);

class PrescriptionDetailsSection final : public PrescriptionCard {
    Q_OBJECT
public:
    PrescriptionDetailsSection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context,
                               QWidget* parent = nullptr);

    // The count hint as shown; "" while read or without hint.
    QString countHint() const;

protected:
    QString key() const override;
    Section* buildSection() override;
    void refreshLive() override;

private:
    QWidget* readBody();
    QWidget* editBody();

    BaseText* countHint_ = nullptr;
    FieldText* insurance_ = nullptr;
};
