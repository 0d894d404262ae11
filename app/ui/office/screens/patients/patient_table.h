#pragma once

// The patient table of the patients tab and of the patient selection: the header over the painted rows in
// a shrinkable section, or a placeholder text instead of the rows. One column list feeds header and rows;
// a sole active therapist hides the therapist column. The rows' order is the view model's: the header
// shows it and reports taps.

#include <functional>
#include <optional>

#include <QSet>
#include <QWidget>

#include "app/ui/office/screens/patients/patients_table_model.h"
#include "app/ui/shared/views/table/table_column.h"

class QVBoxLayout;
class ShrinkableTableSection;
class TableBody;
class TableHeader;
class TextEmptyList;

// The columns of a patient table over `model`: Name, Geburtsdatum, Telefon, Nächster Termin, Adresse and,
// while the model shows it, Therapeut. `avatars` draws the pictures already in memory (initials without).
TableColumns patientTableColumns(const PatientsTableModel& model, const TableBody* avatars);

class PatientTable final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBirthdayIconSize = 20;

    struct Callbacks {
        // A tap on a sortable title: the sort key ("name", "birthDate", …) and the direction.
        std::function<void(const QString& sortKey, bool ascending)> onSort;
        std::function<void(int row)> onOpen;
    };
    // What a render shows.
    struct Values {
        SharedPatientList rows;
        QSet<qint64> pending;
        bool therapistColumn = true;
        std::optional<QString> sortKey;
        bool ascending = false;
        // Shown instead of the rows when there are none.
        QString emptyText;
    };

    PatientTable(PatientsTableModel::Kind kind, Callbacks callbacks, const Clock& clock = Clock::system(),
                 QWidget* parent = nullptr);

    void render(const Values& values);

    PatientsTableModel* rowModel() const { return model_; }
    TableHeader* header() const { return header_; }
    TableBody* body() const { return body_; }
    ShrinkableTableSection* section() const { return section_; }
    const TableColumns& columns() const { return columns_; }
    // The placeholder text shown instead of the rows; empty while rows show.
    QString emptyText() const;

    // The shown rows, as the rows' model answers them.
    int rowCount() const { return model_->rowCount(); }
    const PatientWithDetails* patientAt(int row) const { return model_->patientAt(row); }
    // The cells the columns make of a shown row.
    QList<TableBodyColumn> cellsOf(int row) const;

private:
    void setColumns(bool therapistColumn, const std::optional<QString>& sortKey, bool ascending);

    Callbacks callbacks_;
    QVBoxLayout* column_ = nullptr;
    PatientsTableModel* model_ = nullptr;
    TableHeader* header_ = nullptr;
    TableBody* body_ = nullptr;
    TextEmptyList* empty_ = nullptr;
    ShrinkableTableSection* section_ = nullptr;
    TableColumns columns_;
    std::optional<bool> therapistColumn_;
};
