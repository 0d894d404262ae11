#pragma once

// A prescription's appointments as rows: the start (bold behind a marker for the appointment open in an
// embedding appointment page, struck through when cancelled), the status pill and, when the report is
// missing, a "Bericht fehlt" pill that opens the report. The model answers the rows, the delegate paints
// them; the view neither scrolls nor grows beyond its rows.

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

class QMouseEvent;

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
    // The flex of the three header columns the rows stand under (the third is empty): the first is wide
    // enough for "Termine 8 von 10" with its badge in a card of a three-column grid.
    static constexpr double kColumnFlex[3] = {1.0, 0.8, 0.2};
    // The horizontal padding of that header.
    static constexpr int kHeaderPadding = 8;

    // Where a row's parts go. With `columns` the start fills the first header column and the pills start
    // at the second; else the pills follow the start. The two pills wrap, 8 apart, when the row is too
    // narrow for them side by side; the row is then higher (`heightOf`).
    struct Layout {
        qreal whenLeft = 0;
        qreal whenWidth = 0;
        QPointF statusAt;
        // Empty when the report is not missing.
        QRectF reportPill;
    };
    static Layout layoutOf(const QRect& rowRect, const QModelIndex& index, bool columns);
    // The height of the row at `index` in a row `width` wide.
    static int heightOf(int width, const QModelIndex& index, bool columns);

    // `onLightCard`: dark text for a light card.
    // `rowWidth`: the width of the view's rows (the item views ask for sizes without one).
    explicit AppointmentRowsDelegate(bool columns, bool onLightCard = false, QObject* parent = nullptr,
                                     std::function<int()> rowWidth = {})
        : QStyledItemDelegate(parent), columns_(columns), onLightCard_(onLightCard), rowWidth_(std::move(rowWidth))
    {
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool columns_;
    bool onLightCard_;
    std::function<int()> rowWidth_;
};

class AppointmentRowsView final : public QListView {
    Q_OBJECT
public:
    struct Options {
        // Taps reach `onTap` only when set.
        bool tappable = true;
        std::function<void(const AppointmentRow& row)> onTap;
        // A tap on a row's "Bericht fehlt" pill; none: the pill is only shown.
        std::function<void(const AppointmentRow& row)> onReportTap;
        // The cells under a three-column header.
        bool columns = false;
        // On the light card variant: dark text.
        bool onLightCard = false;
    };

    AppointmentRowsView(bool tappable, std::function<void(const AppointmentRow& row)> onTap, QWidget* parent = nullptr);
    explicit AppointmentRowsView(Options options, QWidget* parent = nullptr);

    AppointmentRowsModel* rowsModel() const { return model_; }
    void setRows(std::vector<AppointmentRow> rows);
    // What a tap on row `index` does.
    void tapRow(int index);
    // The "Bericht fehlt" pill of row `index` in the viewport; empty when the row has none.
    QRect reportPillRect(int index) const;

    static QString reportPillTooltip();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitHeight();
    // The row whose report pill lies under `position`, or -1.
    int reportPillAt(const QPoint& position) const;

    AppointmentRowsModel* model_;
    Options options_;
    int pressedPill_ = -1;
};
