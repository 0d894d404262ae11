#include "app/ui/shared/views/fields/editable_text_field.h"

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

EditableTextField::EditableTextField(Options options, QWidget* parent)
    : QWidget(parent), options_(std::move(options))
{
    setObjectName(QStringLiteral("EditableTextField"));
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    if (!options_.controller)
        options_.controller = std::make_shared<TextController>();
    editing_ = options_.startEditingWhenEmpty && options_.controller->text().isEmpty();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const int pad = options_.iconPadding;
    row->addWidget(new Pad(QMargins(pad, pad, 8, pad), new PracticeIcon(options_.icon, 24, color())));
    connect(options_.controller.get(), &TextController::textChanged, this, [this] {
        if (!editing_)
            build();
    });
    build();
}

QColor EditableTextField::color() const
{
    return options_.color.value_or(ThemeHelpers::onSecondary());
}

void EditableTextField::build()
{
    auto* row = static_cast<QHBoxLayout*>(layout());
    for (QWidget* old : {middle_, slot_}) {
        if (old) {
            row->removeWidget(old);
            old->hide();
            old->deleteLater();
        }
    }
    textBox_ = nullptr;
    save_ = nullptr;
    trailing_ = nullptr;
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
    row->addWidget(middle_, 1, Qt::AlignVCenter);
    slot_ = new QWidget;
    slot_->setFixedSize(8 + 24, 40);
    auto* slotLayout = new QHBoxLayout(slot_);
    slotLayout->setContentsMargins(8, 0, 0, 0);
    if (editing_ && !options_.saveDisabled) {
        save_ = compactIconButton(Symbols::check, 24, color(), QSize(24, 40), [this] { save(); });
        slotLayout->addWidget(save_);
    } else if (!editing_ && hovered_) {
        trailing_ = new PracticeIcon(options_.trailingIcon.value_or(Symbols::edit), 24, ThemeHelpers::onSecondary());
        slotLayout->addWidget(trailing_);
    }
    row->addWidget(slot_, 0, Qt::AlignVCenter);
    if (editing_ && options_.autofocus)
        QMetaObject::invokeMethod(textBox_->editor(), [box = textBox_->editor()] { box->setFocus(Qt::OtherFocusReason); },
                                  Qt::QueuedConnection);
}

void EditableTextField::setEditing(bool editing)
{
    if (editing == editing_)
        return;
    editing_ = editing;
    build();
}

void EditableTextField::save()
{
    if (options_.onSave)
        options_.onSave(options_.controller->text());
    setEditing(options_.keepEditingAfterSave);
}

void EditableTextField::enterEvent(QEnterEvent*)
{
    hovered_ = true;
    if (!editing_)
        build();
    update();
}

void EditableTextField::leaveEvent(QEvent*)
{
    hovered_ = false;
    if (!editing_)
        build();
    update();
}

void EditableTextField::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    if (options_.onTap)
        options_.onTap();
    else
        setEditing(true);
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
