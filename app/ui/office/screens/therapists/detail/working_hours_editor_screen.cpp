/*
 * Edits a rotating plan of working hours on a working copy, plan_, and hands it to input_.save
 * only when the user saves. Buttons, dialogs and free text change plan_ and then call render(),
 * which rebuilds the parts that depend on it. Dialogs and saving are coroutines, so each takes a
 * life token before it waits and checks it before touching the screen again. Leaving goes through
 * mayLeave(), which compares the plan with its encoding at opening and asks before changes are
 * dropped; closing_ marks an exit that is already decided.
 */
#include "app/ui/office/screens/therapists/detail/working_hours_editor_screen.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "app/data/services/appointmentfinder/availability_service.h"
#include "app/data/services/communication/ai_input_log_service.h"
#include "app/data/services/notify/toast_service.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/screens/shared/workinghours/plan_symbols.h"
#include "app/ui/office/screens/shared/workinghours/working_hours_day_card.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/editable_text_field.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/layout/expanded_tile_rows.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace therapist_detail {

namespace {


// Takes the opacity as 0 to 255 and converts it to a fraction: 178 gives about 0.7.
QColor faded(int alpha)
{
    return ThemeHelpers::white(alpha / 255.0);
}

// Deletes the widgets of `layout` so that it can be filled again.
void clear(QVBoxLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // The widget may be the very button or drop-down whose callback led to render(), so it
            // must outlive the current event. Hiding it removes it from view at once, while
            // deleteLater() frees it once control is back in the event loop.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the item over to the caller, and the item is separate from the widget it
        // held.
        delete item;
    }
}

QString shortDayLabel(int day)
{
    // 1 January 2024 was a Monday, so day 0 gives Monday and day 6, the 7th, gives Sunday.
    return DateTimeFormatting::formattedShortWeekday(DateTime::local(2024, 1, day + 1));
}

// False for an empty map as well as for one whose days all have empty lists.
bool anyRange(const std::map<int, QList<TimeRange>>& parsed)
{
    for (const auto& [day, ranges] : parsed) {
        if (!ranges.isEmpty())
            return true;
    }
    return false;
}

} // namespace

// plan_ is built from input_, and members are initialised in order of declaration, so input_ has
// to be declared before plan_.
WorkingHoursEditorScreen::WorkingHoursEditorScreen(WorkingHoursEditorInput input, WorkingHoursEditorServices services,
                                                   QWidget* parent)
    : QWidget(parent), input_(std::move(input)), services_(std::move(services)),
      plan_(input_.rotationWeeks, input_.hoursByWeek), freeText_(std::make_shared<TextController>())
{
    setFocusPolicy(Qt::StrongFocus);
    if (!services_.timePicker)
        services_.timePicker = themedTimePicker();
    // Encoded from the plan rather than from the raw input, so that hasChanges() compares two
    // results of the same encoding.
    original_ = plan_.encode();

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 80);
    column->setSpacing(0);
    rhythmHolder_ = new QWidget;
    rhythmLayout_ = new QVBoxLayout(rhythmHolder_);
    rhythmLayout_->setContentsMargins(0, 0, 0, 0);
    column->addWidget(rhythmHolder_);
    column->addSpacing(16);
    // Added once and left alone by render(), so the text field survives a change of the plan. It
    // also creates targetWeekLayout_, which render() clears, and so has to come before the first
    // render().
    column->addWidget(freeTextSection());
    weeksHolder_ = new QWidget;
    weeksLayout_ = new QVBoxLayout(weeksHolder_);
    weeksLayout_->setContentsMargins(0, 0, 0, 0);
    weeksLayout_->setSpacing(0);
    column->addWidget(weeksHolder_);
    column->addStretch(1);

    // The frame must exist before render(), because renderActions() puts the save button into its
    // bottom bar and returns without effect when there is no frame.
    frame_ = new DetailScreen(u"working_hours_editor"_s, u"Arbeitszeiten · "_s + input_.therapistName, body,
                              {.backgroundIllustration = false});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    render();
}

WorkingHoursEditorScreen::~WorkingHoursEditorScreen() = default;

DetailScreen* WorkingHoursEditorScreen::frame() const
{
    return frame_;
}

// Compares content, not actions: a range that is added and then removed again leaves no change if
// the encoding is the same as at the start.
bool WorkingHoursEditorScreen::hasChanges() const
{
    return plan_.encode() != original_;
}

QString WorkingHoursEditorScreen::rhythmCaption() const
{
    switch (plan_.rotationWeeks()) {
    case 1:
        return u"Gleich jede Woche"_s;
    case 2:
        return u"Zwei Wochenpläne im Wechsel (A/B)"_s;
    default:
        return u"Drei Wochenpläne im Wechsel (A/B/C)"_s;
    }
}

// Weeks count from 0 inside and from 1 on screen. With two weeks and currentWeekIndex 1, the
// second is titled "Woche 2 · aktuelle Woche"; a single week needs neither number nor marker.
QString WorkingHoursEditorScreen::weekTitle(int week) const
{
    if (plan_.rotationWeeks() == 1)
        return u"Wochenplan"_s;
    QString title = u"Woche %1"_s.arg(week + 1);
    if (week == input_.currentWeekIndex)
        title += u" · aktuelle Woche"_s;
    return title;
}

QString WorkingHoursEditorScreen::weekCaption(int week) const
{
    return WorkingHoursPlan::hoursText(plan_.weekMinutes(week)) + u" · "_s + WorkingHoursPlan::dayCount(plan_.workingDays(week));
}

QStringList WorkingHoursEditorScreen::dayLabels() const
{
    QStringList labels;
    for (int d = 0; d < plan_.visibleDayCount(input_.showWeekends); ++d)
        labels << shortDayLabel(d);
    return labels;
}

QWidget* WorkingHoursEditorScreen::rhythmSelector()
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new TextTitleMedium(u"Rhythmus"_s));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (int n = 1; n <= WorkingHoursPlan::kWeeks; ++n) {
        const QString label = n == 1 ? u"1 Woche"_s : u"%1 Wochen"_s.arg(n);
        QWidget* button = nullptr;
        // The current rhythm is shown as a primary button without a handler; only the other
        // choices change the plan.
        if (n == plan_.rotationWeeks()) {
            auto* chosen = new ButtonPrimary(label, {});
            chosen->setFullWidth();
            button = chosen;
        } else {
            auto* other = new ButtonOutlined(label, {.onPressed = [this, n] { setRotationWeeks(n); }});
            other->setFullWidth();
            button = other;
        }
        row->addWidget(button, 1);
    }
    column->addLayout(row);
    column->addWidget(new TextBodySmall(rhythmCaption(), {.color = faded(178)}));
    return holder;
}

QWidget* WorkingHoursEditorScreen::freeTextSection()
{
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(16);
    // The save handler can be called after the screen is gone, so it checks the token before it
    // starts a coroutine on this.
    const LifeGuard::Token alive = alive_.token();
    row->addWidget(new EditableTextField({.icon = plan_symbols::freeText,
                                          .hint = u"z. B.: Mo-Do 9-12 und 13-18 Uhr, Fr 9-12 Uhr"_s,
                                          .onSave = [this, alive](const QString& text) {
                                              if (alive)
                                                  detach(applyFreeText(text));
                                          },
                                          .startEditingWhenEmpty = true,
                                          .keepEditingAfterSave = true,
                                          .controller = freeText_}),
                   1);
    // Holder and layout stay for the life of the section; render() exchanges the drop-down inside
    // and hides the holder when there is only one week to aim at.
    targetWeekHolder_ = new QWidget;
    targetWeekHolder_->setFixedWidth(140);
    targetWeekLayout_ = new QVBoxLayout(targetWeekHolder_);
    targetWeekLayout_->setContentsMargins(0, 0, 0, 0);
    row->addWidget(targetWeekHolder_);
    return new Section(content, {.title = u"Arbeitszeiten per Freitext erstellen"_s, .padding = QMargins(8, 8, 8, 8)});
}

QWidget* WorkingHoursEditorScreen::weekGrid(int week)
{
    QList<QWidget*> cards;
    const int visible = plan_.visibleDayCount(input_.showWeekends);
    for (int d = 0; d < visible; ++d) {
        // Week and day are captured by value, and the card supplies the index of the range. That
        // index is valid only for the ranges the card was built with, which is why a change of the
        // plan must be followed by render().
        cards << new WorkingHoursDayCard(shortDayLabel(d), plan_.ranges(week, d),
                                         [this, week, d] { detach(addTime(week, d)); },
                                         [this, week, d](int index) { removeTime(week, d, index); });
    }
    return expandedTileRows(cards);
}

// Rebuilds rhythm, target week, week grids and summary from plan_ instead of updating single
// widgets. A method that changes the plan has to call it, or captions, totals and card indices
// would stay behind.
void WorkingHoursEditorScreen::render()
{
    clear(rhythmLayout_);
    rhythmLayout_->addWidget(rhythmSelector());

    clear(targetWeekLayout_);
    targetWeekHolder_->setVisible(plan_.rotationWeeks() > 1);
    if (plan_.rotationWeeks() > 1) {
        QList<int> weeks;
        // Only weeks within the rotation are offered: three weeks give the values 0, 1, 2, shown
        // as "Woche 1" to "Woche 3".
        for (int w = 0; w < plan_.rotationWeeks(); ++w)
            weeks << w;
        targetWeekLayout_->addWidget(new FieldDropDown<int>({.label = u"Für Woche"_s,
                                                             .items = weeks,
                                                             .value = plan_.targetWeek(),
                                                             .itemLabel = [](const int& w) { return u"Woche %1"_s.arg(w + 1); },
                                                             .onChanged = [this](const int& w) { setTargetWeek(w); },
                                                             .onPrimary = true}));
    }

    clear(weeksLayout_);
    for (int w = 0; w < plan_.rotationWeeks(); ++w) {
        auto* block = new QWidget;
        auto* column = new QVBoxLayout(block);
        column->setContentsMargins(0, 16, 0, 0);
        column->setSpacing(8);
        auto* header = new QHBoxLayout;
        header->addWidget(new TextTitleMedium(weekTitle(w)), 1);
        header->addWidget(new TextBodySmall(weekCaption(w), {.color = faded(178)}));
        column->addLayout(header);
        column->addWidget(weekGrid(w));
        weeksLayout_->addWidget(block);
    }
    auto* summary = new QWidget;
    auto* summaryColumn = new QVBoxLayout(summary);
    summaryColumn->setContentsMargins(0, 16, 0, 0);
    summaryColumn->setSpacing(4);
    summaryColumn->addWidget(new TextTitleMedium(plan_.summary()));
    if (const std::optional<QString> average = plan_.average())
        summaryColumn->addWidget(new TextBodyMedium(*average, {.color = faded(178)}));
    weeksLayout_->addWidget(summary);
    renderActions();
}

// Separate from render() so that save() can switch the button without rebuilding the grids. While
// saving, the button gets a hint in place of a handler.
void WorkingHoursEditorScreen::renderActions()
{
    if (!frame_ || !frame_->bottomBar())
        return;
    BarButton primary{.label = u"Speichern"_s, .icon = plan_symbols::save};
    if (saving_)
        primary.disabledHint = u"Wird gespeichert …"_s;
    else
        primary.onPressed = [this] { detach(save()); };
    frame_->bottomBar()->setButtons({}, {}, {}, {}, primary);
}

// Shortening asks nothing here. Ranges in weeks that fall out of the rotation are dealt with in
// save(), where the user has to confirm their loss.
void WorkingHoursEditorScreen::setRotationWeeks(int weeks)
{
    plan_.setRotationWeeks(weeks);
    render();
}

void WorkingHoursEditorScreen::setTargetWeek(int week)
{
    plan_.setTargetWeek(week);
    render();
}

QCoro::Task<void> WorkingHoursEditorScreen::addTime(int week, int day)
{
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<std::optional<TimeRange>> asking = AddTimeRangeDialog::show(this, formattedWeekDayLong(day), services_.timePicker);
    const std::optional<TimeRange> range = co_await asking;
    // The token is tested first, since the screen may have been destroyed while the dialog was
    // open. An empty range means the dialog ended without a result.
    if (!alive || !range)
        co_return;
    // The plan refuses a range that overlaps an existing one; the user is told and nothing needs
    // to be redrawn.
    if (!plan_.addRange(week, day, *range)) {
        warn(u"Die Arbeitszeit überschneidet sich mit einer bestehenden."_s);
        co_return;
    }
    render();
}

void WorkingHoursEditorScreen::removeTime(int week, int day, int index)
{
    plan_.removeRange(week, day, index);
    render();
}

// Replaces the target week with the hours read from the text. The text is taken by value because
// it is used again after the dialog, when the caller's string may be gone. The clock is required,
// while the input log is optional.
QCoro::Task<void> WorkingHoursEditorScreen::applyFreeText(QString text)
{
    const LifeGuard::Token alive = alive_.token();
    // Logging runs detached, so the plan does not wait for it, and text that cannot be read is
    // logged too.
    if (services_.aiInputLog)
        detach(services_.aiInputLog->log(u"working_hours"_s, text));
    const std::map<int, QList<TimeRange>> parsed = AvailabilityService(*services_.clock).parseAvailability(text);
    // The parser lists every weekday once the text reads as anything; without a single range it said nothing.
    if (!anyRange(parsed)) {
        warn(u"Der Text konnte nicht als Arbeitszeiten erkannt werden."_s);
        co_return;
    }
    // The text replaces the whole week, so days that would be left without times are named and
    // confirmed first. If there are none, the plan is replaced without a question.
    const QList<int> lost = plan_.lostDays(parsed);
    if (!lost.isEmpty()) {
        QStringList names;
        for (int day : lost)
            names << formattedWeekDayLong(day);
        DialogAlert::Options options{.title = u"Wochenplan ersetzen?"_s,
                                     .message = u"Der Freitext ersetzt die ganze Woche. Ohne Zeiten bleiben dann: "_s +
                                                names.join(u", "_s) + u"."_s,
                                     .primaryLabel = u"Ersetzen"_s,
                                     .cancelLabel = u"Abbrechen"_s,
                                     .destructive = true};
        QCoro::Task<std::optional<bool>> asking = DialogAlert::show(this, std::move(options));
        const std::optional<bool> confirmed = co_await asking;
        // A dialog closed without an answer gives an empty optional and counts as a refusal.
        if (!alive || !confirmed.value_or(false))
            co_return;
    }
    plan_.applyToTargetWeek(parsed);
    render();
    // Checked on the typed text, after the plan has been applied: the warning informs about the
    // cut at 23:59 but does not hold back the change.
    if (WorkingHoursPlan::hasClampedNightRange(text))
        warn(u"Zeiten über Mitternacht enden im Plan um 23:59 — bitte prüfen."_s);
}

// Confirms a shortened rotation, passes the plan to input_.save and closes the screen on success.
// After a failure the screen stays open with its edits and the button becomes usable again.
QCoro::Task<void> WorkingHoursEditorScreen::save()
{
    if (saving_)
        co_return;
    const LifeGuard::Token alive = alive_.token();
    if (plan_.hasRangesBeyondRotation()) {
        DialogAlert::Options options{.title = u"Rotation verkürzen?"_s,
                                     .message = u"Die Arbeitszeiten der wegfallenden Wochen werden beim Speichern gelöscht."_s,
                                     .primaryLabel = u"Verkürzen"_s,
                                     .cancelLabel = u"Abbrechen"_s,
                                     .destructive = true};
        QCoro::Task<std::optional<bool>> asking = DialogAlert::show(this, std::move(options));
        const std::optional<bool> confirmed = co_await asking;
        if (!alive || !confirmed.value_or(false))
            co_return;
    }
    if (!input_.save)
        co_return;
    // The flag has to be set before renderActions(), which reads it to choose between handler and
    // hint; the same order applies when it is reset.
    saving_ = true;
    renderActions();
    QCoro::Task<bool> saving = input_.save(plan_.planToSave(), plan_.rotationWeeks(), this);
    const bool saved = co_await saving;
    if (!alive)
        co_return;
    saving_ = false;
    renderActions();
    if (saved) {
        // original_ still holds the plan as it was opened, so hasChanges() stays true after a
        // save. Without this flag mayLeave() would ask whether to discard what has just been
        // saved.
        closing_ = true;
        close();
    }
}

// Has to answer at once, while the question to the user takes time. It therefore refuses the exit
// and starts onWillPop(), which closes the screen itself if the user agrees.
bool WorkingHoursEditorScreen::mayLeave()
{
    if (closing_ || !hasChanges())
        return true;
    detach(onWillPop());
    return false;
}

QCoro::Task<void> WorkingHoursEditorScreen::onWillPop()
{
    const LifeGuard::Token alive = alive_.token();
    DialogAlert::Options options{.title = u"Änderungen verwerfen?"_s,
                                 .message = u"Du hast Änderungen vorgenommen. Willst du die Änderungen verwerfen?"_s,
                                 .primaryLabel = u"Verwerfen"_s,
                                 .cancelLabel = u"Abbrechen"_s};
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(this, std::move(options));
    const std::optional<bool> discard = co_await asking;
    if (!alive || !discard.value_or(false))
        co_return;
    closing_ = true;
    close();
}

// A close_ function takes precedence over the router, so the screen can also be closed where no
// router is found.
void WorkingHoursEditorScreen::close()
{
    if (close_) {
        close_();
        return;
    }
    if (AppRouter* router = AppRouter::of(this))
        router->pop();
}

void WorkingHoursEditorScreen::warn(const QString& message)
{
    if (services_.toasts)
        services_.toasts->logWarning(this, message);
}

void WorkingHoursEditorScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The router is looked up from this widget's place in the tree, so this waits until the screen
    // is shown. The flag is set only once a router is found: a failed lookup is tried again at the
    // next show, and a success is not repeated.
    if (!popHookInstalled_) {
        if (AppRouter* router = AppRouter::of(this)) {
            const LifeGuard::Token alive = alive_.token();
            // A hook that outlives the screen answers true, so it cannot block navigation.
            router->setPopHook(this, [this, alive] { return !alive || mayLeave(); });
            popHookInstalled_ = true;
        }
    }
    // Takes the keyboard focus so that Escape reaches keyPressEvent().
    setFocus();
}

void WorkingHoursEditorScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepting the event keeps Escape from travelling on to a parent widget.
    event->accept();
    if (AppRouter* router = AppRouter::of(this))
        router->maybePop();
    else
        mayLeave();
}

} // namespace therapist_detail
