/*
 * Shows the value or the hint in a FieldDecorator and opens a list of options on a click or when
 * focus arrives. A choice is reported through onSelected and not stored here: the owner hands the
 * new value back through update(), which builds a new decorator. Closing returns the focus to the
 * field, so suppress() has to run before closeMenu(), or focusInEvent() would open the list again.
 */
#include "app/ui/shared/views/fields/field_select_dropdown.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/fields/popup_layer.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

QColor at(const QColor& color, qreal opacity)
{
    return ThemeHelpers::withAlpha(color, qRound(255 * opacity));
}

} // namespace

FieldSelectDropdown::FieldSelectDropdown(Options options, FieldServices services, QWidget* parent)
    : ClickableSurface(parent), options_(std::move(options)), services_(services)
{
    setObjectName(QStringLiteral("FieldSelectDropdown"));
    setOnClick([this] {
        if (isMenuOpen()) {
            suppress();
            closeMenu(true);
        } else {
            setFocus(Qt::MouseFocusReason);
            openMenu();
        }
    });
    // Tabbing in focuses (and opens); a click opens by its own rule, not by focusing on the press.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    build();
}

FieldSelectDropdown::~FieldSelectDropdown()
{
    // The list's callbacks hold this, so it is closed before the field goes.
    if (menu_)
        menu_->closeQuietly();
}

void FieldSelectDropdown::update(Options options)
{
    options_ = std::move(options);
    build();
}

QString FieldSelectDropdown::shownText() const
{
    const bool hasValue = options_.value && !options_.value->isEmpty();
    return hasValue ? *options_.value : options_.hint;
}

void FieldSelectDropdown::build()
{
    // deleteLater() leaves the old decorator in place until the event loop runs; hidden, it does
    // not show beside the new one.
    if (decorator_) {
        decorator_->hide();
        decorator_->deleteLater();
    }
    const QColor base = options_.onPrimary ? ThemeHelpers::onPrimary() : ThemeHelpers::onPrimaryContainer();
    const bool hasValue = options_.value && !options_.value->isEmpty();
    const TextStyle style = fieldInputStyle().withColor(hasValue ? base : at(base, 0.5));
    auto* value = new BaseText(shownText(), style, style, {.maxLines = 1});
    decorator_ = new FieldDecorator(value, buildRequiredFieldLabel(options_.label, false, *services_.scheduler),
                                    new PracticeIcon(Symbols::arrowDropDown, 24, at(base, 0.7)));
    decorator_->setAlwaysFloat(true);
    // Presses pass through to the field, whose click handler opens and closes the list.
    decorator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    decorator_->setLook({.restingLabel = at(base, 0.7),
                         .floatingLabel = base,
                         .enabledLine = options_.onPrimary ? at(base, 0.4) : ThemeHelpers::secondaryColor(),
                         .focusedLine = options_.onPrimary ? base : ThemeHelpers::primaryColor()});
    decorator_->setFocusedLook(hasFocus());
    layout()->addWidget(decorator_);
}

bool FieldSelectDropdown::isMenuOpen() const
{
    return menu_ && !menu_->isClosing();
}

void FieldSelectDropdown::suppress()
{
    // An absolute end time in microseconds: now plus 400,000.
    suppressedUntil_ = services_.clock->nowMicros() + std::chrono::microseconds(kSuppression).count();
}

bool FieldSelectDropdown::isSuppressed() const
{
    return suppressedUntil_ && services_.clock->nowMicros() < *suppressedUntil_;
}

void FieldSelectDropdown::openMenu()
{
    if (isMenuOpen())
        return;
    QList<QWidget*> rows;
    const TextStyle style = fieldInputStyle().withColor(ThemeHelpers::white());
    for (const QString& option : options_.options)
        rows.append(new BaseText(option, style, style));
    // A copy for the callback: update() may replace options_ while the list is open, and the index
    // counts in the list as it was shown.
    const QStringList options = options_.options;
    menu_ = showAnchoredList(
        this, rows, {.color = ThemeHelpers::secondaryColor(), .radius = 24, .gap = 0, .verticalPadding = 6},
        [this, options](int index) {
            suppress();
            // Closed before onSelected, since the owner may call update() from there.
            closeMenu(true);
            if (options_.onSelected)
                options_.onSelected(options[index]);
        },
        [this] {
            // A click outside the menu, also on the field itself, closes it.
            suppress();
            closeMenu(true);
        });
    decorator_->setFocusedLook(true);
}

void FieldSelectDropdown::closeMenu(bool returnFocus)
{
    if (menu_)
        menu_->closeQuietly();
    // Cleared before setFocus(), which runs focusInEvent() at once; isMenuOpen() is false by then
    // and the suppression alone keeps the list shut.
    menu_ = nullptr;
    // The keyboard comes back to the field, as it left it for the menu.
    if (returnFocus)
        setFocus(Qt::PopupFocusReason);
    decorator_->setFocusedLook(hasFocus());
}

void FieldSelectDropdown::focusInEvent(QFocusEvent* event)
{
    ClickableSurface::focusInEvent(event);
    decorator_->setFocusedLook(true);
    if (isFocusArrival(event->reason()) && !isSuppressed() && !isMenuOpen())
        openMenu();
}

void FieldSelectDropdown::focusOutEvent(QFocusEvent* event)
{
    ClickableSurface::focusOutEvent(event);
    // The focused line stays while the open list has the keyboard.
    decorator_->setFocusedLook(isMenuOpen());
}

