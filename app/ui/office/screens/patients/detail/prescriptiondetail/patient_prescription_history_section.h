#pragma once

// "Weitere Rezepte": the patient's other prescriptions with their date, therapy type (only when they
// cover more than one and the screen is at least 800 wide), appointments and lifecycle status. A table
// model answers the rows and a delegate paints them; the view is as high as its rows and does not scroll.

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QTableView>

#include "app/data/entities/invoice.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/services/prescriptions/prescription_status.h"
#include "app/ui/office/screens/patients/detail/prescriptiondetail/prescription_card_parts.h"

struct PrescriptionHistoryRow {
    PrescriptionWithDetails prescription;
    QString date;
    QString therapyType;
    QString appointments;
    std::optional<PrescriptionStatus> status;
    bool hasUnplannedAppointments = false;
};

class PrescriptionHistoryModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { dateColumn, typeColumn, appointmentsColumn, statusColumn };
    enum Role { StatusRole = Qt::UserRole + 1 };

    explicit PrescriptionHistoryModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    // The rows of `others` in that order; the status by all prescriptions and the patient's invoices.
    static std::vector<PrescriptionHistoryRow> rowsFor(const std::vector<PrescriptionWithDetails>& others,
                                                       const std::vector<PrescriptionWithDetails>& all,
                                                       const std::vector<Invoice>& invoices, const DateTime& now);
    // Whether the listed prescriptions cover more than one therapy type.
    static bool mixesTherapyTypes(const std::vector<PrescriptionWithDetails>& others);

    void setRows(std::vector<PrescriptionHistoryRow> rows);
    const std::vector<PrescriptionHistoryRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    std::vector<PrescriptionHistoryRow> rows_;
};

class PrescriptionHistoryDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 44;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class PatientPrescriptionHistorySection final : public PrescriptionCard {
    Q_OBJECT
public:
    PatientPrescriptionHistorySection(PrescriptionDetailViewModel& viewModel, PrescriptionCardContext context,
                                      QWidget* parent = nullptr);

    QTableView* table() const { return table_; }
    PrescriptionHistoryModel* model() const { return model_; }
    bool showsTypeColumn() const;
    // What a tap on row `row` does.
    void openRow(int row);

protected:
    QString key() const override;
    Section* buildSection() override;
    void refreshLive() override;

private:
    QTableView* table_ = nullptr;
    PrescriptionHistoryModel* model_ = nullptr;
    QString shownRows_;
};
