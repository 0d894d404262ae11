/*
 * Draws the form field for a multiple choice and forwards the request to open its dialog.
 * rebuild() swaps the face for either a read view or an underlined box, and is used both for the
 * first build and for later updates. The field knows nothing of the items: it gets finished text,
 * and a click runs the stored onOpen_ callback through openDialog(). Focus events only change the
 * underline of the edit face.
 */
#include "app/ui/shared/views/fields/field_drop_down_multi_select.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

QColor at(const QColor& color, qreal opacity)
{
    return ThemeHelpers::withAlpha(color, qRound(255 * opacity));
}

} // namespace

// onPrimary_ is set in the initialiser list because rebuild() reads it for the colours. At this
// point onOpen_ is still empty; that does no harm, since the click handler looks it up only when
// it runs.
FieldDropDownMultiSelectBase::FieldDropDownMultiSelectBase(QString label, QString text, bool readOnly, bool onPrimary,
                                                           QWidget* parent)
    : ClickableSurface(parent), onPrimary_(onPrimary)
{
    setObjectName(QStringLiteral("FieldDropDownMultiSelect"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    rebuild(std::move(label), std::move(text), readOnly);
}

// Stores the new texts and mode first, then builds the face from the members, so a change of
// readOnly also switches the kind of face and the click handler.
void FieldDropDownMultiSelectBase::rebuild(QString label, QString text, bool readOnly)
{
    label_ = std::move(label);
    text_ = std::move(text);
    readOnly_ = readOnly;
    // The old face survives until the event loop runs again, and hiding it keeps it out of the
    // layout until then.
    if (face_) {
        face_->hide();
        face_->deleteLater();
    }
    // Stays null on the read face, which is why the focus handlers test it.
    decorator_ = nullptr;
    if (readOnly_) {
        setOnClick({});
        setCursor(Qt::ArrowCursor);
        face_ = new FieldReadView(label_, at(ThemeHelpers::onSurface(), 0.7), 0, selectableText(text_, fieldInputStyle()),
                                  2);
    } else {
        setOnClick([this] { openDialog(); });
        setCursor(Qt::PointingHandCursor);
        const QColor base = onPrimary_ ? ThemeHelpers::onPrimary() : ThemeHelpers::onPrimaryContainer();
        const TextStyle style = ThemeHelpers::bodyLargeOnPrimaryContainer().withColor(base);
        decorator_ = new FieldDecorator(new BaseText(text_, style, style), buildRequiredFieldLabel(label_, false),
                                        new PracticeIcon(Symbols::arrowDropDown, 24, at(base, 0.7)));
        // Lets clicks reach the field itself, which owns the click handler.
        decorator_->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The box never counts as empty: with nothing selected its text is "-", which the label
        // must not cover.
        decorator_->setEmpty(false);
        decorator_->setLook({.restingLabel = at(base, 0.7),
                             .floatingLabel = base,
                             .enabledLine = onPrimary_ ? at(base, 0.4) : ThemeHelpers::secondaryColor(),
                             .focusedLine = onPrimary_ ? base : ThemeHelpers::primaryColor()});
        // A field that already has the focus gets no new focus event when its face is replaced, so
        // the fresh decorator takes over the current state here.
        decorator_->setFocusedLook(hasFocus());
        face_ = decorator_;
    }
    layout()->addWidget(face_);
}

// Checks the mode as well as the callback, since this is public and can be called without a click.
void FieldDropDownMultiSelectBase::openDialog()
{
    if (!readOnly_ && onOpen_)
        onOpen_();
}

// Tabbed into, the underline shows the focus like the other fields.
void FieldDropDownMultiSelectBase::focusInEvent(QFocusEvent* event)
{
    ClickableSurface::focusInEvent(event);
    if (decorator_)
        decorator_->setFocusedLook(true);
}

void FieldDropDownMultiSelectBase::focusOutEvent(QFocusEvent* event)
{
    ClickableSurface::focusOutEvent(event);
    if (decorator_)
        decorator_->setFocusedLook(false);
}
