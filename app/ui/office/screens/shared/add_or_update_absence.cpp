/*
 * Lets the user enter an absence as reason, start and end, either embedded or in a dialog.
 * AddOrUpdateAbsenceState holds the input and derives the range and the first missing item from
 * it. A setter changes the state and calls render(), which writes it to the buttons, the hint and
 * the completeness callback. The pickers run as detached coroutines and come back through the same
 * setters. submit() hands the range and the reason's label to onSubmit and then calls onClose;
 * showAbsenceFormDialog() wires both to the dialog's close.
 */
#include "app/ui/office/screens/shared/add_or_update_absence.h"

#include <memory>

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/themed_date_picker.h"
#include "app/ui/shared/views/fields/themed_time_picker.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kClockIcon{0xE8B5};
constexpr Symbol kSaveIcon{0xE161};

const QList<AbsenceReason> kReasons{AbsenceReason::vacation, AbsenceReason::sickness, AbsenceReason::trainingPaid,
                                    AbsenceReason::trainingUnpaid, AbsenceReason::other};

// Builds the moment in local time, matching the local dates and times that initial() reads from a
// stored range.
DateTime at(const QDate& date, int hour, int minute)
{
    return DateTime::local(date.year(), date.month(), date.day(), hour, minute);
}

QString timeText(const TimeOfDay& time)
{
    // Pads to two digits: 7 and 5 become 07:05.
    return u"%1:%2"_s.arg(time.hour, 2, 10, QChar(u'0')).arg(time.minute, 2, 10, QChar(u'0'));
}

} // namespace

// Splits a stored range back into the four picked values, so that editing starts from what was
// saved. Without a range, dates and times stay empty. Seconds are dropped: 08:30:45 becomes 08:30.
AddOrUpdateAbsenceState AddOrUpdateAbsenceState::initial(const std::optional<DateTimeRange>& range,
                                                         const std::optional<QString>& storedReason)
{
    AddOrUpdateAbsenceState state;
    state.reason = absenceReasonFromStored(storedReason);
    if (range) {
        // Converted first, because the calendar day can differ by zone: 23:30 UTC is already the
        // next day in UTC+1.
        const DateTime start = range->start.toLocal();
        const DateTime end = range->end.toLocal();
        state.startDate = start.toQDate();
        state.startTime = TimeOfDay{start.hour(), start.minute()};
        state.endDate = end.toQDate();
        state.endTime = TimeOfDay{end.hour(), end.minute()};
    }
    return state;
}

std::optional<DateTime> AddOrUpdateAbsenceState::combinedStart() const
{
    if (!startDate)
        return std::nullopt;
    return startTime ? at(*startDate, startTime->hour, startTime->minute) : at(*startDate, 0, 0);
}

std::optional<DateTime> AddOrUpdateAbsenceState::combinedEnd() const
{
    if (!endDate)
        return std::nullopt;
    // Without a time it runs to the day's last minute, so one day picked as both start and end
    // gives 00:00 to 23:59, a valid range.
    return endTime ? at(*endDate, endTime->hour, endTime->minute) : at(*endDate, 23, 59);
}

// Strictly before: a start and end of 09:00 on the same day are refused, and so is a start at
// 23:59 on a day whose end has no time, since both become 23:59. A missing date is also invalid.
bool AddOrUpdateAbsenceState::isDateRangeValid() const
{
    const std::optional<DateTime> start = combinedStart();
    const std::optional<DateTime> end = combinedEnd();
    return start && end && start->isBefore(*end);
}

bool AddOrUpdateAbsenceState::isFormComplete() const
{
    return reason && startDate && endDate && isDateRangeValid();
}

// Gives one message at a time, in the order the form is filled. Nothing is returned exactly when
// isFormComplete() holds, so the hint and the save button agree; a new condition has to go into
// both.
std::optional<QString> AddOrUpdateAbsenceState::incompleteReason() const
{
    if (!reason)
        return u"Bitte einen Grund auswählen."_s;
    if (!startDate && !endDate)
        return u"Bitte Start- und Enddatum wählen."_s;
    if (!startDate)
        return u"Bitte ein Startdatum wählen."_s;
    if (!endDate)
        return u"Bitte ein Enddatum wählen."_s;
    if (!isDateRangeValid())
        return u"Start muss vor dem Ende liegen."_s;
    return std::nullopt;
}

// state_ is derived from options_, so options_ has to be initialised before it. onCompleteChanged
// can fire before the constructor returns, because the closing render() reports completeness.
AddOrUpdateAbsence::AddOrUpdateAbsence(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)),
      state_(AddOrUpdateAbsenceState::initial(options_.initialRange, options_.initialReason))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new FieldDropDown<AbsenceReason>({.label = u"Grund der Abwesenheit"_s,
                                                        .items = kReasons,
                                                        .value = state_.reason,
                                                        .itemLabel = absenceReasonLabel,
                                                        .onChanged = [this](const AbsenceReason& reason) { setReason(reason); },
                                                        .onPrimary = true},
                                                       Scheduler::system(), this));

    // Builds one block for start or end. The buttons come back through the reference parameters
    // into the members that render() writes to, and start is captured so that the pickers know
    // which side they fill.
    const auto section = [this, column](const QString& title, bool withHint, ButtonIconTextSmall*& date,
                                        ButtonIconTextSmall*& time, bool start) {
        column->addSpacing(24);
        auto* head = new QHBoxLayout();
        head->addWidget(new TextBodyMedium(title, {}, FontOverride{.weight = 700}, this));
        head->addStretch();
        if (withHint)
            head->addWidget(new TextBodySmall(u"* Uhrzeiten sind optional"_s, {}, std::nullopt, this));
        column->addLayout(head);
        column->addSpacing(8);
        auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
        row->setSpacing(8);
        date = new ButtonIconTextSmall(Symbols::calendar, u"Datum"_s, std::nullopt, [this, start] { pickDate(start); }, this);
        time = new ButtonIconTextSmall(kClockIcon, u"Uhrzeit *"_s, std::nullopt, [this, start] { pickTime(start); }, this);
        // Always as wide as a whole date ("28.11.2023", digits all of one width): a date picked later needs
        // no new layout to be read in full.
        date->button()->setText(u"00.00.0000"_s);
        date->button()->setMinimumWidth(date->button()->sizeHint().width());
        date->button()->setText(u"Datum"_s);
        row->addWidget(date, 1);
        row->addWidget(time, 1);
        column->addLayout(row);
        stackingRows_.append(row);
    };
    section(u"Start"_s, true, startDateButton_, startTimeButton_, true);
    section(u"Ende"_s, false, endDateButton_, endTimeButton_, false);

    column->addSpacing(24);
    hint_ = new TextBodySmall(QString(), {}, std::nullopt, this);
    column->addWidget(hint_);
    // save_ stays null without own buttons, so code using it has to check; whoever embeds the form
    // then calls submit() and follows onCompleteChanged.
    if (options_.ownButtons) {
        column->addSpacing(16);
        auto* buttons = new QBoxLayout(QBoxLayout::LeftToRight);
        buttons->setSpacing(8);
        stackingRows_.append(buttons);
        buttons->addWidget(new ButtonPrimary(u"Abbrechen"_s, {.onPressed = [this] {
                                                                  if (options_.onClose)
                                                                      options_.onClose();
                                                              },
                                                              .icon = Symbols::close},
                                             Scheduler::system(), this));
        save_ = new ButtonPrimary(u"Speichern"_s, {.onPressed = [this] { submit(); }, .icon = kSaveIcon},
                                  Scheduler::system(), this);
        buttons->addWidget(save_);
        column->addLayout(buttons);
    }
    // Last, because it writes to the four buttons and the hint, which have to exist by now.
    render();
}

void AddOrUpdateAbsence::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QBoxLayout* row : stackingRows_) {
        // Two buttons with a width hint of 150 and a spacing of 8 need 308: at a width of 308 they
        // stay in line, at 307 they're stacked.
        int needed = row->spacing() * (row->count() - 1);
        for (int i = 0; i < row->count(); ++i)
            needed += row->itemAt(i)->sizeHint().width();
        const QBoxLayout::Direction direction = width() >= needed ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (row->direction() != direction)
            row->setDirection(direction);
    }
}

void AddOrUpdateAbsence::setReason(AbsenceReason reason)
{
    state_.reason = reason;
    render();
}

// Leaves the other values as they are: a start moved past the end isn't corrected, render() shows
// the hint for it instead.
void AddOrUpdateAbsence::setStartDate(const QDate& date)
{
    state_.startDate = date;
    render();
}

void AddOrUpdateAbsence::setStartTime(const TimeOfDay& time)
{
    state_.startTime = time;
    render();
}

void AddOrUpdateAbsence::setEndDate(const QDate& date)
{
    state_.endDate = date;
    render();
}

void AddOrUpdateAbsence::setEndTime(const TimeOfDay& time)
{
    state_.endTime = time;
    render();
}

QString AddOrUpdateAbsence::hintText() const
{
    return state_.incompleteReason().value_or(QString());
}

void AddOrUpdateAbsence::render()
{
    const auto dateText = [](const std::optional<QDate>& date) {
        return date ? date->toString(u"dd.MM.yyyy"_s) : u"Datum"_s;
    };
    const auto clockText = [](const std::optional<TimeOfDay>& time) { return time ? timeText(*time) : u"Uhrzeit *"_s; };
    startDateButton_->button()->setText(dateText(state_.startDate));
    startTimeButton_->button()->setText(clockText(state_.startTime));
    endDateButton_->button()->setText(dateText(state_.endDate));
    endTimeButton_->button()->setText(clockText(state_.endTime));
    const std::optional<QString> incomplete = state_.incompleteReason();
    hint_->setText(incomplete.value_or(QString()));
    hint_->setVisible(incomplete.has_value());
    if (save_)
        save_->button()->setEnabled(state_.isFormComplete());
    // Reported on every render, not just when the value changes, so the callback has to bear
    // repeats.
    if (options_.onCompleteChanged)
        options_.onCompleteChanged(state_.isFormComplete());
}

void AddOrUpdateAbsence::submit()
{
    // Guards the dereferences below and makes a call on an incomplete form do nothing, which the
    // dialog's OK relies on.
    if (!state_.isFormComplete())
        return;
    // onSubmit comes before onClose. In the dialog both reach the same close callback, first with
    // the input and then with no value, so swapping them would offer the empty answer first.
    if (options_.onSubmit)
        options_.onSubmit(DateTimeRange{*state_.combinedStart(), *state_.combinedEnd()},
                          absenceReasonLabel(*state_.reason));
    if (options_.onClose)
        options_.onClose();
}

namespace {

// The form is held by a guarded pointer, since it can be deleted while the picker is open; the
// other values are copied in.
QCoro::Task<void> runDatePicker(QPointer<AddOrUpdateAbsence> form, bool start, QDate initial, QDate first, const Clock* clock)
{
    ThemedDatePickerOptions options{.firstDate = first, .lastDate = QDate(2030, 1, 1), .startInCalendar = true, .clock = clock};
    QCoro::Task<std::optional<QDate>> picked = showThemedDatePicker(form, initial, std::move(options));
    const std::optional<QDate> chosen = co_await picked;
    // Cancelled, or the form is gone: nothing is written and the earlier date stays.
    if (!form || !chosen)
        co_return;
    start ? form->setStartDate(*chosen) : form->setEndDate(*chosen);
}

QCoro::Task<void> runTimePicker(QPointer<AddOrUpdateAbsence> form, bool start, TimeOfDay initial)
{
    QCoro::Task<std::optional<TimeOfDay>> picking = showThemedTimePicker(form, initial, ThemedTimePicker::Mode::dial);
    const std::optional<TimeOfDay> time = co_await picking;
    if (!form || !time)
        co_return;
    start ? form->setStartTime(*time) : form->setEndTime(*time);
}

} // namespace

void AddOrUpdateAbsence::pickDate(bool start)
{
    // options_.clock is dereferenced here and passed on to the picker, so it must not be null and
    // has to live until the picker closes.
    const QDate today = DateTime::now(*options_.clock).toLocal().toQDate();
    // An end without a date opens at the start date, or at today if that's missing too: a start on
    // 10 May and no end opens the end picker on 10 May.
    const QDate initial = start ? state_.startDate.value_or(today) : state_.endDate.value_or(state_.startDate.value_or(today));
    // The end can't be picked before the start date; without one the same lower bound applies as
    // for the start.
    const QDate first = start ? QDate(2020, 1, 1) : state_.startDate.value_or(QDate(2020, 1, 1));
    detach(runDatePicker(this, start, initial, first, options_.clock));
}

void AddOrUpdateAbsence::pickTime(bool start)
{
    const DateTime now = DateTime::now(*options_.clock).toLocal();
    const std::optional<TimeOfDay> current = start ? state_.startTime : state_.endTime;
    detach(runTimePicker(this, start, current.value_or(TimeOfDay{now.hour(), now.minute()})));
}

QCoro::Task<std::optional<AbsenceFormResult>> showAbsenceFormDialog(QWidget* context, QString title,
                                                                    std::optional<DateTimeRange> initialRange,
                                                                    std::optional<QString> initialReason,
                                                                    AbsenceFormDialogOptions dialog)
{
    // The form's submit closes the dialog with the input.
    std::function<QWidget*(DialogClose<AbsenceFormResult>)> build = [title, initialRange, initialReason,
                                                                     dialog](DialogClose<AbsenceFormResult> close) -> QWidget* {
        // Set once the frame exists: the form tells it whether "OK" may submit.
        auto okButton = std::make_shared<QPointer<QWidget>>();
        auto* form = new AddOrUpdateAbsence({.initialRange = initialRange,
                                             .initialReason = initialReason,
                                             .onSubmit = [close](const DateTimeRange& range, const QString& reason) {
                                                 close(AbsenceFormResult{range, reason});
                                             },
                                             .onClose = [close] { close(std::nullopt); },
                                             .onCompleteChanged = [okButton](bool complete) {
                                                 // The form's constructor already reports
                                                 // completeness, when no OK button exists yet; hence
                                                 // the null check and the explicit setEnabled once
                                                 // the frame is built.
                                                 if (*okButton)
                                                     (*okButton)->setEnabled(complete);
                                             },
                                             .clock = dialog.clock,
                                             .ownButtons = !dialog.frameButtons});
        // The form brings its own buttons here, so the dialog adds just the title and the way to
        // close it.
        if (!dialog.frameButtons)
            return new DialogAlertContent({.title = title, .content = form, .contentOnly = true}, [close] { close(std::nullopt); });
        const QPointer<AddOrUpdateAbsence> submitting = form;
        auto* frame = new DialogAlertContent({.title = title,
                                              .content = form,
                                              .primaryLabel = u"OK"_s,
                                              .cancelLabel = u"Abbrechen"_s,
                                              // "OK" keeps what was entered: it submits, and does nothing
                                              // while the form is incomplete.
                                              .onPrimaryAction = [submitting] {
                                                  // submit() closes through onSubmit; closeOnAction is
                                                  // false so that OK on an incomplete form leaves the
                                                  // dialog open.
                                                  if (submitting)
                                                      submitting->submit();
                                              },
                                              .onCancel = [close] { close(std::nullopt); },
                                              .closeOnAction = false},
                                             [close] { close(std::nullopt); });
        *okButton = frame->primaryButton()->button();
        (*okButton)->setEnabled(form->state().isFormComplete());
        return frame;
    };
    QCoro::Task<std::optional<AbsenceFormResult>> shown = showDialog<AbsenceFormResult>(context, std::move(build));
    co_return co_await shown;
}
