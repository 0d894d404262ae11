#pragma once

// The rows of both patient tables: the patients shown, which of them carry the warning badge and whether
// the therapist column shows. Data only; the patient table's columns (PatientTable) make the cells of the
// rows on screen when they are drawn.

#include <vector>

#include <QAbstractListModel>
#include <QSet>

#include "app/data/entities/patient_with_details.h"
#include "app/ui/office/screens/patients/shared_patient_list.h"
#include "platform/time/clock.h"

class PatientsTableModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind {
        // The patients tab: warning badges, "Heute"/"Morgen" appointment times.
        list,
        // The selection: short weekday, date and time.
        selection,
    };
    PatientsTableModel(Kind kind, SharedPatientList rows, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    // Shows these rows from now on.
    void refresh(SharedPatientList rows, const QSet<qint64>& pending, bool therapistColumn);
    const PatientWithDetails* patientAt(int row) const;
    Kind kind() const { return kind_; }
    // Whether the row's patient carries the warning badge.
    bool hasPendingProposal(int row) const;
    bool showsTherapist() const { return therapistColumn_; }
    const Clock& clock() const { return clock_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Kind kind_;
    SharedPatientList rows_;
    const Clock& clock_;
    QSet<qint64> pending_;
    bool therapistColumn_ = true;
    int shownRows_ = 0;
};
