#pragma once

// Asks for one new time range of a weekday: start and end from the time picker (08:00 and 18:00 at
// first), corrected so that the end never lies before the start; "Erstellen" ignores an empty range.

#include <functional>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/data/entities/time_range.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "platform/async/life_guard.h"

class ButtonIconTextSmall;

namespace therapist_detail {

// Opens a time picker over `context` at `initial`; none when cancelled.
using TimePicker = std::function<QCoro::Task<std::optional<TimeOfDay>>(QWidget* context, TimeOfDay initial)>;

// The application's time picker, on its typed entry.
TimePicker themedTimePicker();
// The same picker opening on its dial.
TimePicker themedDialTimePicker();

class AddTimeRangeDialog final : public QWidget {
    Q_OBJECT
public:
    AddTimeRangeDialog(TimePicker picker, DialogClose<TimeRange> close, QWidget* parent = nullptr);
    ~AddTimeRangeDialog() override;

    // "Zeit erstellen · " + the day; the new range, or none when cancelled.
    static QCoro::Task<std::optional<TimeRange>> show(QWidget* context, QString dayLabel, TimePicker picker = {});

    TimeOfDay start() const { return start_; }
    TimeOfDay end() const { return end_; }
    // The start button asks for the start and then the end; the end button for the end only.
    QCoro::Task<void> pickStart();
    QCoro::Task<void> pickEnd();
    // Closes with the range unless start and end are the same time.
    void create();

    ButtonIconTextSmall* startButton() const { return startButton_; }
    ButtonIconTextSmall* endButton() const { return endButton_; }

private:
    void setStart(TimeOfDay time);
    void setEnd(TimeOfDay time);
    void render();

    TimePicker picker_;
    DialogClose<TimeRange> close_;
    TimeOfDay start_{8, 0};
    TimeOfDay end_{18, 0};
    ButtonIconTextSmall* startButton_ = nullptr;
    ButtonIconTextSmall* endButton_ = nullptr;
    LifeGuard alive_;
};

} // namespace therapist_detail
