/*
 * Lets the user set a time of day by typing it or by tapping a clock face, on two stacked pages of
 * one dialog card. The picker holds the chosen time and the dial's stage; the dial keeps neither,
 * reads both to paint and hands each tap back to the picker. The typed text and the chosen time
 * are separate values that setMode carries over when the pages switch, so confirm answers from the
 * page in view. The result leaves through the close callback, as a time or as none on cancel, and
 * a coroutine at the end awaits it.
 */
#include "app/ui/shared/views/fields/themed_time_picker.h"

#include <cmath>
#include <numbers>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/themed_date_picker.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kTimePickerWidth = 328;
constexpr int kDialSize = 256;
constexpr Symbol kClockSymbol{0xE8B5};
constexpr Symbol kKeyboardSymbol{0xE312};

const AppTheme::TimePicker& timePickerTheme()
{
    return ThemeHelpers::theme().timePicker;
}

KitButton* timeTextButton(const QString& label, std::optional<Symbol> icon, std::function<void()> onPressed)
{
    const QColor foreground = timePickerTheme().buttonText.isValid() ? timePickerTheme().buttonText : ThemeHelpers::onPrimary();
    return pickerTextButton(label, icon, foreground, std::move(onPressed));
}

QColor orFallback(const QColor& color, const QColor& fallback)
{
    return color.isValid() ? color : fallback;
}

// The clock face: in the hour stage 1 … 12 outside and 13 … 23, 0 inside; in the minute stage 0 … 55.
class TimeDial final : public QWidget {
public:
    explicit TimeDial(ThemedTimePicker* picker) : QWidget(picker), picker_(picker)
    {
        // Ring radii come from kDialSize but the centre from rect(), so the size has to stay fixed
        // for hit testing and painting to agree.
        setFixedSize(kDialSize, kDialSize);
        setCursor(Qt::PointingHandCursor);
    }

    // The value under `point`: an hour or a minute by the stage.
    int valueAt(QPointF point) const
    {
        const QPointF centre = QRectF(rect()).center();
        const QPointF d = point - centre;
        // Swapping the arguments and negating y makes 0° point up and angles grow clockwise: a
        // point straight right of the centre gives atan2(d, 0) = 90°. The left half comes out
        // negative and is shifted up by 360.
        double angle = std::atan2(d.x(), -d.y()) * 180 / std::numbers::pi;
        if (angle < 0)
            angle += 360;
        // Rounds to the nearest of twelve 30° steps. The modulo closes the circle: 350° / 30
        // rounds to 12, which becomes step 0 at the top.
        const int step = int(std::lround(angle / 30)) % 12;
        if (picker_->dialStage() == ThemedTimePicker::DialStage::minute)
            return step * 5;
        // The limit of 76.8 px lies between the two rings that positionOf uses, 64 and 102.4 px.
        // Only the hour stage looks at the distance; minutes depend on the angle alone.
        const bool inner = std::hypot(d.x(), d.y()) < kDialSize * 0.3;
        // The outer ring holds 12 at the top and 1 … 11; the inner one 0 at the top and 13 … 23.
        if (inner)
            return step == 0 ? 0 : step + 12;
        return step == 0 ? 12 : step;
    }

    // The inverse of valueAt for the values the dial labels, so a number is drawn where a tap
    // selects it. Hour 15 gives step 3 on the inner ring, 90° and 64 px right of the centre.
    QPointF positionOf(int value) const
    {
        const QPointF centre = QRectF(rect()).center();
        int step = 0;
        double radius = kDialSize * 0.4;
        if (picker_->dialStage() == ThemedTimePicker::DialStage::minute) {
            step = value / 5;
        } else {
            step = value % 12;
            // 12 and 0 share step 0 and differ only by ring: 12 stays outside, 0 goes inside with
            // 13 … 23.
            if (value == 0 || value > 12)
                radius = kDialSize * 0.25;
        }
        const double angle = step * 30 * std::numbers::pi / 180;
        return centre + QPointF(std::sin(angle) * radius, -std::cos(angle) * radius);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Read before the pick, because pickHour moves the stage on to minutes and the same point
        // would then mean something else.
        const int value = valueAt(event->position());
        if (picker_->dialStage() == ThemedTimePicker::DialStage::hour)
            picker_->pickHour(value);
        else
            picker_->pickMinute(value);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AppTheme::TimePicker& theme = timePickerTheme();
        p.setPen(Qt::NoPen);
        p.setBrush(orFallback(theme.dialBackground, ThemeHelpers::white(0.12)));
        p.drawEllipse(rect());
        const bool hours = picker_->dialStage() == ThemedTimePicker::DialStage::hour;
        const int selected = hours ? picker_->selectedTime().hour : picker_->selectedTime().minute;
        const QColor hand = orFallback(theme.dialHand, ThemeHelpers::secondaryColor());
        // The hand snaps down to a labelled tick: minute 37 points at 35. The stored minute
        // remains 37, and the headline shows it.
        const QPointF handEnd = positionOf(hours ? selected : selected - selected % 5);
        p.setPen(QPen(hand, 2));
        p.drawLine(QRectF(rect()).center(), handEnd);
        p.setPen(Qt::NoPen);
        p.setBrush(hand);
        // The knob's radius of 18 matches the 36 px label boxes below. Labels are painted last so
        // that the selected number stays readable on top of it.
        p.drawEllipse(handEnd, 18, 18);
        p.drawEllipse(QRectF(rect()).center(), 3, 3);
        QFont font = ThemeHelpers::bodyMedium().font;
        p.setFont(font);
        p.setPen(orFallback(theme.dialText, ThemeHelpers::onPrimary()));
        const auto label = [&](int value, const QString& text) {
            p.drawText(QRectF(positionOf(value) - QPointF(18, 18), QSizeF(36, 36)), Qt::AlignCenter, text);
        };
        if (hours) {
            for (int h = 0; h < 24; ++h)
                label(h, h == 0 ? u"00"_s : QString::number(h));
        } else {
            for (int m = 0; m < 60; m += 5)
                label(m, QString::asprintf("%02d", m));
        }
    }

private:
    // Not owned. The picker is an ancestor widget, so it outlives the dial.
    ThemedTimePicker* picker_;
};

} // namespace

// Takes one or two hour digits but exactly two minute digits, with blanks allowed around them:
// "7:05" is read, while "7:5" and "24:00" give none.
std::optional<TimeOfDay> ThemedTimePicker::parseTypedTime(const QString& text)
{
    static const QRegularExpression pattern(u"^\\s*(\\d{1,2}):(\\d{2})\\s*$"_s);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int hour = match.captured(1).toInt();
    const int minute = match.captured(2).toInt();
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return TimeOfDay{hour, minute};
}

ThemedTimePicker::ThemedTimePicker(TimeOfDay initial, DialogClose<TimeOfDay> close, QWidget* parent)
    : DialogCard(orFallback(timePickerTheme().background, ThemeHelpers::primaryColor()), parent), selected_(initial),
      close_(std::move(close))
{
    setObjectName(u"ThemedTimePicker"_s);
    setFixedWidth(kTimePickerWidth);
    auto* column = new QVBoxLayout(this);
    // The right margin is only 12 because each page adds 12 of its own, which matches the 24 on
    // the left; the button row reaches further right.
    column->setContentsMargins(24, 20, 12, 12);
    column->setSpacing(0);
    const TextStyle help = ThemeHelpers::bodyMedium().withColor(ThemeHelpers::onPrimary());
    column->addWidget(new BaseText(u"Uhrzeit auswählen"_s, help, help, {}, this));
    column->addSpacing(12);
    auto* headlineRow = new QHBoxLayout;
    const TextStyle headline = ThemeHelpers::theme().textTheme.headlineSmall.withColor(
        orFallback(timePickerTheme().hourMinuteText, ThemeHelpers::onPrimary()));
    headline_ = new BaseText(QString(), headline, headline, {}, this);
    headlineRow->addWidget(headline_, 1);
    toDial_ = timeTextButton(QString(), kClockSymbol, [this] { setMode(Mode::dial); });
    toInput_ = timeTextButton(QString(), kKeyboardSymbol, [this] { setMode(Mode::input); });
    headlineRow->addWidget(toDial_);
    headlineRow->addWidget(toInput_);
    column->addLayout(headlineRow);
    column->addSpacing(8);

    pages_ = new QStackedWidget(this);
    auto* inputPage = new QWidget;
    auto* inputColumn = new QVBoxLayout(inputPage);
    inputColumn->setContentsMargins(0, 12, 12, 0);
    inputColumn->setSpacing(4);
    entry_ = new QLineEdit(initial.toHHmm());
    entry_->setObjectName(u"TimePickerEntry"_s);
    entry_->setPlaceholderText(u"HH:mm"_s);
    entry_->setAttribute(Qt::WA_TranslucentBackground);
    const TextStyle entryStyle = ThemeHelpers::theme().textTheme.bodyLarge.withColor(ThemeHelpers::onPrimary());
    entryStyle.applyTo(*entry_);
    entry_->setStyleSheet(u"QLineEdit { background: transparent; border: 1px solid %1; border-radius: 12px; padding: 8px 12px; }"_s
                              .arg(ThemeHelpers::white(0.6).name(QColor::HexArgb)));
    connect(entry_, &QLineEdit::returnPressed, this, [this] { confirm(); });
    // The message vanishes with the first edit, and the text is not checked again until confirm.
    connect(entry_, &QLineEdit::textEdited, this, [this] {
        entryError_.reset();
        entryMessage_->setText(QString());
    });
    inputColumn->addWidget(entry_);
    const TextStyle message = ThemeHelpers::bodySmall().withColor(ThemeHelpers::theme().datePicker.inputError);
    entryMessage_ = new BaseText(QString(), message, message, {}, inputPage);
    inputColumn->addWidget(entryMessage_);
    inputColumn->addStretch();
    // The order of adding matters: setMode addresses the typed page as index 0 and the dial page
    // as index 1.
    pages_->addWidget(inputPage);

    auto* dialPage = new QWidget;
    auto* dialColumn = new QVBoxLayout(dialPage);
    dialColumn->setContentsMargins(0, 8, 12, 8);
    // The layout moves the dial under dialPage, so it keeps its own pointer to the picker instead
    // of relying on its parent.
    dial_ = new TimeDial(this);
    dialColumn->addWidget(dial_, 0, Qt::AlignHCenter);
    pages_->addWidget(dialPage);
    column->addWidget(pages_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cancel_ = timeTextButton(u"Abbrechen"_s, std::nullopt, [this] {
        if (close_)
            close_(std::nullopt);
    });
    confirm_ = timeTextButton(u"OK"_s, std::nullopt, [this] { confirm(); });
    buttons->addWidget(cancel_);
    buttons->addWidget(confirm_);
    column->addLayout(buttons);
    // Has to come last, since setMode touches the entry, the pages and both switch buttons.
    setMode(Mode::input);
}

KitButton* ThemedTimePicker::modeButton() const
{
    return mode_ == Mode::input ? toDial_ : toInput_;
}

// Carries the time across when the page really changes; a call with the current mode only
// refreshes the view. Unreadable text leaves the chosen time as it was, and the dial restarts at
// the hour stage.
void ThemedTimePicker::setMode(Mode mode)
{
    if (mode == Mode::dial && mode_ == Mode::input) {
        // The dial starts at what was typed, when it is a time.
        if (const std::optional<TimeOfDay> typed = parseTypedTime(entry_->text()))
            selected_ = *typed;
        stage_ = DialStage::hour;
    } else if (mode == Mode::input && mode_ == Mode::dial) {
        entry_->setText(selected_.toHHmm());
    }
    mode_ = mode;
    pages_->setCurrentIndex(mode == Mode::input ? 0 : 1);
    toDial_->setVisible(mode == Mode::input);
    toInput_->setVisible(mode == Mode::dial);
    refreshHeader();
    adjustSize();
}

// Keeps the minute and moves on to the minute stage, so the next tap sets minutes. Going back to
// hours takes a switch to the typed page and back.
void ThemedTimePicker::pickHour(int hour)
{
    selected_.hour = std::clamp(hour, 0, 23);
    stage_ = DialStage::minute;
    refreshHeader();
    dial_->update();
}

void ThemedTimePicker::pickMinute(int minute)
{
    selected_.minute = std::clamp(minute, 0, 59);
    refreshHeader();
    // The dial paints from the picker's state and does not notice changes by itself, so it is told
    // to repaint.
    dial_->update();
}

void ThemedTimePicker::refreshHeader()
{
    headline_->setText(mode_ == Mode::input ? u"Uhrzeit eingeben"_s : selected_.toHHmm());
}

// On the dial page the chosen time is the answer as it stands. On the typed page the text is
// parsed afresh; if that fails, the message appears and the dialog stays open because close_ is
// not called.
void ThemedTimePicker::confirm()
{
    if (mode_ == Mode::dial) {
        if (close_)
            close_(selected_);
        return;
    }
    const std::optional<TimeOfDay> typed = parseTypedTime(entry_->text());
    if (!typed) {
        entryError_ = u"Ungültige Uhrzeit."_s;
        entryMessage_->setText(*entryError_);
        return;
    }
    if (close_)
        close_(*typed);
}

void ThemedTimePicker::showEvent(QShowEvent* event)
{
    DialogCard::showEvent(event);
    // Focus and selection let the user type over the preset time at once.
    if (mode_ == Mode::input) {
        entry_->setFocus();
        entry_->selectAll();
    }
}

QCoro::Task<std::optional<TimeOfDay>> showThemedTimePicker(QWidget* context, TimeOfDay initial, ThemedTimePicker::Mode mode)
{
    std::function<QWidget*(DialogClose<TimeOfDay>)> build = [initial, mode](DialogClose<TimeOfDay> close) {
        auto* picker = new ThemedTimePicker(initial, std::move(close));
        // The constructor ends on the typed page, so the requested mode is set afterwards. For the
        // dial, setMode reads the time back from the entry, which was filled from `initial`.
        picker->setMode(mode);
        return picker;
    };
    QCoro::Task<std::optional<TimeOfDay>> shown = showDialog<TimeOfDay>(context, std::move(build));
    co_return co_await shown;
}
