/*
 * Shows a therapist's dated shifts as painted rows, lets the user change and save them, and offers
 * a small widget that counts the coming ones. The plan lives in the view model: clicks, the day
 * dialog and the free text field call its methods, its changed signal leads to render(), and
 * render() refills the row model from the state. The row model holds finished strings; the
 * delegate paints them with the same rectangles that the click handler tests. The dialog and the
 * save are coroutines, so they check a life token before they use the screen again.
 */
#include "app/ui/office/screens/therapists/shifts/shift_schedule_screen.h"

#include <algorithm>

#include <QCursor>
#include <QListView>
#include <QPainter>
#include <QVBoxLayout>

#include "app/data/entities/therapist_colors.h"
#include "app/ui/office/screens/shared/workinghours/plan_symbols.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/editable_text_field.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/table/painted_table_view.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kNoShiftsIcon{0xE8B5};

} // namespace

// Replaces the whole list inside a model reset, so views drop their old indexes. Pointers handed
// out by dayAt() are invalid afterwards.
void ShiftDaysModel::setDays(std::vector<Day> days)
{
    beginResetModel();
    days_ = std::move(days);
    endResetModel();
}

// A flat list: a valid parent is a row, and rows have no children.
int ShiftDaysModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(days_.size());
}

QVariant ShiftDaysModel::data(const QModelIndex& index, int role) const
{
    const Day* day = dayAt(index.row());
    return day && role == Qt::DisplayRole ? QVariant(day->title) : QVariant();
}

// Gives null for a row outside the list, including the -1 of an invalid index. The pointer leads
// into days_ and holds until the next setDays().
const ShiftDaysModel::Day* ShiftDaysModel::dayAt(int row) const
{
    return row >= 0 && row < int(days_.size()) ? &days_[std::size_t(row)] : nullptr;
}

ShiftDayRowDelegate::ShiftDayRowDelegate(const ShiftDaysModel* model, QObject* parent)
    : QStyledItemDelegate(parent), model_(model)
{
}

// 22 pixels per range plus 16 of padding, at least 48, then 8 for the gap below the card. One
// range gives 38, raised to 48, so 56 in total; three give 82, so 90. render() adds up the same
// numbers for the list's fixed height, so a change here reaches both.
int ShiftDayRowDelegate::rowHeight(int ranges)
{
    return std::max(48, 16 + 22 * ranges) + 8;
}

QSize ShiftDayRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ShiftDaysModel::Day* day = model_->dayAt(index.row());
    return {option.rect.width(), rowHeight(day ? int(day->ranges.size()) : 0)};
}

// Expects the card's rectangle without the 8 pixel gap. For a card starting at 0 and 400 wide,
// right() is 399, so the button covers 319 to 354 and the delete button follows directly from 355
// to 390.
QRect ShiftDayRowDelegate::editRect(const QRect& row)
{
    return {row.right() - 8 - 36 - 36, row.top() + 8, 36, 36};
}

QRect ShiftDayRowDelegate::deleteRect(const QRect& row)
{
    return {row.right() - 8 - 36, row.top() + 8, 36, 36};
}

// Paints straight from the model's Day, not through data(), which knows just the title.
void ShiftDayRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const ShiftDaysModel::Day* day = model_->dayAt(index.row());
    if (!day)
        return;
    QPainter& p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Cuts off the gap that rowHeight() added. The click handler in detailBuilder() makes the same
    // cut; if the two differ, the painted buttons and their hit areas drift apart.
    const QRect rect = option.rect.adjusted(0, 0, 0, -8);
    p.setPen(Qt::NoPen);
    p.setBrush(ThemeHelpers::white(option.state & QStyle::State_MouseOver ? 0.12 : 0.06));
    p.drawRoundedRect(QRectF(rect), 24, 24);
    // The space left of the edit button is halved between title and ranges. With a card 400 wide
    // that is 319 - 16 = 303: the title gets 151 pixels from 16 on, the ranges 143 from 174 on,
    // which ends just before the button.
    const int textWidth = editRect(rect).left() - rect.left() - 16;
    const QRect titleRect(rect.left() + 16, rect.top() + 8, textWidth / 2, 24);
    const TextStyle title = ThemeHelpers::titleMedium().withColor(ThemeHelpers::onPrimary());
    p.setFont(title.font);
    p.setPen(title.color);
    p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(title.font).elidedText(day->title, Qt::ElideRight, titleRect.width()));
    const TextStyle body = ThemeHelpers::bodyMedium().withColor(ThemeHelpers::onPrimary());
    p.setFont(body.font);
    p.setPen(body.color);
    // The line step of 22 must match the one in rowHeight(), or the last ranges run out of the
    // card.
    for (int i = 0; i < day->ranges.size(); ++i)
        p.drawText(QRect(titleRect.right() + 8, rect.top() + 8 + 22 * i, textWidth / 2 - 8, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   day->ranges[i]);
    p.setFont(ThemeHelpers::symbolFont(Symbols::edit.style, 18));
    p.setPen(ThemeHelpers::white(0.85));
    p.drawText(editRect(rect), Qt::AlignCenter, plan_symbols::text(Symbols::edit));
    p.setFont(ThemeHelpers::symbolFont(plan_symbols::remove.style, 18));
    p.drawText(deleteRect(rect), Qt::AlignCenter, plan_symbols::text(plan_symbols::remove));
    p.restore();
}

// The parameter has been moved into the base class by the time the body runs, so the view model is
// reached through this->viewModel().
ShiftScheduleScreen::ShiftScheduleScreen(std::shared_ptr<ShiftScheduleViewModel> viewModel, Services services, QWidget* parent)
    : StackedDetailScreen<ShiftScheduleViewModel>(std::move(viewModel), parent), services_(std::move(services))
{
    setObjectName(u"ShiftScheduleScreen"_s);
    ShiftScheduleViewModel& vm = this->viewModel();
    vm.setDialogParent(this);
    connect(&vm, &ViewModelBase::changed, this, [this] { render(); });
    build();
}

// Expires the tokens first, while the members still exist, so that a dialog callback or a save
// that finishes later leaves the screen alone.
ShiftScheduleScreen::~ShiftScheduleScreen()
{
    alive_.expire();
}

// Creates the widgets once; later changes of the plan go through render(), which refills them. The
// therapist's colour and name are read here and not again.
QWidget* ShiftScheduleScreen::detailBuilder(ShiftScheduleViewModel& vm)
{
    const Therapist& therapist = vm.therapist().therapist;
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 80);
    column->setSpacing(16);

    auto* days = new QWidget;
    auto* daysColumn = new QVBoxLayout(days);
    daysColumn->setContentsMargins(0, 0, 0, 0);
    daysColumn->setSpacing(8);
    model_ = new ShiftDaysModel(this);
    list_ = paintedListView(u"ShiftDays"_s);
    list_->setModel(model_);
    list_->setItemDelegate(new ShiftDayRowDelegate(model_, list_));
    const LifeGuard::Token alive = alive_.token();
    // The signal tells the row but not the spot, so the cursor position is mapped into the
    // viewport and tested against the delete button. A click elsewhere on the row, the edit icon
    // included, opens the day dialog.
    connect(list_, &QListView::clicked, this, [this, alive](const QModelIndex& index) {
        const ShiftDaysModel::Day* day = model_->dayAt(index.row());
        if (!alive || !day)
            return;
        const QRect row = list_->visualRect(index).adjusted(0, 0, 0, -8);
        const QPoint point = list_->viewport()->mapFromGlobal(QCursor::pos());
        if (ShiftDayRowDelegate::deleteRect(row).contains(point))
            viewModel().deleteDay(day->date);
        else
            detach(openDayDialog(day->date));
    });
    daysColumn->addWidget(list_);
    empty_ = new TextEmptyListOnPrimary(u"Noch keine Schichten – Eintrag erstellen"_s, kNoShiftsIcon);
    daysColumn->addWidget(empty_, 0, Qt::AlignHCenter);
    // Without a date the dialog starts a new day.
    create_ = new ButtonPrimary(u"Eintrag erstellen"_s, {.onPressed = [this] { detach(openDayDialog()); }, .icon = Symbols::add});
    daysColumn->addWidget(create_, 0, Qt::AlignHCenter);
    column->addWidget(new Section(days, {.title = u"Dienstplan"_s, .padding = QMargins(16, 16, 16, 16), .subtitle = u"Schichten nach Datum"_s}));

    auto* text = new QWidget;
    auto* textColumn = new QVBoxLayout(text);
    textColumn->setContentsMargins(0, 0, 0, 0);
    // The field works on the view model's own text controller, and saving hands the text to
    // applyFreeText(), which merges it into the plan in memory; storing it still takes
    // "Speichern".
    textColumn->addWidget(new EditableTextField({.icon = plan_symbols::freeText,
                                                 .hint = u"z. B.: 16.6. 8-12, 17.6. nachmittags, 18.6. frei"_s,
                                                 .onSave = [this, alive](const QString& value) {
                                                     if (alive)
                                                         viewModel().applyFreeText(value);
                                                 },
                                                 .startEditingWhenEmpty = true,
                                                 .keepEditingAfterSave = true,
                                                 .controller = vm.freeText()}));
    column->addWidget(new Section(text, {.title = u"Dienstplan per Freitext erstellen"_s, .padding = QMargins(8, 8, 8, 8)}));
    column->addStretch(1);

    DetailScreen::Options options;
    options.pageColor = therapistColors(therapist.color);
    options.accentColor = therapistDarkColors(therapist.color);
    options.backgroundIllustration = false;
    options.primary = {.label = u"Speichern"_s, .onPressed = [this] { detach(save()); }, .icon = plan_symbols::save};
    frame_ = new DetailScreen(u"shift_schedule_"_s + QString::number(therapist.id.value_or(0)),
                              u"Dienstplan – "_s + therapist.formattedName(), body, std::move(options));
    // First fill of the list. It has to come after model_, list_ and empty_ were created, because
    // render() uses them unchecked.
    render();
    return frame_;
}

DetailScreen* ShiftScheduleScreen::frame() const
{
    return frame_;
}

bool ShiftScheduleScreen::showsEmptyText() const
{
    return !empty_->isHidden();
}

// Rebuilds the rows from the state instead of patching them. A day without ranges keeps its row,
// with the title alone, and also counts against the empty text.
void ShiftScheduleScreen::render()
{
    const ShiftScheduleViewModel& vm = viewModel();
    std::vector<ShiftDaysModel::Day> days;
    int height = 0;
    for (const DateTime& date : vm.sortedDates()) {
        ShiftDaysModel::Day day{.date = date,
                                .title = DateTimeFormatting::formattedFullWeekday(date) + u", "_s + DateTimeFormatting::formattedDate(date)};
        // at() finds its key here, since the dates were taken from the same map.
        for (const TimeRange& range : vm.state().shiftsPerDate.at(date))
            day.ranges << TimeOfDayFormatting::formattedTime(range.start) + u" - "_s + TimeOfDayFormatting::formattedTime(range.end);
        // The list gets the height of its rows together: a day with one range and a day with three
        // make 56 + 90 = 146, and 148 with the 2 added below.
        height += ShiftDayRowDelegate::rowHeight(int(day.ranges.size()));
        days.push_back(std::move(day));
    }
    // Read before the vector is moved into the model.
    const bool any = !days.empty();
    model_->setDays(std::move(days));
    list_->setVisible(any);
    list_->setFixedHeight(height + 2);
    empty_->setVisible(!any);
}

// Opens the dialog on a copy of the plan; the view model changes when the dialog calls back with a
// day and its ranges. A date that is not in the plan still opens in edit mode, with no ranges.
QCoro::Task<void> ShiftScheduleScreen::openDayDialog(std::optional<DateTime> date)
{
    ShiftScheduleViewModel& vm = viewModel();
    const Therapist& therapist = vm.therapist().therapist;
    std::map<DateTime, QList<TimeRange>> other = vm.state().shiftsPerDate;
    QList<TimeRange> initial;
    if (date) {
        const auto found = other.find(*date);
        if (found != other.end()) {
            // The edited day moves from the other days to the initial ranges, so the dialog does
            // not get it twice. The copy has to be made before erase() destroys the entry.
            initial = found->second;
            other.erase(found);
        }
    }
    ShiftDayDialog::Options options{.primaryColor = therapistColors(therapist.color),
                                    .secondaryColor = therapistDarkColors(therapist.color),
                                    .initialDate = date ? *date : vm.nextDefaultDate(),
                                    .editing = date.has_value(),
                                    .initialRanges = initial,
                                    .otherDays = std::move(other),
                                    .timePicker = services_.timePicker,
                                    .clock = services_.clock,
                                    .scheduler = services_.scheduler};
    const LifeGuard::Token alive = alive_.token();
    const std::optional<DateTime> previous = date;
    // The date the dialog was opened with goes along, so that upsertDay() can tell a moved day:
    // opened on 3 May and confirmed for 5 May, the entry of 3 May is removed.
    QCoro::Task<void> shown = ShiftDayDialog::show(this, std::move(options), [this, alive, previous](DateTime day, QList<TimeRange> ranges) {
        if (alive)
            viewModel().upsertDay(day, std::move(ranges), previous);
    });
    co_await shown;
}

QCoro::Task<void> ShiftScheduleScreen::save()
{
    // A second press while the first save is still waiting ends here, so the plan is not written
    // twice at once.
    if (saving_)
        co_return;
    saving_ = true;
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<bool> saving = viewModel().save();
    const bool saved = co_await saving;
    // The screen may be gone after the wait, and then even saving_ must not be touched.
    if (!alive)
        co_return;
    // Released before the result is looked at, so a failed or cancelled save can be tried again;
    // the page then stays open with its edits.
    saving_ = false;
    if (!saved)
        co_return;
    if (close_)
        close_();
    else if (AppRouter* router = AppRouter::of(this))
        router->pop();
}

// Keeps a reference to the clock, which therefore has to outlive the widget.
ShiftScheduleSection::ShiftScheduleSection(std::function<void()> onOpen, const Clock& clock, QWidget* parent)
    : QWidget(parent), onOpen_(std::move(onOpen)), clock_(clock)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);
    text_ = new TextBodyMedium(QString());
    column->addWidget(text_);
    buttonHolder_ = new QWidget;
    auto* holder = new QVBoxLayout(buttonHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    column->addWidget(buttonHolder_, 0, Qt::AlignHCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Section(content, {.title = u"Dienstplan"_s, .padding = QMargins(), .subtitle = u"Schichten nach Datum"_s}));
    // Sets the first text and creates the first button, so text_ and buttonHolder_ must exist by
    // now.
    setTherapist(std::nullopt);
}

// Counts rows by local calendar day, not by time: on 10 June, rows on 9, 10, 10 and 12 June give
// 3, even if today's shifts are already over. No therapist gives 0.
void ShiftScheduleSection::setTherapist(const std::optional<TherapistWithDetails>& therapist)
{
    const QDate today = DateTime::now(clock_).toLocal().toQDate();
    coming_ = 0;
    if (therapist) {
        for (const TherapistShift& shift : therapist->shifts) {
            const DateTime local = shift.date.toLocal();
            if (QDate(local.year(), local.month(), local.day()) >= today)
                ++coming_;
        }
    }
    text_->setText(text());
    // coming_ is already updated, so buttonLabel() is the new label. Going from 2 to 5 shifts
    // keeps the button; going from 0 to 1 replaces it.
    if (open_ && open_->button()->text() == buttonLabel())
        return;
    if (open_) {
        // Deletion waits for the event loop, as the old button may still be handling a press.
        // Hiding it keeps two buttons from showing until then.
        open_->hide();
        open_->deleteLater();
    }
    open_ = new ButtonPrimary(buttonLabel(), {.onPressed = [this] {
                                                  if (onOpen_)
                                                      onOpen_();
                                              },
                                              .icon = Symbols::add});
    buttonHolder_->layout()->addWidget(open_);
}

QString ShiftScheduleSection::text() const
{
    if (coming_ == 0)
        return u"Kein Dienstplan hinterlegt"_s;
    return QString::number(coming_) + u" kommende Schicht"_s + (coming_ == 1 ? QString() : u"en"_s);
}

// Also serves setTherapist() as the test for whether the button has to be replaced.
QString ShiftScheduleSection::buttonLabel() const
{
    return coming_ == 0 ? u"Dienstplan erstellen"_s : u"Dienstplan öffnen"_s;
}
