#pragma once

// The shifts of one day of a therapist's roster: the day (date picker), "Von Tag übernehmen" to copy
// another day's shifts, the shifts as a table with a delete icon each, and two time buttons with
// "Schicht erstellen". An overlapping shift is refused with a short message over the window (2 s).
// It stores nothing: "Speichern" hands the day and its shifts to the caller.

#include <functional>
#include <map>
#include <optional>

#include <QAbstractTableModel>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

#include "app/data/entities/time_range.h"
#include "app/ui/office/screens/shared/workinghours/add_time_range_dialog.h"
#include "app/ui/shared/views/fields/themed_date_picker.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/subscription.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"
#include "platform/values/date_time.h"

class ButtonIconTextSmall;
class ButtonPrimary;
class QTableView;
class QVBoxLayout;
class DialogAlertContent;

// The shifts of the day as the dialog's table shows them: "Von", "Bis" ("HH:mm") and the delete column.
class ShiftRangesModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { from, to, remove, columnTotal };

    using QAbstractTableModel::QAbstractTableModel;

    void setRanges(QList<TimeRange> ranges);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QList<TimeRange> ranges_;
};

class ShiftDayDialog final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QColor primaryColor;
        QColor secondaryColor;
        DateTime initialDate;
        bool editing = false;
        QList<TimeRange> initialRanges;
        // The schedule's other days.
        std::map<DateTime, QList<TimeRange>> otherDays;
        // The kit's time picker on its dial when none.
        therapist_detail::TimePicker timePicker;
        const Clock* clock = &Clock::system();
        Scheduler* scheduler = &Scheduler::system();
    };
    using Save = std::function<void(DateTime date, QList<TimeRange> ranges)>;

    ShiftDayDialog(Options options, std::function<void()> close, QWidget* parent = nullptr);
    ~ShiftDayDialog() override;

    // "Eintrag bearbeiten" / "Eintrag erstellen"; "Speichern" calls `save` once and closes.
    static QCoro::Task<void> show(QWidget* context, Options options, Save save);
    // The date picker's limits: 1 January of last year to 1 January of the year after next.
    static ThemedDatePickerOptions datePickerOptions(const Clock& clock);

    DateTime date() const { return date_; }
    const QList<TimeRange>& ranges() const { return ranges_; }
    TimeOfDay nextStart() const { return start_; }
    TimeOfDay nextEnd() const { return end_; }
    // "dd.MM.yyyy  (n Schicht/en)" per other day, oldest first; empty without the copy section.
    QStringList copyChoices() const;
    QWidget* copySection() const { return copySection_; }
    // The overlap message while it shows.
    QWidget* overlapMessage() const { return message_.data(); }

    void setDate(const QDate& date);
    void copyFromDay(const DateTime& day);
    void setStart(TimeOfDay time);
    void setEnd(TimeOfDay time);
    void addRange();
    void removeRange(int index);
    QCoro::Task<void> pickDate();

    ButtonIconTextSmall* dateButton() const { return dateButton_; }
    ButtonIconTextSmall* startTimeButton() const { return startButton_; }
    ButtonIconTextSmall* endTimeButton() const { return endButton_; }
    ButtonPrimary* addButton() const { return add_; }
    ShiftRangesModel* rangesModel() const { return model_; }
    QTableView* rangesTable() const { return table_; }
    // "Keine Schicht an diesem Tag" while there is no shift.
    QWidget* emptyText() const { return empty_; }

private:
    void render();
    void showOverlap();
    void removeOverlap();
    QCoro::Task<void> pickTime(bool start);

    Options options_;
    std::function<void()> close_;
    DateTime date_;
    QList<TimeRange> ranges_;
    TimeOfDay start_{8, 0};
    TimeOfDay end_{18, 0};
    ButtonIconTextSmall* dateButton_ = nullptr;
    QWidget* copySection_ = nullptr;
    ShiftRangesModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QWidget* empty_ = nullptr;
    ButtonIconTextSmall* startButton_ = nullptr;
    ButtonIconTextSmall* endButton_ = nullptr;
    ButtonPrimary* add_ = nullptr;
    QPointer<QWidget> message_;
    Subscription messageTimer_;
    LifeGuard alive_;
};
