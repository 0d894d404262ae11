#pragma once

// A prescription's appointments as rows: the start (bold behind a marker for the appointment open in an
// embedding appointment page, struck through when cancelled), the status pill and, when the report is
// missing, a "Bericht fehlt" pill. The model answers the rows, the delegate paints them; the view neither
// scrolls nor grows beyond its rows.

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include "app/data/entities/appointment_with_details.h"
#include "platform/time/clock.h"

struct AppointmentRow {
    AppointmentWithDetails entry;
    bool current = false;
    bool cancelled = false;
    bool reportMissing = false;
    QString when;
    QString statusLabel;
    QColor statusColor;
};

class AppointmentRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { CurrentRole = Qt::UserRole + 1, CancelledRole, ReportMissingRole, StatusLabelRole, StatusColorRole };

    explicit AppointmentRowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    // The rows of `appointments` in that order; `currentId` marks the open one.
    static std::vector<AppointmentRow> rowsFor(const std::vector<AppointmentWithDetails>& appointments,
                                               std::optional<qint64> currentId, const Clock& clock);
    void setRows(std::vector<AppointmentRow> rows);
    const std::vector<AppointmentRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<AppointmentRow> rows_;
};

class AppointmentRowsDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 44;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

class AppointmentRowsView final : public QListView {
    Q_OBJECT
public:
    // Taps reach `onTap` only when `tappable`.
    AppointmentRowsView(bool tappable, std::function<void(const AppointmentRow& row)> onTap, QWidget* parent = nullptr);

    AppointmentRowsModel* rowsModel() const { return model_; }
    void setRows(std::vector<AppointmentRow> rows);
    // What a tap on row `index` does.
    void tapRow(int index);

private:
    void fitHeight();

    AppointmentRowsModel* model_;
    bool tappable_;
    std::function<void(const AppointmentRow&)> onTap_;
};
