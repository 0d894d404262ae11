#include "app/ui/shared/views/fields/editable_text_field.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/layout/pad.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

void setOpacity(QWidget* widget, std::optional<qreal> opacity)
{
    if (!widget)
        return;
    if (!opacity) {
        widget->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    effect->setOpacity(*opacity);
}

qreal opacityOf(const QWidget* widget)
{
    const auto* effect = widget ? qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

} // namespace

EditableTextField::EditableTextField(Options options, QWidget* parent)
    : ClickableSurface(parent), options_(std::move(options)), fade_(*options_.scheduler)
{
    setObjectName(QStringLiteral("EditableTextField"));
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setOnClick([this] {
        if (options_.onTap)
            options_.onTap();
        else
            setEditing(true);
    });
    if (!options_.controller)
        options_.controller = std::make_shared<TextController>();
    editing_ = options_.startEditingWhenEmpty && options_.controller->text().isEmpty();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const int pad = options_.iconPadding;
    iconPad_ = new Pad(QMargins(pad, pad, 8, pad), new PracticeIcon(options_.icon, 24, color()));
    row->addWidget(iconPad_);
    slot_ = new QWidget;
    slot_->setFixedSize(8 + 24, 40);
    row->addWidget(slot_, 0, Qt::AlignVCenter);
    connect(options_.controller.get(), &TextController::textChanged, this, [this] {
        if (!editing_)
            build();
    });
    build();
    refreshTrailing(false);
}

void EditableTextField::setIcon(Symbol icon)
{
    if (icon == options_.icon)
        return;
    options_.icon = icon;
    const int pad = options_.iconPadding;
    auto* next = new Pad(QMargins(pad, pad, 8, pad), new PracticeIcon(icon, 24, color()));
    delete layout()->replaceWidget(iconPad_, next);
    delete iconPad_;
    iconPad_ = next;
}

QColor EditableTextField::color() const
{
    return options_.color.value_or(ThemeHelpers::onSecondary());
}

void EditableTextField::build()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    if (middle_) {
        row->removeWidget(middle_);
        middle_->hide();
        middle_->deleteLater();
    }
    textBox_ = nullptr;
    if (editing_) {
        textBox_ = new FieldOutlinedText({.hint = options_.hint,
                                          .autofocus = options_.autofocus,
                                          .controller = options_.controller,
                                          .onSubmitted =
                                              [this](const QString&) {
                                                  if (!options_.saveDisabled)
                                                      save();
                                              },
                                          .borderRadius = 32});
        middle_ = textBox_;
    } else {
        middle_ = new TextBodyMedium(options_.controller->text(),
                                     {.maxLines = 1, .color = ThemeHelpers::onSecondary()});
    }
    // Between the symbol and the trailing slot.
    row->insertWidget(1, middle_, 1, Qt::AlignVCenter);
    if (editing_ && options_.autofocus)
        QMetaObject::invokeMethod(textBox_->editor(), [box = textBox_->editor()] { box->setFocus(Qt::OtherFocusReason); },
                                  Qt::QueuedConnection);
}

void EditableTextField::refreshTrailing(bool animate)
{
    const Trailing wanted = editing_ ? (options_.saveDisabled ? Trailing::none : Trailing::save)
                                     : (hovered_ ? Trailing::hint : Trailing::none);
    if (wanted == trailingKind_)
        return;
    trailingKind_ = wanted;
    fade_.cancel();
    if (outgoing_) {
        outgoing_->hide();
        outgoing_->deleteLater();
    }
    // What shows now fades out from where it stands; it takes no clicks on its way.
    outgoing_ = slotChild_;
    const qreal outgoingFrom = opacityOf(outgoing_);
    if (outgoing_)
        outgoing_->setAttribute(Qt::WA_TransparentForMouseEvents);
    save_ = nullptr;
    trailing_ = nullptr;
    slotChild_ = nullptr;
    if (wanted == Trailing::save) {
        save_ = compactIconButton(Symbols::check, 24, color(), QSize(24, 40), [this] { save(); });
        slotChild_ = save_;
    } else if (wanted == Trailing::hint) {
        trailing_ = new PracticeIcon(options_.trailingIcon.value_or(Symbols::edit), 24, ThemeHelpers::onSecondary());
        slotChild_ = trailing_;
    }
    if (slotChild_) {
        slotChild_->setParent(slot_);
        const QSize size = slotChild_->sizeHint().boundedTo(QSize(24, 40)).expandedTo(QSize(24, 0));
        slotChild_->setGeometry(8, (40 - size.height()) / 2, size.width(), size.height());
        slotChild_->show();
    }
    if (!animate) {
        if (outgoing_) {
            outgoing_->hide();
            outgoing_->deleteLater();
        }
        outgoing_ = nullptr;
        return;
    }
    setOpacity(slotChild_, 0.0);
    fade_.start(
        0.0, 1.0, kTrailingFade, QEasingCurve(QEasingCurve::Linear),
        [this, outgoingFrom](qreal t) {
            setOpacity(slotChild_, t);
            setOpacity(outgoing_, outgoingFrom * (1.0 - t));
        },
        [this] {
            setOpacity(slotChild_, std::nullopt);
            if (outgoing_) {
                outgoing_->hide();
                outgoing_->deleteLater();
            }
            outgoing_ = nullptr;
        });
}

void EditableTextField::setEditing(bool editing)
{
    if (editing == editing_)
        return;
    editing_ = editing;
    build();
    refreshTrailing(true);
}

void EditableTextField::save()
{
    if (options_.onSave)
        options_.onSave(options_.controller->text());
    setEditing(options_.keepEditingAfterSave);
}

void EditableTextField::enterEvent(QEnterEvent* event)
{
    ClickableSurface::enterEvent(event);
    hovered_ = true;
    refreshTrailing(true);
    update();
}

void EditableTextField::leaveEvent(QEvent* event)
{
    ClickableSurface::leaveEvent(event);
    hovered_ = false;
    refreshTrailing(true);
    update();
}

void EditableTextField::paintEvent(QPaintEvent*)
{
    if (!hovered_ || editing_)
        return;
    // The ink area's hover tint, in the tile's rounded shape.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    const qreal radius = std::min<qreal>(32, height() / 2.0);
    shape.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(shape, ThemeHelpers::white(0.08));
}
