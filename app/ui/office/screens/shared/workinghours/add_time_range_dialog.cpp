/*
 * Lets the user pick a start and an end time and hands the resulting range back through an awaited
 * dialog. The static entry point builds the widget inside an alert dialog and waits for its close
 * callback, which receives either a range or nothing. Each picker coroutine writes its result
 * through a setter that corrects the pair and redraws both buttons, so the range shown is the one
 * that gets created.
 */
#include "app/ui/office/screens/shared/workinghours/add_time_range_dialog.h"

#include <QHBoxLayout>

#include "app/ui/office/screens/shared/workinghours/plan_symbols.h"
#include "app/ui/office/screens/shared/workinghours/working_hours_plan.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/themed_time_picker.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {


QCoro::Task<std::optional<TimeOfDay>> pickThemed(QWidget* context, TimeOfDay initial)
{
    QCoro::Task<std::optional<TimeOfDay>> picking = showThemedTimePicker(context, initial);
    co_return co_await picking;
}

QCoro::Task<std::optional<TimeOfDay>> pickOnDial(QWidget* context, TimeOfDay initial)
{
    QCoro::Task<std::optional<TimeOfDay>> picking = showThemedTimePicker(context, initial, ThemedTimePicker::Mode::dial);
    co_return co_await picking;
}

} // namespace

TimePicker themedTimePicker()
{
    return pickThemed;
}

TimePicker themedDialTimePicker()
{
    return pickOnDial;
}

// An empty picker falls back to the themed one, so callers may leave it out and the pick
// coroutines can call it without a check.
AddTimeRangeDialog::AddTimeRangeDialog(TimePicker picker, DialogClose<TimeRange> close, QWidget* parent)
    : QWidget(parent), picker_(picker ? std::move(picker) : themedTimePicker()), close_(std::move(close))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    // A button callback cannot await, so the coroutine is detached and carries on after the click
    // returns.
    startButton_ = new ButtonIconTextSmall(plan_symbols::clock, QString(), std::nullopt, [this] { detach(pickStart()); });
    endButton_ = new ButtonIconTextSmall(plan_symbols::clock, QString(), std::nullopt, [this] { detach(pickEnd()); });
    row->addWidget(startButton_);
    row->addWidget(new TextBodyMedium(u"bis"_s));
    row->addWidget(endButton_);
    row->addStretch(1);
    render();
}

AddTimeRangeDialog::~AddTimeRangeDialog() = default;

QCoro::Task<std::optional<TimeRange>> AddTimeRangeDialog::show(QWidget* context, QString dayLabel, TimePicker picker)
{
    // The label and the picker are captured by value, so the builder does not depend on this
    // coroutine's parameters.
    std::function<QWidget*(DialogClose<TimeRange>)> build = [dayLabel, picker](DialogClose<TimeRange> close) -> QWidget* {
        auto* content = new AddTimeRangeDialog(picker, close);
        // The primary action must not close the dialog by itself: create() may refuse an empty
        // range, and the dialog then stays open for another try. Cancelling and dismissing both
        // close with no range.
        return new DialogAlertContent({.title = u"Zeit erstellen · "_s + dayLabel,
                                       .content = content,
                                       .primaryLabel = u"Erstellen"_s,
                                       .primaryIcon = Symbols::add,
                                       .onPrimaryAction = [content] { content->create(); },
                                       .onCancel = [close] { close(std::nullopt); },
                                       .closeOnAction = false},
                                      [close] { close(std::nullopt); });
    };
    QCoro::Task<std::optional<TimeRange>> shown = showDialog<TimeRange>(context, std::move(build));
    co_return co_await shown;
}

// Passing the end time can move the end as well: with 08:00–18:00, a start of 19:00 gives
// 19:00–19:00, which create() refuses until the end is changed.
void AddTimeRangeDialog::setStart(TimeOfDay time)
{
    const TimeRange range = WorkingHoursPlan::withStart({start_, end_}, time);
    start_ = range.start;
    end_ = range.end;
    render();
}

void AddTimeRangeDialog::setEnd(TimeOfDay time)
{
    const TimeRange range = WorkingHoursPlan::withEnd({start_, end_}, time);
    start_ = range.start;
    end_ = range.end;
    render();
}

QCoro::Task<void> AddTimeRangeDialog::pickStart()
{
    // The token is taken before the first suspension, because the dialog can be destroyed while a
    // picker is open. After each await it has to be checked before any member is touched.
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<std::optional<TimeOfDay>> first = picker_(this, start_);
    const std::optional<TimeOfDay> start = co_await first;
    if (!alive || !start)
        co_return;
    setStart(*start);
    // Opens at the end as setStart() left it, possibly moved. Cancelling this second picker keeps
    // the start already chosen.
    QCoro::Task<std::optional<TimeOfDay>> second = picker_(this, end_);
    const std::optional<TimeOfDay> end = co_await second;
    if (!alive || !end)
        co_return;
    setEnd(*end);
}

QCoro::Task<void> AddTimeRangeDialog::pickEnd()
{
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<std::optional<TimeOfDay>> picking = picker_(this, end_);
    const std::optional<TimeOfDay> end = co_await picking;
    if (!alive || !end)
        co_return;
    setEnd(*end);
}

void AddTimeRangeDialog::create()
{
    // The setters never leave the end before the start, so equality is the only empty case to
    // refuse.
    if (start_ == end_)
        return;
    if (close_)
        close_(TimeRange{start_, end_});
}

void AddTimeRangeDialog::render()
{
    startButton_->button()->setText(TimeOfDayFormatting::formattedTime(start_));
    endButton_->button()->setText(TimeOfDayFormatting::formattedTime(end_));
}

} // namespace therapist_detail
