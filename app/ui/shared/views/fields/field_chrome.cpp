#include "app/ui/shared/views/fields/field_chrome.h"

#include <algorithm>
#include <cmath>

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/shared/theme/readable_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/chrome/tooltip_default.h"
#include "app/ui/shared/views/text/base_text.h"

TextStyle fieldInputStyle()
{
    return ThemeHelpers::theme().textTheme.bodyLarge;
}

namespace {

qreal lineHeightOf(const TextStyle& style)
{
    return std::ceil(QFontMetricsF(style.font).height());
}

TextStyle starStyle(const TextStyle& label)
{
    TextStyle star = label.withColor(ThemeHelpers::error());
    star.font.setWeight(QFont::Bold);
    return star;
}

} // namespace

// The "*" of a required label, following the label's size.
class RequiredStar final : public QWidget {
public:
    explicit RequiredStar(const TextStyle& style) : style_(style) { setAttribute(Qt::WA_TranslucentBackground); }

    void setTextStyle(const TextStyle& style)
    {
        style_ = style;
        updateGeometry();
        update();
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(style_.font);
        return {int(std::ceil(metrics.horizontalAdvance(QLatin1Char('*')))) + 1, int(lineHeightOf(style_))};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setFont(style_.font);
        painter.setPen(style_.color);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("*"));
    }

private:
    TextStyle style_;
};

FieldLabel::FieldLabel(const QString& text, bool isRequired, Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), text_(text), style_(fieldInputStyle())
{
    setObjectName(QStringLiteral("FieldLabel"));
    setAttribute(Qt::WA_TranslucentBackground);
    if (isRequired) {
        starText_ = new RequiredStar(starStyle(style_));
        star_ = new TooltipDefault(starText_, QStringLiteral("Pflichtfeld"),
                                   {.waitDuration = std::chrono::milliseconds(300), .radius = 24}, scheduler, this);
    }
}

void FieldLabel::setTextStyle(const TextStyle& style)
{
    style_ = style;
    style_.color = ReadableColors::text(style.color);
    if (star_) {
        // The star keeps its own colour and weight; it only follows the label's size.
        starText_->setTextStyle(starStyle(style));
    }
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

QSize FieldLabel::sizeHint() const
{
    const QFontMetricsF metrics(style_.font);
    qreal width = metrics.horizontalAdvance(text_);
    if (star_)
        width += metrics.horizontalAdvance(QStringLiteral(" ")) + star_->sizeHint().width();
    return {int(std::ceil(width)) + 1, int(lineHeightOf(style_))};
}

void FieldLabel::resizeEvent(QResizeEvent*)
{
    // A label cut short shows in full on hover.
    const int starWidth = star_ ? star_->width() + QFontMetrics(style_.font).horizontalAdvance(QLatin1Char(' ')) : 0;
    const bool shortened = QFontMetrics(style_.font).horizontalAdvance(text_) > width() - starWidth;
    setToolTip(shortened ? text_ : QString());
    if (!star_)
        return;
    const QFontMetricsF metrics(style_.font);
    const qreal textWidth = metrics.horizontalAdvance(text_ + QStringLiteral(" "));
    const QSize starSize = star_->sizeHint();
    // The star sits in the middle of the line.
    const int x = std::min(int(std::ceil(textWidth)), std::max(0, width() - starSize.width()));
    star_->setGeometry(x, (height() - starSize.height()) / 2, starSize.width(), starSize.height());
}

void FieldLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(style_.font);
    painter.setPen(style_.color);
    const int starWidth = star_ ? star_->width() + QFontMetrics(style_.font).horizontalAdvance(QLatin1Char(' ')) : 0;
    const QString shown = QFontMetrics(style_.font).elidedText(text_, Qt::ElideRight, std::max(0, width() - starWidth));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

FieldLabel* buildRequiredFieldLabel(const QString& label, bool isRequired, Scheduler& scheduler)
{
    return new FieldLabel(label, isRequired, scheduler);
}

FieldDecorator::FieldDecorator(QWidget* content, FieldLabel* label, QWidget* suffix, QWidget* parent)
    : QWidget(parent), content_(content), label_(label), suffix_(suffix)
{
    setObjectName(QStringLiteral("FieldDecorator"));
    setAttribute(Qt::WA_TranslucentBackground);
    for (QWidget* child : {content_, static_cast<QWidget*>(label_), suffix_}) {
        if (child)
            child->setParent(this);
    }
    if (label_)
        label_->raise();
    // The painted label is no QLabel, so assistive technology hears the field's name only through this.
    if (content_ && label_ && content_->accessibleName().isEmpty())
        content_->setAccessibleName(label_->text());
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setSizePolicy(policy);
    look_ = {.restingLabel = ThemeHelpers::onPrimaryContainer(),
             .floatingLabel = ThemeHelpers::onPrimaryContainer(),
             .enabledLine = ThemeHelpers::secondaryColor(),
             .focusedLine = ThemeHelpers::primaryColor()};
    arrange();
}

void FieldDecorator::setLook(const FieldLook& look)
{
    look_ = look;
    look_.restingLabel = ReadableColors::text(look.restingLabel);
    look_.floatingLabel = ReadableColors::text(look.floatingLabel);
    look_.enabledLine = ReadableColors::line(look.enabledLine);
    arrange();
    update();
}

void FieldDecorator::setFocusedLook(bool focused)
{
    if (focused == focused_)
        return;
    focused_ = focused;
    arrange();
    update();
}

void FieldDecorator::setEmpty(bool empty)
{
    if (empty == empty_)
        return;
    empty_ = empty;
    arrange();
    update();
}

void FieldDecorator::setAlwaysFloat(bool alwaysFloat)
{
    alwaysFloat_ = alwaysFloat;
    arrange();
    update();
}

bool FieldDecorator::isLabelFloating() const
{
    return alwaysFloat_ || focused_ || !empty_;
}

void FieldDecorator::setMessage(std::optional<QString> message)
{
    if (message == message_)
        return;
    message_ = std::move(message);
    updateGeometry();
    arrange();
    update();
}

QColor FieldDecorator::lineColor() const
{
    if (message_)
        return ThemeHelpers::error();
    return focused_ ? look_.focusedLine : look_.enabledLine;
}

int FieldDecorator::lineWidth() const
{
    if (message_)
        return 2;
    return focused_ ? look_.focusedWidth : look_.enabledWidth;
}

int FieldDecorator::contentHeight() const
{
    if (!content_)
        return 24;
    const int hint = content_->hasHeightForWidth() && width() > 0 ? content_->heightForWidth(width())
                                                                   : content_->sizeHint().height();
    return std::max(24, hint);
}

QSize FieldDecorator::sizeHint() const
{
    const int contentWidth = content_ ? content_->sizeHint().width() : 0;
    const int labelWidth = label_ ? label_->sizeHint().width() : 0;
    const int suffixWidth = suffix_ ? suffix_->sizeHint().width() + 8 : 0;
    const int height = kContentTop + contentHeight() + kContentBottom + (message_ ? kMessageHeight : 0);
    return {std::max({120, contentWidth + suffixWidth, labelWidth + suffixWidth}), height};
}

QSize FieldDecorator::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void FieldDecorator::resizeEvent(QResizeEvent*)
{
    arrange();
}

void FieldDecorator::arrange()
{
    const int height = contentHeight();
    int contentRight = width();
    if (suffix_) {
        const QSize size = suffix_->sizeHint();
        contentRight -= size.width() + 8;
        suffix_->setGeometry(width() - size.width(), kContentTop + (height - size.height()) / 2, size.width(),
                             size.height());
    }
    if (content_)
        content_->setGeometry(0, kContentTop, std::max(0, contentRight), height);
    if (label_) {
        const bool floating = isLabelFloating();
        TextStyle style = fieldInputStyle();
        if (floating)
            style = style.withPixelSize(kFloatingLabelSize);
        style.color = floating ? look_.floatingLabel : look_.restingLabel;
        if (!(style == label_->textStyle()))
            label_->setTextStyle(style);
        const int labelHeight = label_->sizeHint().height();
        const int labelWidth = std::min(label_->sizeHint().width(), std::max(0, contentRight));
        if (floating)
            label_->setGeometry(0, std::max(0, kContentTop - labelHeight - 2), labelWidth, labelHeight);
        else
            label_->setGeometry(0, kContentTop + (height - labelHeight) / 2, labelWidth, labelHeight);
    }
    updateGeometry();
}

void FieldDecorator::mousePressEvent(QMouseEvent* event)
{
    if (content_ && content_->focusPolicy() & Qt::ClickFocus) {
        content_->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FieldDecorator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int lineTop = kContentTop + contentHeight() + kContentBottom - lineWidth();
    painter.fillRect(QRect(0, lineTop, width(), lineWidth()), lineColor());
    if (message_) {
        const TextStyle style = ThemeHelpers::bodySmall().withColor(ThemeHelpers::error());
        painter.setFont(style.font);
        painter.setPen(style.color);
        painter.drawText(QRect(0, lineTop + lineWidth() + 4, width(), kMessageHeight - 4), Qt::AlignLeft | Qt::AlignTop,
                         QFontMetrics(style.font).elidedText(*message_, Qt::ElideRight, width()));
    }
}

QLabel* selectableText(const QString& text, const TextStyle& style, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("SelectableText"));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->setAttribute(Qt::WA_TranslucentBackground);
    style.applyTo(*label);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Highlight, ThemeHelpers::withAlpha(ThemeHelpers::secondaryColor(), 100));
    palette.setColor(QPalette::HighlightedText, style.color);
    label->setPalette(palette);
    return label;
}

FieldReadView::FieldReadView(const QString& label, const QColor& labelColor, int gap, QWidget* value,
                             int verticalMargin, QWidget* parent)
    : QWidget(parent), value_(value)
{
    setObjectName(QStringLiteral("FieldReadView"));
    const TextStyle style = ThemeHelpers::bodyMedium().withPixelSize(12).withColor(labelColor);
    label_ = new BaseText(label, style, style, {}, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, verticalMargin, 0, verticalMargin);
    column->setSpacing(0);
    column->addWidget(label_);
    column->addSpacing(gap);
    if (value_)
        column->addWidget(value_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

GrowingTextEdit::GrowingTextEdit(int minLines, std::optional<int> maxLines, QWidget* parent)
    : QPlainTextEdit(parent), minLines_(std::max(1, minLines)), maxLines_(maxLines)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(0);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { updateGeometry(); });
}

QSize GrowingTextEdit::sizeHint() const
{
    const int lines = std::max(minLines_, int(document()->size().height()));
    const int shown = maxLines_ ? std::min(lines, std::max(minLines_, *maxLines_)) : lines;
    return {200, shown * int(std::ceil(QFontMetricsF(font()).lineSpacing())) + 2};
}

KitButton* compactIconButton(Symbol icon, int iconSize, const QColor& color, QSize minimum,
                             std::function<void()> onPressed)
{
    KitButtonStyle style;
    style.background = ThemeHelpers::transparent();
    style.foreground = color;
    style.hoverOverlay = ThemeHelpers::withAlpha(color, 20);
    style.pressedOverlay = ThemeHelpers::withAlpha(color, 26);
    style.padding = QMargins(0, 0, 0, 0);
    style.iconSize = iconSize;
    style.textStyle = ThemeHelpers::bodySmall().withColor(color);
    style.minimumWidth = minimum.width();
    style.minimumHeight = minimum.height();
    auto* button = new KitButton(QString(), icon, style, std::move(onPressed));
    button->setFixedSize(minimum);
    return button;
}

bool isFocusArrival(Qt::FocusReason reason)
{
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}
