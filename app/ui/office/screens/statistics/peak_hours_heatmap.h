#pragma once

// The busy hours of the week: weekdays across, hours down, each cell shaded by the minutes booked in it;
// hovering a cell names the day, the hour and what was booked.

#include <QWidget>

#include "app/data/statistics/operations_metrics.h"

// "Dienstag, 08-09 Uhr: keine Termine", or with appointments "…, 08-09 Uhr\n1 Termin, 45 Minuten belegt".
QString peakHoursHint(int weekdayIndex, int hour, int count, qint64 minutes);

class PeakHoursHeatmap final : public QWidget {
    Q_OBJECT
public:
    explicit PeakHoursHeatmap(PeakHoursData data, QWidget* parent = nullptr);

    const PeakHoursData& data() const { return data_; }
    // The cell's shade: 0.06 empty, 0.90 for the busiest.
    double cellOpacity(int day, int hour) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QRectF cellRect(int day, int hourRow) const;

    PeakHoursData data_;
};
