/*
 * Draws one toast and runs its life from fade-in to deletion. The constructor builds the row,
 * starts the fade-in and arms the auto-close timer. The close button, the timer and a successful
 * action all end in dismiss(), which runs the fade-out through the same animate() and then emits
 * removed() and schedules deletion. The dismissed_ flag makes closing a one-way step: once set,
 * neither a press nor another dismiss() has an effect. The message label cuts its text again at
 * each resize through elideToLines().
 */
#include "app/ui/shared/main/toast_widget.h"

#include <algorithm>
#include <memory>

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "platform/errors/error_hook.h"

namespace {

constexpr int kCornerRadius = 12;
constexpr int kIconSize = 22;

// Keeps the whole message and shows it cut to the lines that fit its current width.
class MessageLabel final : public QLabel {
public:
    explicit MessageLabel(QString text, QWidget* parent) : QLabel(parent), fullText_(std::move(text))
    {
        // Ignored, with the minimum width of 1, keeps a long message from widening the toast: the
        // layout gives the label what is left and the text is cut to fit.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setMinimumWidth(1);
        // A message containing markup is shown literally instead of being rendered as rich text.
        setTextFormat(Qt::PlainText);
        setText(fullText_);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // Cut from the full text and not from the shown one, so a label that grows wider gets its
        // lost words back.
        const QString shown = elideToLines(fullText_, font(), contentsRect().width(), ToastWidget::kMaxLines);
        // Setting text makes the layout recalculate, so an unchanged result is left alone.
        if (shown != text())
            setText(shown);
    }

private:
    QString fullText_;
};

// The kind's symbol, drawn as an outline in the foreground colour.
class KindIcon final : public QWidget {
public:
    KindIcon(ToastKind kind, QColor color, QWidget* parent) : QWidget(parent), kind_(kind), color_(std::move(color))
    {
        setFixedSize(kIconSize, kIconSize);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(color_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        // The inset leaves room for the 2 pixel pen: a 22 pixel icon draws in an 18 pixel square,
        // centred at (11, 11), and u is 1.8.
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        const QPointF c = r.center();
        const qreal u = r.width() / 10;
        switch (kind_) {
        case ToastKind::info:
            p.drawEllipse(r);
            p.drawLine(QPointF(c.x(), c.y() - u * 0.5), QPointF(c.x(), c.y() + u * 2.5));
            // With the round cap a single point comes out as a dot, here at y = 11 - 4.5 = 6.5,
            // above the stem that runs from 10.1 to 15.5.
            p.drawPoint(QPointF(c.x(), c.y() - u * 2.5));
            break;
        case ToastKind::warning: {
            QPainterPath triangle;
            triangle.moveTo(c.x(), r.top());
            triangle.lineTo(r.right(), r.bottom());
            triangle.lineTo(r.left(), r.bottom());
            triangle.closeSubpath();
            p.drawPath(triangle);
            p.drawLine(QPointF(c.x(), c.y() - u), QPointF(c.x(), c.y() + u * 1.5));
            p.drawPoint(QPointF(c.x(), c.y() + u * 3.3));
            break;
        }
        case ToastKind::error:
            p.drawEllipse(r);
            p.drawLine(QPointF(c.x() - u * 2, c.y() - u * 2), QPointF(c.x() + u * 2, c.y() + u * 2));
            p.drawLine(QPointF(c.x() + u * 2, c.y() - u * 2), QPointF(c.x() - u * 2, c.y() + u * 2));
            break;
        case ToastKind::blocked:
            p.drawEllipse(r);
            p.drawLine(QPointF(c.x() - u * 3.5, c.y() + u * 3.5), QPointF(c.x() + u * 3.5, c.y() - u * 3.5));
            break;
        }
    }

private:
    ToastKind kind_;
    QColor color_;
};

} // namespace

QString elideToLines(const QString& text, const QFont& font, int width, int maxLines)
{
    // Nothing can be laid out without a width or a line, so the text comes back uncut.
    if (width <= 0 || maxLines <= 0)
        return text;
    QString source = text;
    // QTextLayout breaks at the line separator character but not at a newline. The swap is one
    // character for one, so line positions stay valid in source.
    source.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetrics metrics(font);
    QStringList lines;
    QTextLayout layout(source, font);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width must be set before the line's start and length are read, as it decides where
        // the line ends.
        line.setLineWidth(width);
        // The last permitted line takes everything that remains and elides it as one piece. With
        // maxLines 4 this happens when three lines are stored; if the rest fits the width, no
        // ellipsis is added.
        if (static_cast<int>(lines.size()) == maxLines - 1) {
            QString rest = source.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(metrics.elidedText(rest.trimmed(), Qt::ElideRight, width));
            break;
        }
        QString part = source.mid(line.textStart(), line.textLength());
        // A line can include the separator that ended it; left in, it would add a second break
        // next to the joining newline.
        part.remove(QChar::LineSeparator);
        lines.append(part.trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

ToastWidget::ToastWidget(ToastContent content, Scheduler& scheduler, QWidget* parent)
    : QFrame(parent), content_(std::move(content)), scheduler_(&scheduler)
{
    // Leaves the corners outside the rounded card see-through; paintEvent() fills only the card.
    setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = this->palette();
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(role, content_.foreground);
    setPalette(palette);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 8, 12);
    row->setSpacing(12);
    row->addWidget(new KindIcon(content_.kind, content_.foreground, this), 0, Qt::AlignTop);

    message_ = new MessageLabel(content_.message, this);
    ThemeHelpers::bodyMedium().withColor(content_.foreground).applyTo(*message_);

    const auto makeButton = [this](const ToastAction& action) {
        auto* button = new QPushButton(action.label, this);
        // A text button's label style, in bold.
        QFont bold = ThemeHelpers::theme().textTheme.labelLarge.font;
        bold.setWeight(QFont::Bold);
        button->setFont(bold);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                             "padding: 0px 8px; min-width: 0px; min-height: 0px; }")
                                  .arg(content_.foreground.name(QColor::HexArgb)));
        // The action is captured by copy, as the parameter refers to an element that the
        // connection must not depend on.
        connect(button, &QPushButton::clicked, this, [this, action] { press(action); });
        return button;
    };

    // Two or more buttons go in a row under the text; a single one sits beside it.
    if (content_.actions.size() >= 2) {
        auto* column = new QVBoxLayout;
        column->setSpacing(0);
        column->addWidget(message_);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(4);
        for (const ToastAction& action : content_.actions)
            buttons->addWidget(makeButton(action));
        buttons->addStretch(1);
        column->addLayout(buttons);
        row->addLayout(column, 1);
    } else {
        row->addWidget(message_, 1, Qt::AlignVCenter);
        if (!content_.actions.empty())
            row->addWidget(makeButton(content_.actions.front()), 0, Qt::AlignVCenter);
    }

    auto* close = new QToolButton(this);
    close->setText(QString(QChar(0x00D7)));
    close->setAutoRaise(true);
    close->setAccessibleName(QStringLiteral("Schließen"));
    close->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: transparent; border: none; }")
                             .arg(content_.foreground.name(QColor::HexArgb)));
    connect(close, &QToolButton::clicked, this, &ToastWidget::dismiss);
    row->addWidget(close, 0, Qt::AlignTop);

    opacity_ = new QGraphicsOpacityEffect(this);
    setGraphicsEffect(opacity_);
    animate(0.0, 1.0, {});
    // The time counts from construction, so it includes the 600 ms fade-in.
    autoClose_ = scheduler.singleShot(content_.autoCloseAfter, [this] { dismiss(); });
}

qreal ToastWidget::opacity() const
{
    return opacity_->opacity();
}

void ToastWidget::animate(qreal from, qreal to, std::function<void()> done)
{
    opacity_->setOpacity(from);
    // 600 ms in steps of 20 ms gives 30 ticks; a fade from 0 to 1 stands at 0.5 after tick 15 and
    // reaches its end value exactly at tick 30.
    const int steps = static_cast<int>(kAnimationDuration / kAnimationStep);
    // The counter lives on the heap because the callback is a const lambda, and copies of it must
    // go on counting together.
    auto step = std::make_shared<int>(0);
    animation_ = scheduler_->periodic(kAnimationStep, [this, from, to, steps, step, done = std::move(done)] {
        ++*step;
        opacity_->setOpacity(from + (to - from) * std::min(1.0, static_cast<double>(*step) / steps));
        if (*step < steps)
            return;
        animation_.cancel();
        if (done)
            done();
    });
}

QString ToastWidget::shownText() const
{
    return message_->text();
}

void ToastWidget::dismiss()
{
    if (dismissed_)
        return;
    // Set before the signal goes out, so a slot that calls dismiss() again returns at once.
    dismissed_ = true;
    autoClose_.cancel();
    // This covers mouse input only; a button pressed by keyboard during the fade is stopped by the
    // check in press().
    setAttribute(Qt::WA_TransparentForMouseEvents);
    emit dismissed(this);
    // Starts from the current opacity: a toast closed halfway through its fade-in goes from 0.5
    // down, without flashing to full first.
    animate(opacity_->opacity(), 0.0, [this] {
        hide();
        emit removed(this);
        // Deletion waits for the event loop, because this code still runs inside the toast's own
        // animation callback.
        deleteLater();
    });
}

void ToastWidget::press(const ToastAction& action)
{
    if (dismissed_)
        return;
    // An exception must not cross the event loop; the toast stays, as a failed action did not happen.
    try {
        if (action.onPressed)
            action.onPressed();
    } catch (...) {
        reportUncaughtError(std::current_exception());
        // Skips dismiss(), so the user can press again; the auto-close timer keeps running.
        return;
    }
    dismiss();
}

void ToastWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(content_.background);
    // The card is painted before the base class draws, so the frame lies on top of it.
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    QFrame::paintEvent(event);
}
