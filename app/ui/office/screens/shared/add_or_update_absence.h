#pragma once

// The form of one absence: a reason, a start and an end date and optional times. It checks its input and
// hands the range and the reason's label to the caller, which decides what is stored.

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QList>
#include <QWidget>

#include "app/data/entities/absence_reason.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"
#include "platform/values/date_time_range.h"
#include "platform/values/time_of_day.h"

class ButtonIconTextSmall;
class QBoxLayout;
class ButtonPrimary;
class TextBodySmall;

struct AddOrUpdateAbsenceState {
    std::optional<QDate> startDate;
    std::optional<TimeOfDay> startTime;
    std::optional<QDate> endDate;
    std::optional<TimeOfDay> endTime;
    std::optional<AbsenceReason> reason;

    // The stored reason (or "Sonstiges"); with a range, its days and times.
    static AddOrUpdateAbsenceState initial(const std::optional<DateTimeRange>& range, const std::optional<QString>& storedReason);

    // The start day at the start time (00:00 without one); the end day at the end time (23:59 without one).
    std::optional<DateTime> combinedStart() const;
    std::optional<DateTime> combinedEnd() const;
    bool isDateRangeValid() const;
    bool isFormComplete() const;
    // Why "Speichern" is not offered yet; none when it is.
    std::optional<QString> incompleteReason() const;
};

class AddOrUpdateAbsence final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<DateTimeRange> initialRange;
        std::optional<QString> initialReason;
        // Receives the range and the reason's label; the form then closes.
        std::function<void(const DateTimeRange&, const QString&)> onSubmit;
        std::function<void()> onClose;
        // Told whenever the form turns complete or incomplete.
        std::function<void(bool complete)> onCompleteChanged;
        // Today and the current time for the pickers.
        const Clock* clock = &Clock::system();
        // "Abbrechen" / "Speichern" under the form; off where the dialog's frame brings its own row.
        bool ownButtons = true;
    };

    explicit AddOrUpdateAbsence(Options options, QWidget* parent = nullptr);

    const AddOrUpdateAbsenceState& state() const { return state_; }
    // What the pickers hand back; each replaces one field only.
    void setReason(AbsenceReason reason);
    void setStartDate(const QDate& date);
    void setStartTime(const TimeOfDay& time);
    void setEndDate(const QDate& date);
    void setEndTime(const TimeOfDay& time);
    // "Speichern": only with a complete form.
    void submit();

    // Null without the form's own buttons.
    ButtonPrimary* saveButton() const { return save_; }
    // The buttons that open the pickers.
    ButtonIconTextSmall* startDateButton() const { return startDateButton_; }
    ButtonIconTextSmall* startTimeButton() const { return startTimeButton_; }
    ButtonIconTextSmall* endDateButton() const { return endDateButton_; }
    // The text under the form while it is incomplete.
    QString hintText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void pickDate(bool start);
    void pickTime(bool start);

    Options options_;
    // The rows of date and time and of the own buttons: side by side while both fit, else one under the other.
    QList<QBoxLayout*> stackingRows_;
    AddOrUpdateAbsenceState state_;
    ButtonIconTextSmall* startDateButton_ = nullptr;
    ButtonIconTextSmall* startTimeButton_ = nullptr;
    ButtonIconTextSmall* endDateButton_ = nullptr;
    ButtonIconTextSmall* endTimeButton_ = nullptr;
    TextBodySmall* hint_ = nullptr;
    ButtonPrimary* save_ = nullptr;
};

struct AbsenceFormResult {
    DateTimeRange range;
    // The reason's label.
    QString reason;
};

struct AbsenceFormDialogOptions {
    // The frame's "OK" / "Abbrechen" row instead of the form's own buttons (the new-absence dialog): one row
    // of buttons per dialog. "OK" submits like "Speichern" and is offered only while the form is complete.
    bool frameButtons = false;
    const Clock* clock = &Clock::system();
};

// The form in a dialog titled `title`; the input, or none when cancelled.
QCoro::Task<std::optional<AbsenceFormResult>> showAbsenceFormDialog(QWidget* context, QString title,
                                                                    std::optional<DateTimeRange> initialRange,
                                                                    std::optional<QString> initialReason,
                                                                    AbsenceFormDialogOptions dialog = {});
