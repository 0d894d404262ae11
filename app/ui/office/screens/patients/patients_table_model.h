#pragma once

// The rows of both patient tables for the kit's painted table: the model answers each row's cells when
// the row is drawn, so only the rows on screen cost anything.

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QImage>
#include <QSet>

#include "app/data/entities/patient_with_details.h"
#include "app/ui/office/screens/patients/shared_patient_list.h"
#include "app/ui/shared/views/table/table_columns.h"
#include "platform/time/clock.h"

class QVBoxLayout;
class TableHeader;

class PatientsTableModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind {
        // The patients tab: warning badges, "Heute"/"Morgen" appointment times.
        list,
        // The selection: short weekday, date and time.
        selection,
    };
    static constexpr int kBirthdayIconSize = 20;

    PatientsTableModel(Kind kind, SharedPatientList rows, const Clock& clock = Clock::system(), QObject* parent = nullptr);

    // The header columns; the sort callbacks get the column text ("name", "birthDate", ...) and the flag.
    static QList<TableHeaderColumn> headerColumns(bool therapistColumn,
                                                  const std::function<void(const QString&, bool)>& onSort);

    // The header column (an index into headerColumns) that sorts by `sortColumn`; none when not shown.
    static std::optional<int> headerIndexOf(const std::optional<QString>& sortColumn, bool therapistColumn);

    // A new header at the top of `column` in place of `current` (may be null), showing the list's order
    // (`sortColumn`, `ascending`), so that a further tap on that column turns the direction.
    static TableHeader* replaceHeader(QVBoxLayout* column, TableHeader* current, bool therapistColumn,
                                      const std::function<void(const QString&, bool)>& onSort,
                                      const std::optional<QString>& sortColumn, bool ascending);

    // The avatar pictures already in memory (the table body's); initials only without it.
    void setAvatarSource(std::function<std::optional<QImage>(const QString& path)> source)
    {
        avatarSource_ = std::move(source);
    }

    // Shows these rows from now on.
    void refresh(SharedPatientList rows, const QSet<qint64>& pending, bool therapistColumn);
    const PatientWithDetails* patientAt(int row) const;
    QList<TableBodyColumn> cellsOf(int row) const;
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
    std::function<std::optional<QImage>(const QString&)> avatarSource_;
};
