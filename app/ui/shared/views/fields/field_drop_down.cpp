/*
 * Implements the non-generic part of a single-choice field: a face that shows the current label,
 * and a popup list for picking another. build() replaces the whole face whenever the look changes,
 * giving either an inert read view or a decorated edit box that opens the list on click.
 * openList() shows one row per label and passes the chosen row's index to onChosen_; the face
 * changes only when setLook() brings a new value. The underline depends on both keyboard focus and
 * an open list, so focus events, opening and the list's destruction all go through applyLook().
 */
#include "app/ui/shared/views/fields/field_drop_down.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

// Turns an opacity from 0 to 1 into an 8-bit alpha: 0.4 gives qRound(102.0) = 102.
QColor at(const QColor& color, qreal opacity)
{
    return ThemeHelpers::withAlpha(color, qRound(255 * opacity));
}

} // namespace

// The initialiser list must set look_ and scheduler_ before the body runs, because build() reads
// both. Only the scheduler's address is kept and each edit face built later uses it again, so the
// scheduler has to outlive the field.
FieldDropDownBase::FieldDropDownBase(FieldDropDownLook look, std::function<void(int)> onChosen, Scheduler& scheduler,
                                     QWidget* parent)
    : ClickableSurface(parent), look_(std::move(look)), onChosen_(std::move(onChosen)), scheduler_(&scheduler)
{
    setObjectName(QStringLiteral("FieldDropDown"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    build();
}

FieldDropDownBase::~FieldDropDownBase()
{
    // The list lives in the window's layer and calls back into the field.
    if (list_)
        list_->closeQuietly();
}

// The look and the callback are replaced together because the index given to onChosen_ is a
// position in look_.itemLabels; a callback made for other items would report the wrong one.
void FieldDropDownBase::setLook(FieldDropDownLook look, std::function<void(int)> onChosen)
{
    look_ = std::move(look);
    onChosen_ = std::move(onChosen);
    build();
}

QColor FieldDropDownBase::textColor() const
{
    return look_.onPrimary ? ThemeHelpers::onPrimary() : ThemeHelpers::onPrimaryContainer();
}

QString FieldDropDownBase::readText() const
{
    if (!look_.valueLabel || look_.valueLabel->isEmpty())
        return QStringLiteral("-");
    return *look_.valueLabel;
}

// Tests for a missing value, not for an empty text: a value whose label is "" reads as "-" but is
// not highlighted.
bool FieldDropDownBase::isHighlighted() const
{
    return look_.highlightWhenEmpty && !look_.valueLabel;
}

// Runs from the constructor and on each setLook(), so it must cope with no earlier face as well as
// with one that is still on screen.
void FieldDropDownBase::build()
{
    // An open list still shows the rows of the previous look, and its indexes would no longer have
    // to match the new items.
    if (list_)
        list_->closeQuietly();
    // deleteLater() keeps the old face alive until control returns to the event loop, so it is
    // hidden at once; otherwise the layout would give it room beside the new face.
    if (face_) {
        face_->hide();
        face_->deleteLater();
    }
    // The old decorator goes away with the old face. The read branch creates no new one, and
    // applyLook() takes null as the sign that there is no underline to paint.
    decorator_ = nullptr;
    if (look_.readOnly) {
        // Inert: a click goes on to the card around the read face.
        setOnClick({});
        setCursor(Qt::ArrowCursor);
        TextStyle style = fieldInputStyle();
        if (look_.onPrimary)
            style = style.withColor(textColor());
        // Without onEdit the text keeps its mouse events and can be selected; with onEdit they
        // pass through it, so that mouseDoubleClickEvent() receives the double click.
        QWidget* value = selectableText(readText(), style);
        // The double click belongs to the field, not to the text's word selection.
        value->setAttribute(Qt::WA_TransparentForMouseEvents, bool(look_.onEdit));
        face_ = new FieldReadView(look_.label, at(look_.onPrimary ? textColor() : ThemeHelpers::onSurface(), 0.7), 4,
                                  value, 2);
    } else {
        setOnClick([this] { openList(); });
        setCursor(Qt::PointingHandCursor);
        const TextStyle style = fieldInputStyle().withColor(textColor());
        auto* value = new BaseText(look_.valueLabel.value_or(QString()), style, style, {.maxLines = 1});
        auto* arrow = new PracticeIcon(Symbols::arrowDropDown, 24, at(ThemeHelpers::onPrimaryContainer(), 0.7));
        decorator_ = new FieldDecorator(value, buildRequiredFieldLabel(look_.label, false, *scheduler_), arrow);
        // Mouse events fall through the box and its children to the field itself, whose click
        // handler opens the list.
        decorator_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Follows the presence of a value, as isHighlighted() does, so a value with an empty label
        // still counts as filled.
        decorator_->setEmpty(!look_.valueLabel);
        face_ = decorator_;
        applyLook();
    }
    layout()->addWidget(face_);
}

// The error colour of a highlighted field takes precedence over the light colours used on the
// primary ground, and its resting line is 2 wide instead of 1. Does nothing on the read face.
void FieldDropDownBase::applyLook()
{
    if (!decorator_)
        return;
    const QColor error = ThemeHelpers::error();
    const bool highlighted = isHighlighted();
    const QColor text = textColor();
    decorator_->setLook({.restingLabel = highlighted ? error : at(text, 0.85),
                         .floatingLabel = highlighted ? error : text,
                         .enabledLine = highlighted ? error
                                                    : (look_.onPrimary ? at(ThemeHelpers::onPrimary(), 0.4)
                                                                       : ThemeHelpers::secondaryColor()),
                         .enabledWidth = highlighted ? 2 : 1,
                         .focusedLine = highlighted ? error
                                                    : (look_.onPrimary ? ThemeHelpers::onPrimary()
                                                                       : ThemeHelpers::primaryColor()),
                         .focusedWidth = 2});
    // The open list counts as focus, so the line stays in its focused look even if the keyboard
    // focus has moved into the popup.
    decorator_->setFocusedLook(hasFocus() || list_);
}

// At most one list exists per field: a second call while list_ is set returns without effect, as
// does a call on the read face.
void FieldDropDownBase::openList()
{
    if (look_.readOnly || list_)
        return;
    // Rows are added in the order of itemLabels, so the index reported by the list is also the
    // item's index for onChosen_.
    QList<QWidget*> rows;
    const TextStyle style = fieldInputStyle().withColor(ThemeHelpers::white());
    for (const QString& label : look_.itemLabels)
        rows.append(new BaseText(label, style, style));
    list_ = showAnchoredList(
        this, rows, {.color = ThemeHelpers::secondaryColor(), .radius = 16, .gap = 0, .maxHeight = 360},
        [this](int index) {
            if (onChosen_)
                onChosen_(index);
        },
        {});
    // `destroyed` comes from the widget's destructor, while the pointer still names the half-destroyed
    // list: let go of it before the look asks whether a list is open.
    connect(list_, &QObject::destroyed, this, [this] {
        list_ = nullptr;
        applyLook();
    });
    // Needed because opening the list does not have to cause a focus event on the field.
    applyLook();
}

void FieldDropDownBase::focusInEvent(QFocusEvent* event)
{
    ClickableSurface::focusInEvent(event);
    applyLook();
}

void FieldDropDownBase::focusOutEvent(QFocusEvent* event)
{
    ClickableSurface::focusOutEvent(event);
    applyLook();
}

// Only a read face with an onEdit callback uses the double click; in the other cases the base
// class handles it.
void FieldDropDownBase::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (look_.readOnly && look_.onEdit) {
        look_.onEdit();
        return;
    }
    ClickableSurface::mouseDoubleClickEvent(event);
}

// Space, Return, Enter and Down open the list and are consumed, even when it is already open. On
// the read face they go to the base class like other keys.
void FieldDropDownBase::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (!look_.readOnly && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)) {
        openList();
        return;
    }
    ClickableSurface::keyPressEvent(event);
}
