/*
 * Provides the read-mode line of a section and the divider between its groups. Whether a field has
 * a value is decided once, in the constructor, which then builds either the selectable value or
 * the placeholder row; tap, hover ink and shownText() follow from that choice. A tap runs
 * handleTap(), which calls the owner first and moves the focus later through the scheduler. A
 * changed value needs a new field.
 */
#include "app/ui/shared/views/sections/section_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/dot_badge.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

// Replaces the alpha of the given colour instead of scaling it, so a base that is already
// translucent also ends at 60 %.
QColor labelColor(const std::optional<QColor>& base)
{
    QColor color = base.value_or(ThemeHelpers::onPrimary());
    color.setAlphaF(0.6f);
    return color;
}

} // namespace

// Blanks count as no value, but a real value is shown untrimmed. focusTarget_ reads options_ after
// the move, which works because options_ is declared, and so initialised, before it.
SectionReadField::SectionReadField(const QString& label, const QString& value, Options options, Scheduler& scheduler,
                                   QWidget* parent)
    : ClickableSurface(parent), hasValue_(!value.trimmed().isEmpty()), options_(std::move(options)),
      scheduler_(&scheduler), focusTarget_(options_.focusTarget)
{
    setAttribute(Qt::WA_TranslucentBackground);
    if (!hasValue_ || options_.tappableWithValue)
        setOnClick([this] { handleTap(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    column->addWidget(new TextBodyMedium(label, {.color = labelColor(options_.color)}, {}, this));
    column->addSpacing(2);
    if (hasValue_) {
        value_ = new QLabel(value, this);
        value_->setObjectName(QStringLiteral("SectionReadFieldValue"));
        value_->setWordWrap(true);
        // Plain text shows a value such as "<b>" as it was typed instead of reading it as markup.
        value_->setTextFormat(Qt::PlainText);
        value_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        ThemeHelpers::titleMedium().withColor(options_.color.value_or(ThemeHelpers::onPrimary())).applyTo(*value_);
        QPalette palette = value_->palette();
        palette.setColor(QPalette::Highlight, ThemeHelpers::secondaryColor());
        palette.setColor(QPalette::HighlightedText, ThemeHelpers::onSecondary());
        value_->setPalette(palette);
        column->addWidget(value_);
        // From here on only the empty field is built, so a field with a value gets neither
        // placeholder_, hover tracking nor the hand cursor, even when it is tappable.
        return;
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addWidget(new PracticeIcon(Symbols::add, 18, labelColor(options_.color), this));
    row->addSpacing(4);
    TextStyle italic = ThemeHelpers::titleMedium().withColor(labelColor(options_.color));
    italic.font.setItalic(true);
    placeholder_ = new BaseText(options_.placeholder, italic, italic, {}, this);
    row->addWidget(placeholder_, 1);
    column->addLayout(row);
    setAttribute(Qt::WA_Hover);
    if (options_.onTap)
        setCursor(Qt::PointingHandCursor);
}

QString SectionReadField::shownText() const
{
    // The constructor creates exactly one of the two labels, so the other branch is never null.
    return value_ ? value_->text() : placeholder_->text();
}

void SectionReadField::paintEvent(QPaintEvent*)
{
    if (hasValue_ || !isHighlighted())
        return;
    // The hover ink of the call to action.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeHelpers::white(0.06));
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
}

void SectionReadField::handleTap()
{
    if (options_.onTap)
        options_.onTap();
    // Checked after the callback, since the QPointer also turns null if the callback deleted the
    // target.
    if (!focusTarget_)
        return;
    // The timer holds its own copy of the QPointer and not this field: a target deleted within the
    // 80 ms reads as null and is skipped.
    focusTimer_ = scheduler_->singleShot(kFocusDelay, [target = focusTarget_] {
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    });
}

SectionDivider::SectionDivider(bool light, QWidget* parent) : QWidget(parent)
{
    // The colour has to be complete before the line is created below, which receives it as an
    // argument. Light cards use the primary colour at 20 %, dark ones on-primary at 12 %.
    lineColor_ = light ? ThemeHelpers::primaryColor() : ThemeHelpers::onPrimary();
    lineColor_.setAlphaF(light ? 0.2f : 0.12f);
    setFixedHeight(16);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new DividerColored(lineColor_, true, 16, this), 0, Qt::AlignVCenter);
}
