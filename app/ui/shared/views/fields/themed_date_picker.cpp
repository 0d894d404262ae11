/*
 * Lets the user choose a date by typing it or from a calendar with a day grid and a year grid, and
 * hands the result to a close callback. selected_ holds the calendar's choice, while the typed
 * text becomes a date when the mode changes or the entry is confirmed. setMode() picks typing or
 * calendar, setGrid() picks the grid within the calendar, and both end in refreshHeader(), which
 * derives the headings and the ticked year from the current state. Dates stay between firstDate
 * and lastDate, and the year buttons are indexed from firstDate's year.
 */
#include "app/ui/shared/views/fields/themed_date_picker.h"

#include <algorithm>

#include <QCalendarWidget>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QTextCharFormat>
#include <QTimer>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"

KitButton* pickerTextButton(const QString& label, std::optional<Symbol> icon, const QColor& foreground,
                            std::function<void()> onPressed)
{
    KitButtonStyle style;
    style.background = ThemeHelpers::transparent();
    style.foreground = foreground;
    style.hoverOverlay = ThemeHelpers::withAlpha(foreground, 20);
    style.pressedOverlay = ThemeHelpers::withAlpha(foreground, 26);
    style.padding = QMargins(12, 0, 12, 0);
    style.iconSize = 24;
    style.textStyle = ThemeHelpers::titleSmall().withColor(foreground);
    // A button without a label may be as narrow as 40, enough for its icon of 24 with some room;
    // one with text is at least 64 wide.
    style.minimumWidth = label.isEmpty() ? 40 : 64;
    return new KitButton(label, icon, style, std::move(onPressed));
}

namespace {

constexpr int kWidth = 360;

const AppTheme::DatePicker& pickerTheme()
{
    return ThemeHelpers::theme().datePicker;
}

QColor onPrimaryAt(qreal opacity)
{
    // withAlpha() takes 0 to 255, so an opacity of 0.6 becomes 153.
    return ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), qRound(255 * opacity));
}

KitButton* textButton(const QString& label, std::optional<Symbol> icon, std::function<void()> onPressed)
{
    return pickerTextButton(label, icon, pickerTheme().buttonText, std::move(onPressed));
}

// The typed entry's outlined box: radius 12, the label in a gap of the top line, the message under it.
class EntryBox final : public QWidget {
public:
    // Takes the line edit in as a child and filters its events: the edit has the focus, but this
    // box paints the outline that shows it.
    EntryBox(QLineEdit* edit, QWidget* parent) : QWidget(parent), edit_(edit)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        edit_->setParent(this);
        edit_->installEventFilter(this);
        setFixedHeight(64);
    }

    void setError(bool error)
    {
        error_ = error;
        update();
    }

protected:
    // The outline starts 8 below the top and is 56 high. The edit sits 12 below that line with a
    // height of 32, which leaves 12 underneath; 16 stays free on either side.
    void resizeEvent(QResizeEvent*) override { edit_->setGeometry(16, 8 + 12, width() - 32, 32); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
            update();
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool focused = edit_->hasFocus();
        QColor line = focused ? ThemeHelpers::onPrimary() : onPrimaryAt(0.6);
        // An error replaces the line's colour whether focused or not, while the width goes on
        // showing the focus.
        if (error_)
            line = pickerTheme().inputError;
        const int width = focused ? 2 : 1;
        // A pen paints half its width on each side of the path, so the outline is pulled in by
        // that half to keep it inside the widget. The 8 at the top puts the line at the middle of
        // the label, which is 16 high.
        const QRectF box = QRectF(0, 8, this->width(), height() - 8).adjusted(width / 2.0, width / 2.0, -width / 2.0,
                                                                            -width / 2.0);
        QPainterPath shape;
        shape.addRoundedRect(box, 12, 12);
        painter.setPen(QPen(line, width));
        painter.drawPath(shape);
        // The label floats in a gap of the top line.
        const TextStyle label = ThemeHelpers::bodySmall().withColor(focused || !edit_->text().isEmpty()
                                                                        ? ThemeHelpers::onPrimary()
                                                                        : onPrimaryAt(0.7));
        const QString text = QStringLiteral("Datum");
        const QFontMetrics metrics(label.font);
        // The gap is the text's width plus 4 on each side. Filling it with the primary colour,
        // which is also the card's background, interrupts the line already drawn, so it has to
        // come after drawPath() and before the text.
        const QRect gap(12, 0, metrics.horizontalAdvance(text) + 8, 16);
        painter.fillRect(gap, ThemeHelpers::primaryColor());
        painter.setFont(label.font);
        painter.setPen(label.color);
        painter.drawText(gap, Qt::AlignCenter, text);
    }

private:
    QLineEdit* edit_;
    bool error_ = false;
};

// A year of the year grid: the selected one on a filled pill.
class YearCell final : public QAbstractButton {
public:
    YearCell(int year, std::function<void()> onPressed)
    {
        // A click flips the checked state by itself, even on the selected year. refreshHeader()
        // then sets it from selected_ again, which restores the tick.
        setCheckable(true);
        setText(QString::number(year));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(40);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, std::move(onPressed));
    }

    QSize sizeHint() const override { return {88, 40}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // In a cell 40 high the pill is 36 high, so its corner radius of 18 makes the ends fully
        // round.
        const QRectF pill = QRectF(rect()).adjusted(8, 2, -8, -2);
        if (isChecked()) {
            QPainterPath shape;
            shape.addRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter.fillPath(shape, pickerTheme().selectedDayBackground);
        }
        const TextStyle style = ThemeHelpers::bodyMedium().withColor(isChecked() ? pickerTheme().selectedDayText
                                                                                 : pickerTheme().yearText);
        painter.setFont(style.font);
        painter.setPen(style.color);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

// Tries the formats in turn and takes the first that gives a real date: "05.03.1990", "5.3.1990"
// and "05031990" all mean 5 March 1990, while "31.02.1990" gives none. The allowed range isn't
// checked here; setMode() and confirm() do that.
std::optional<QDate> ThemedDatePicker::parseTypedDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    const QLocale german(QLocale::German, QLocale::Germany);
    // With points (leading zeros or not) or as eight digits without them, the way people type a birth date.
    for (const QString& format : {QStringLiteral("dd.MM.yyyy"), QStringLiteral("d.M.yyyy"), QStringLiteral("ddMMyyyy")}) {
        const QDate date = german.toDate(trimmed, format);
        if (date.isValid())
            return date;
    }
    return std::nullopt;
}

ThemedDatePicker::ThemedDatePicker(QDate initialDate, ThemedDatePickerOptions options, DialogClose<QDate> close,
                                   QWidget* parent)
    : DialogCard(ThemeHelpers::primaryColor(), parent), options_(options), close_(std::move(close))
{
    setObjectName(QStringLiteral("ThemedDatePicker"));
    // An invalid initial date starts at firstDate, and one outside the range moves to the nearer
    // end. std::clamp needs firstDate to be no later than lastDate, so callers must pass them in
    // that order.
    initial_ = std::clamp(initialDate.isValid() ? initialDate : options_.firstDate, options_.firstDate, options_.lastDate);
    selected_ = initial_;
    // Only remembered for now; the grid is shown when setMode() enters the calendar.
    grid_ = options_.startWithYears ? Grid::years : Grid::days;
    setFixedWidth(kWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 12, 12);
    column->setSpacing(0);
    const TextStyle help = ThemeHelpers::bodyMedium().withColor(pickerTheme().headerText);
    column->addWidget(new BaseText(QStringLiteral("Datum auswählen"), help, help, {}, this));
    column->addSpacing(12);
    auto* headlineRow = new QHBoxLayout;
    const TextStyle headline = ThemeHelpers::theme().textTheme.headlineSmall.withColor(pickerTheme().headerText);
    headline_ = new BaseText(QString(), headline, headline, {}, this);
    headlineRow->addWidget(headline_, 1);
    // The two mode buttons share one place in the row; setMode() shows the one that leads to the
    // other mode.
    toCalendar_ = textButton(QString(), Symbols::calendar, [this] { setMode(Mode::calendar); });
    toInput_ = textButton(QString(), Symbols::edit, [this] { setMode(Mode::input); });
    headlineRow->addWidget(toCalendar_);
    headlineRow->addWidget(toInput_);
    column->addLayout(headlineRow);
    column->addSpacing(8);

    pages_ = new QStackedWidget(this);
    // Typed entry.
    inputPage_ = new QWidget;
    auto* inputColumn = new QVBoxLayout(inputPage_);
    inputColumn->setContentsMargins(0, 12, 12, 0);
    inputColumn->setSpacing(4);
    // Starts with the initial date in a format parseTypedDate() can read, so confirming at once
    // returns that date.
    entry_ = new QLineEdit(DateTimeFormatting::germanLocale().toString(initial_, QStringLiteral("dd.MM.yyyy")));
    entry_->setObjectName(QStringLiteral("DatePickerEntry"));
    entry_->setFrame(false);
    entry_->setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
    entry_->setAccessibleName(QStringLiteral("Datum"));
    entry_->setAttribute(Qt::WA_TranslucentBackground);
    const TextStyle entryStyle = ThemeHelpers::theme().textTheme.bodyLarge.withColor(ThemeHelpers::onPrimary());
    entryStyle.applyTo(*entry_);
    QPalette entryPalette = entry_->palette();
    entryPalette.setColor(QPalette::Base, ThemeHelpers::transparent());
    entryPalette.setColor(QPalette::PlaceholderText, onPrimaryAt(0.7));
    entryPalette.setColor(QPalette::Highlight, onPrimaryAt(0.3));
    entryPalette.setColor(QPalette::HighlightedText, ThemeHelpers::onPrimary());
    entry_->setPalette(entryPalette);
    connect(entry_, &QLineEdit::returnPressed, this, [this] { confirm(); });
    entryBox_ = new EntryBox(entry_, inputPage_);
    inputColumn->addWidget(entryBox_);
    const TextStyle message = ThemeHelpers::bodySmall().withColor(pickerTheme().inputError);
    entryMessage_ = new BaseText(QString(), message, message, {}, inputPage_);
    inputColumn->addWidget(entryMessage_);
    inputColumn->addStretch();
    pages_->addWidget(inputPage_);

    // Day grid.
    dayPage_ = new QWidget;
    auto* dayColumn = new QVBoxLayout(dayPage_);
    dayColumn->setContentsMargins(0, 0, 12, 0);
    dayColumn->setSpacing(4);
    auto* navigation = new QHBoxLayout;
    monthButton_ = textButton(QString(), Symbols::arrowDropDown, [this] { setGrid(Grid::years); });
    navigation->addWidget(monthButton_);
    navigation->addStretch();
    calendar_ = new QCalendarWidget;
    calendar_->setObjectName(QStringLiteral("DatePickerDays"));
    navigation->addWidget(textButton(QString(), Symbols::arrowBack, [this] { calendar_->showPreviousMonth(); }));
    navigation->addWidget(textButton(QString(), Symbols::arrowForward, [this] { calendar_->showNextMonth(); }));
    dayColumn->addLayout(navigation);
    calendar_->setLocale(DateTimeFormatting::germanLocale());
    calendar_->setFirstDayOfWeek(Qt::Monday);
    calendar_->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar_->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    // The calendar's own bar is replaced by the month button and the two arrows above it, which
    // drive the calendar directly.
    calendar_->setNavigationBarVisible(false);
    calendar_->setGridVisible(false);
    // The calendar gets the same limits that the typed entry is checked against, so its grid
    // offers no day that confirm() would refuse when typed.
    calendar_->setDateRange(options_.firstDate, options_.lastDate);
    calendar_->setSelectedDate(selected_);
    calendar_->setAutoFillBackground(false);
    QPalette calendarPalette = calendar_->palette();
    // Both groups get the same colours so that the grid doesn't change its look when the window
    // loses the focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        calendarPalette.setColor(group, QPalette::Base, ThemeHelpers::primaryColor());
        calendarPalette.setColor(group, QPalette::AlternateBase, ThemeHelpers::primaryColor());
        calendarPalette.setColor(group, QPalette::Window, ThemeHelpers::primaryColor());
        calendarPalette.setColor(group, QPalette::Text, pickerTheme().dayText);
        calendarPalette.setColor(group, QPalette::WindowText, pickerTheme().dayText);
        calendarPalette.setColor(group, QPalette::Highlight, pickerTheme().selectedDayBackground);
        calendarPalette.setColor(group, QPalette::HighlightedText, pickerTheme().selectedDayText);
    }
    // Qt's calendar draws the days of the neighbouring months with the Disabled text colour, so
    // this makes them fainter.
    calendarPalette.setColor(QPalette::Disabled, QPalette::Text, onPrimaryAt(0.38));
    calendarPalette.setColor(QPalette::Disabled, QPalette::Base, ThemeHelpers::primaryColor());
    calendar_->setPalette(calendarPalette);
    // The days are painted by a table view inside the calendar, which gets the palette directly.
    // That view is an internal detail of QCalendarWidget, hence the null check.
    if (auto* view = calendar_->findChild<QTableView*>())
        view->setPalette(calendarPalette);
    QTextCharFormat weekday;
    weekday.setForeground(pickerTheme().weekdayText);
    weekday.setFont(ThemeHelpers::bodySmall().font);
    calendar_->setHeaderTextFormat(weekday);
    QTextCharFormat day;
    day.setForeground(pickerTheme().dayText);
    day.setFont(ThemeHelpers::bodyMedium().font);
    // QCalendarWidget colours Saturday and Sunday differently by default; setting a format for all
    // seven days replaces that.
    for (int d = Qt::Monday; d <= Qt::Sunday; ++d)
        calendar_->setWeekdayTextFormat(Qt::DayOfWeek(d), day);
    QTextCharFormat today = day;
    today.setForeground(pickerTheme().todayText);
    today.setFontWeight(QFont::Bold);
    today.setFontUnderline(true);
    // A format for a single date is laid over the weekday's format, so today stands out. Which day
    // that is comes from options_.clock in local time; the pointer must not be null.
    calendar_->setDateTextFormat(DateTime::now(*options_.clock).toLocal().toQDate(), today);
    connect(calendar_, &QCalendarWidget::clicked, this, [this](QDate date) { select(date); });
    // A double click or Enter on a day activates it, which selects and confirms in one go; a
    // single click just selects.
    connect(calendar_, &QCalendarWidget::activated, this, [this](QDate date) {
        select(date);
        confirm();
    });
    // The arrows change the page without changing the selection, so the month button's text has to
    // follow this signal.
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this] { refreshHeader(); });
    dayColumn->addWidget(calendar_, 1);
    pages_->addWidget(dayPage_);

    // Year grid.
    yearPage_ = new QWidget;
    auto* years = new QWidget;
    auto* grid = new QGridLayout(years);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    for (int year = options_.firstDate.year(); year <= options_.lastDate.year(); ++year) {
        // Three years to a row: with 1950 as the first year, 1957 has index 7 and lands in row 2,
        // column 1, counted from 0. setGrid() and refreshHeader() turn years and indexes into each
        // other the same way, so the buttons must stay in unbroken order.
        const int index = year - options_.firstDate.year();
        auto* button = new YearCell(year, [this, year] { pickYear(year); });
        yearButtons_.append(button);
        grid->addWidget(button, index / 3, index % 3);
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("DatePickerYears"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The wheel scrolls the years; a bar would only break the picker's colours.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(years);
    years->setAutoFillBackground(false);
    auto* yearColumn = new QVBoxLayout(yearPage_);
    yearColumn->setContentsMargins(0, 0, 12, 0);
    yearColumn->addWidget(scroll);
    pages_->addWidget(yearPage_);
    // A fixed height for all three pages keeps the card from changing size when it switches
    // between them.
    pages_->setFixedHeight(300);
    column->addWidget(pages_, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = textButton(QStringLiteral("Abbrechen"), std::nullopt, [this] {
        if (close_)
            close_(std::nullopt);
    });
    confirm_ = textButton(QStringLiteral("OK"), std::nullopt, [this] { confirm(); });
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    // Comes last because it touches the pages, buttons, entry and calendar built above. Starting
    // in the calendar goes through input mode first; the switch then reads back the initial date
    // from the entry, so selected_ stays the same.
    setMode(Mode::input);
    if (options_.startInCalendar)
        setMode(Mode::calendar);
}

// Carries the date across the switch in either direction. Text that isn't a date in range is
// passed over without a message, and the calendar opens at the earlier selection.
void ThemedDatePicker::setMode(Mode mode)
{
    if (mode == Mode::calendar && mode_ == Mode::input) {
        // What was typed, when it reads as a date in range, is where the calendar opens.
        if (const std::optional<QDate> typed = parseTypedDate(entry_->text());
            typed && *typed >= options_.firstDate && *typed <= options_.lastDate)
            selected_ = *typed;
        calendar_->setSelectedDate(selected_);
    }
    // Coming back from the calendar, the entry is overwritten with the selected day, so the two
    // modes show the same date.
    if (mode == Mode::input && mode_ == Mode::calendar)
        entry_->setText(DateTimeFormatting::germanLocale().toString(selected_, QStringLiteral("dd.MM.yyyy")));
    // Has to be set before setGrid(), which changes no page unless the mode is already the
    // calendar.
    mode_ = mode;
    toCalendar_->setVisible(mode_ == Mode::input);
    toInput_->setVisible(mode_ == Mode::calendar);
    if (mode_ == Mode::input) {
        pages_->setCurrentWidget(inputPage_);
        entry_->setFocus(Qt::OtherFocusReason);
    } else {
        setGrid(grid_);
    }
    refreshHeader();
}

// The focus call is queued so that it runs after the show event has been handled and isn't undone
// by focus given during it. The QPointer covers an entry deleted in the meantime.
void ThemedDatePicker::showEvent(QShowEvent* event)
{
    DialogCard::showEvent(event);
    // The typed entry takes the keyboard, not the first button of the card.
    if (mode_ == Mode::input)
        QMetaObject::invokeMethod(entry_, [entry = QPointer<QLineEdit>(entry_)] {
            if (entry)
                entry->setFocus(Qt::OtherFocusReason);
        }, Qt::QueuedConnection);
}

KitButton* ThemedDatePicker::modeButton() const
{
    return mode_ == Mode::input ? toCalendar_ : toInput_;
}

// In input mode the grid is merely remembered, and setMode() applies it on the next switch to the
// calendar.
void ThemedDatePicker::setGrid(Grid grid)
{
    grid_ = grid;
    if (mode_ != Mode::calendar)
        return;
    if (grid_ == Grid::years) {
        pages_->setCurrentWidget(yearPage_);
        const int index = selected_.year() - options_.firstDate.year();
        if (index >= 0 && index < yearButtons_.size()) {
            QAbstractButton* button = yearButtons_[index];
            // The year page has just become current and may not be laid out yet, so the scrolling
            // waits for the next turn of the event loop. With the scroll area as context, the
            // timer doesn't fire once that area, which owns the button, is gone. The margin of 120
            // keeps some years visible around the selected one.
            if (auto* scroll = yearPage_->findChild<QScrollArea*>())
                QTimer::singleShot(0, scroll, [scroll, button] { scroll->ensureWidgetVisible(button, 0, 120); });
        }
    } else {
        pages_->setCurrentWidget(dayPage_);
    }
    refreshHeader();
}

void ThemedDatePicker::pickYear(int year)
{
    // The same day in the picked year, inside the range (29 February becomes the 28th).
    QDate date(year, selected_.month(), std::min(selected_.day(), QDate(year, selected_.month(), 1).daysInMonth()));
    // Needed in the first and last year: with a range ending on 15 June 2024, picking 2024 while
    // 20 September is selected gives 15 June 2024.
    date = std::clamp(date, options_.firstDate, options_.lastDate);
    select(date);
    // The day grid should open on the month of the new date, whichever page was shown before the
    // year was picked.
    calendar_->setCurrentPage(date.year(), date.month());
    setGrid(Grid::days);
}

void ThemedDatePicker::select(QDate date)
{
    if (!date.isValid())
        return;
    // Stored before the calendar is told, because setSelectedDate() can change the page, and the
    // refresh that follows must already read the new date. The call doesn't emit clicked, so it
    // can't lead back here.
    selected_ = date;
    calendar_->setSelectedDate(date);
    refreshHeader();
}

// Safe to call repeatedly, since it only reads state and writes it to the widgets. The headline
// follows the selection, but the month button follows the page shown: with 5 March 2024 selected
// and the arrows moved on to May, the button reads "Mai 2024".
void ThemedDatePicker::refreshHeader()
{
    const QLocale german = DateTimeFormatting::germanLocale();
    headline_->setText(mode_ == Mode::input ? QStringLiteral("Datum eingeben")
                                            : german.toString(selected_, QStringLiteral("ddd, d. MMM")));
    const QDate page(calendar_->yearShown(), calendar_->monthShown(), 1);
    monthButton_->setText(german.toString(page, QStringLiteral("MMMM yyyy")));
    for (int i = 0; i < yearButtons_.size(); ++i) {
        yearButtons_[i]->setChecked(options_.firstDate.year() + i == selected_.year());
    }
    update();
}

// The calendar closes with selected_ as it stands. Typed text must first read as a date and lie in
// the range, both ends included; otherwise the picker stays open with a message. An empty entry
// counts as unreadable, not as a cancel.
void ThemedDatePicker::confirm()
{
    if (mode_ == Mode::calendar) {
        if (close_)
            close_(selected_);
        return;
    }
    const std::optional<QDate> typed = parseTypedDate(entry_->text());
    if (!typed)
        entryError_ = QString::fromUtf8(ThemedDatePicker::kFormatHint);
    else if (*typed < options_.firstDate || *typed > options_.lastDate)
        entryError_ = QStringLiteral("Außerhalb des Bereichs.");
    else
        entryError_.reset();
    // Runs on success as well, so a message and error outline from an earlier attempt are cleared.
    entryMessage_->setText(entryError_.value_or(QString()));
    // The cast relies on the constructor having put an EntryBox into entryBox_.
    static_cast<EntryBox*>(entryBox_)->setError(entryError_.has_value());
    if (entryError_)
        return;
    if (close_)
        close_(*typed);
}

QCoro::Task<std::optional<QDate>> showThemedDatePicker(QWidget* context, QDate initialDate,
                                                       ThemedDatePickerOptions options)
{
    // The builder copies the date and options, so it doesn't depend on this function's parameters.
    // The picker receives the close callback from showDialog(), and what it passes there, a date
    // or nothing on cancel, becomes the awaited result.
    std::function<QWidget*(DialogClose<QDate>)> build = [initialDate, options](DialogClose<QDate> close) {
        return new ThemedDatePicker(initialDate, options, std::move(close));
    };
    QCoro::Task<std::optional<QDate>> shown = showDialog<QDate>(context, std::move(build));
    co_return co_await shown;
}
