/*
 * Holds the patient list, the ids with a pending proposal and the therapist column flag, and
 * replaces all three together in refresh(), so views never see rows of one state with badges of
 * another.
 */
#include "app/ui/office/screens/patients/patients_table_model.h"

PatientsTableModel::PatientsTableModel(Kind kind, SharedPatientList rows, const Clock& clock, QObject* parent)
    : QAbstractListModel(parent), kind_(kind), rows_(std::move(rows)), clock_(clock), shownRows_(int(rows_.size()))
{
}

void PatientsTableModel::refresh(SharedPatientList rows, const QSet<qint64>& pending, bool therapistColumn)
{
    // A full reset makes attached views drop their old indexes; the portrait list also measures
    // itself anew on it.
    beginResetModel();
    rows_ = std::move(rows);
    pending_ = pending;
    therapistColumn_ = therapistColumn;
    shownRows_ = int(rows_.size());
    endResetModel();
}

const PatientWithDetails* PatientsTableModel::patientAt(int row) const
{
    if (row < 0 || row >= shownRows_ || row >= int(rows_.size()))
        return nullptr;
    return &rows_[std::size_t(row)];
}

bool PatientsTableModel::hasPendingProposal(int row) const
{
    const PatientWithDetails* entry = patientAt(row);
    // A patient without an id can't be looked up and so has no badge.
    return entry && entry->patient.id && pending_.contains(*entry->patient.id);
}

int PatientsTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : shownRows_;
}

QVariant PatientsTableModel::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DisplayRole) {
        if (const PatientWithDetails* entry = patientAt(index.row()))
            return entry->patient.formattedName();
    }
    return {};
}
