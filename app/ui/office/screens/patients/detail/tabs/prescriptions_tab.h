#pragma once

// "Rezepte / Termine": the patient's prescriptions (the pseudo-prescription of appointments without one
// included) as a sortable painted table: date, therapy type, treatments, doctor, appointments and status
// pills. A row opens the prescription.

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/data/entities/invoice.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/therapist.h"
#include "platform/time/clock.h"

class CatalogueTable;

namespace patient_detail {

class PrescriptionSection final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        std::vector<PrescriptionWithDetails> prescriptions;
        std::vector<Invoice> invoices;
        std::vector<Therapist> therapists;
        bool gkvEnabled = true;
        // Fills the gaps of each prescription's copy of the patient, as the prescription shows it.
        std::optional<Patient> patient;
    };

    PrescriptionSection(std::function<void(const PrescriptionWithDetails&)> onOpen, const Clock& clock = Clock::system(),
                        QWidget* parent = nullptr);

    void setValues(Values values);
    // Sorts by "date" (also for none), "doctor", "appointments" or "status".
    void sortBy(std::optional<QString> key, bool ascending);
    // The shown order.
    const std::vector<PrescriptionWithDetails>& rows() const { return rows_; }
    CatalogueTable* table() const { return table_; }
    // The status label the status column sorts by; "" for the orphan.
    QString statusLabelOf(const PrescriptionWithDetails& prescription) const;
    // Below 0 when a comes first ascending.
    int compare(const PrescriptionWithDetails& a, const PrescriptionWithDetails& b) const;
    // The cells' texts: "Ohne Rezept" / the date, the type, the treatments, the doctor, "7 von 10".
    QString dateText(const PrescriptionWithDetails& prescription) const;
    static QString treatmentsText(const PrescriptionWithDetails& prescription);
    static QString appointmentsText(const PrescriptionWithDetails& prescription);
    static int activeAppointmentCount(const PrescriptionWithDetails& prescription);
    // The labels of the status cell's pills.
    QStringList pillLabels(const PrescriptionWithDetails& prescription) const;
    // Whether the practice's therapists work with more than one prescription type.
    bool showsTypeColumn() const;
    void tapRow(int row);

private:
    void rebuildTable();
    void applySort();

    std::function<void(const PrescriptionWithDetails&)> onOpen_;
    const Clock& clock_;
    Values values_;
    std::vector<PrescriptionWithDetails> rows_;
    std::optional<QString> sortKey_;
    bool ascending_ = true;
    bool typeColumn_ = false;
    CatalogueTable* table_ = nullptr;
};

// The section with 16 of space left, above and right.
class PrescriptionsTab final : public QWidget {
    Q_OBJECT
public:
    PrescriptionsTab(std::function<void(const PrescriptionWithDetails&)> onOpen, const Clock& clock = Clock::system(),
                     QWidget* parent = nullptr);
    PrescriptionSection* section() const { return section_; }

private:
    PrescriptionSection* section_;
};

} // namespace patient_detail
