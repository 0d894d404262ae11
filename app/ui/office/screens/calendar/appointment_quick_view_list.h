#pragma once

// The appointments of one prescription, as the quick view's dialog and panel list them: one row per
// appointment that is not deleted, by start, the shown one marked and bold, cancelled ones struck through,
// with the therapist's pill (darker palette) and the status pill. A tap on a row opens that appointment,
// a tap on its status pill changes its status.
//
// Decided: the rows are painted by this one widget (a prescription lists a handful to a few dozen
// appointments; pills are drawn with the kit's painter), and taps are found by the rectangles the layout
// gave each row.

#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QList>
#include <QRectF>
#include <QWidget>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "app/data/entities/therapist.h"
#include "platform/time/clock.h"

class AppointmentQuickViewList final : public QWidget {
    Q_OBJECT
public:
    struct Values {
        AppointmentWithDetails quickView;
        PrescriptionWithDetails prescription;
        QList<Therapist> therapists;
    };
    struct Callbacks {
        std::function<void(const AppointmentWithDetails&)> open;
        std::function<void(const AppointmentWithDetails&)> status;
        // Runs before `open` (the dialog closes itself, the panel closes).
        std::function<void()> beforeOpen;
    };
    // What a row shows.
    struct Row {
        Appointment appointment;
        QString when;
        bool current = false;
        bool cancelled = false;
        // Only when the therapist is in the list.
        std::optional<QString> therapistName;
        QColor therapistColor;
        QString statusLabel;
        QColor statusColor;
    };

    static QString summaryLine(const PrescriptionWithDetails& prescription);
    static AppointmentWithDetails withDetails(const Appointment& appointment, const AppointmentWithDetails& quickView,
                                              const QList<Therapist>& therapists);
    static std::vector<Row> rowsFor(const Values& values, const Clock& clock);

    AppointmentQuickViewList(Values values, Callbacks callbacks, const Clock& clock = Clock::system(),
                             QWidget* parent = nullptr);

    void setValues(Values values);
    const std::vector<Row>& rows() const { return rows_; }
    // Where row `index` and its status pill lie at the current width.
    QRectF rowRect(int index) const;
    QRectF statusPillRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Placed {
        QRectF row;
        QRectF marker;
        QRectF when;
        QRectF therapist;
        QRectF status;
    };

    std::vector<Placed> layoutAt(int width, qreal* height) const;
    int rowAt(const QPointF& position) const;
    void relayout();

    Values values_;
    Callbacks callbacks_;
    const Clock& clock_;
    std::vector<Row> rows_;
    std::vector<Placed> placed_;
    int hovered_ = -1;
    int pressed_ = -1;
};
