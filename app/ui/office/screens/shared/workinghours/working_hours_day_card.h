#pragma once

// The editable card of one weekday's working hours: the day, its hours, one chip per time range (each
// with "Zeit löschen") and "Zeit" to add one. The owner keeps the ranges and answers the callbacks.

#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/data/entities/time_range.h"

class ButtonOutlined;
class KitButton;

namespace therapist_detail {

// A thin rounded outline (radius 16) around what its layout holds: the chips and pills of time ranges.
class RangeOutline final : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class WorkingHoursDayCard final : public QWidget {
    Q_OBJECT
public:
    WorkingHoursDayCard(const QString& dayLabel, const QList<TimeRange>& ranges, std::function<void()> onAdd,
                        std::function<void(int index)> onDelete, std::optional<QColor> background = std::nullopt,
                        QWidget* parent = nullptr);

    // "frei", or the ranges' total hours ("7,5 Std").
    static QString hoursLabel(const QList<TimeRange>& ranges);

    ButtonOutlined* addButton() const { return add_; }
    // The chips' delete buttons, in range order.
    const QList<KitButton*>& deleteButtons() const { return deletes_; }
    // "08:00–12:00" per chip.
    QStringList chipTexts() const;

private:
    ButtonOutlined* add_ = nullptr;
    QList<KitButton*> deletes_;
    QStringList chips_;
};

} // namespace therapist_detail
