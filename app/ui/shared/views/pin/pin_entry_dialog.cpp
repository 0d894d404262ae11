/*
 * Asks for a PIN in a dialog, optionally twice, and shows a generated PIN in another. Typing goes
 * into a real but invisible line edit, while a row of labels above it draws one cell per digit.
 * Each edit runs through onEdited(), which filters the text, redraws with refresh() and queues
 * submit() once the PIN is full; submit() then retries, asks for the confirmation or delivers the
 * PIN. Work put off to the event loop carries a life token, because the dialog can be closed
 * before it runs. The free functions at the end wrap the dialogs as coroutines that wait for the
 * answer.
 */
#include "app/ui/shared/views/pin/pin_entry_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/data/services/access/pin_utils.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_chrome.h"
#include "app/ui/shared/views/layout/spacer_box.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/errors/error_hook.h"

namespace {

constexpr Symbol kUnderstood{0xE668};

// The error under the digits: white on the error colour at 92 %, corners of 16.
class ErrorBox final : public QWidget {
public:
    // The layout makes the label a child of this box, so the label is deleted with it.
    explicit ErrorBox(BaseText* label)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 8, 16, 8);
        layout->addWidget(label);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 16, 16);
        // 92 % of 255 is 234.6, rounded to an alpha of 235.
        painter.fillPath(shape, ThemeHelpers::withAlpha(ThemeHelpers::error(), qRound(255 * 0.92)));
    }
};

// The window a PIN dialog opens over: the root router's, else the one of the widget that asks.
QWidget* rootContext(QWidget* context)
{
    // A root view that exists but is hidden is passed over, so the dialog does not open over a
    // window nobody sees.
    if (AppRouter* root = AppRouter::root(); root && root->view() && root->view()->isVisible())
        return root->view();
    return context;
}

} // namespace

// Builds the widgets once; what changes later (title, message, cells, error) is filled in by
// refresh(). That call has to stay near the end, because it uses the frame, the cell row and the
// error widgets.
PinEntryDialog::PinEntryDialog(Options options, DialogClose<QString> close, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), close_(std::move(close))
{
    setObjectName(QStringLiteral("PinEntryDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    const QColor buttonColor = options_.buttonColor.value_or(ThemeHelpers::secondaryColor());

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    message_ = new TextBodyMedium(options_.subtitle, {.textAlign = Qt::AlignHCenter});
    column->addWidget(message_);
    column->addWidget(new HeightM);

    auto* box = new QWidget;
    box->setFixedHeight(kFieldHeight);
    field_ = new QLineEdit(box);
    field_->setObjectName(QStringLiteral("PinField"));
    field_->setAccessibleName(QStringLiteral("PIN"));
    field_->setEchoMode(QLineEdit::Password);
    field_->setFrame(false);
    field_->setAlignment(Qt::AlignCenter);
    field_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase
                                | Qt::ImhSensitiveData);
    field_->setContextMenuPolicy(Qt::NoContextMenu);
    // Text, selection and background are all transparent, so the field takes the input and the
    // cursor while the cells above it are what the user sees.
    QPalette palette = field_->palette();
    for (const auto role : {QPalette::Base, QPalette::Text, QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(role, ThemeHelpers::transparent());
    field_->setPalette(palette);
    field_->setAttribute(Qt::WA_TranslucentBackground);
    // textEdited fires only for changes by the user. The setText() and clear() calls in this class
    // therefore do not come back into onEdited(), and code that uses them has to call refresh()
    // itself where the cells change.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& typed) { onEdited(typed); });
    connect(field_, &QLineEdit::returnPressed, this, [this] { submit(); });
    // The row is a child of the box but not in its layout, so that it can overlap the field. Its
    // geometry is set by hand, in eventFilter() and in refresh().
    cellsRow_ = new QWidget(box);
    // The placeholders let every pointer event through to the field under them.
    cellsRow_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* cellsLayout = new QHBoxLayout(cellsRow_);
    cellsLayout->setContentsMargins(0, 0, 0, 0);
    cellsLayout->setSpacing(0);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(field_);
    box->installEventFilter(this);
    column->addWidget(box);

    errorLabel_ = new TextBodySmall(QString(), {.textAlign = Qt::AlignHCenter, .color = ThemeHelpers::white()}, 600);
    // Holds the gap and the error together, so hiding this one widget also removes the space above
    // the error.
    errorBox_ = new QWidget;
    auto* errorColumn = new QVBoxLayout(errorBox_);
    errorColumn->setContentsMargins(0, 0, 0, 0);
    errorColumn->setSpacing(0);
    errorColumn->addWidget(new HeightS);
    errorColumn->addWidget(new ErrorBox(errorLabel_));
    column->addWidget(errorBox_);
    column->addWidget(new HeightM);
    if (options_.showCancel) {
        cancel_ = new ButtonOutlined(QStringLiteral("Abbrechen"),
                                     {.onPressed =
                                          [this] {
                                              // The first way that is available wins: the caller's
                                              // own handler, then closing with no PIN, then
                                              // popping the route.
                                              if (options_.onCancel) {
                                                  options_.onCancel();
                                              } else if (close_) {
                                                  close_(std::nullopt);
                                              } else {
                                                  // Qt does not support exceptions leaving a slot, so
                                                  // a failed pop is reported here instead of passing
                                                  // through the event loop.
                                                  try {
                                                      popOnce(this);
                                                  } catch (...) {
                                                      reportUncaughtError(std::current_exception());
                                                  }
                                              }
                                          },
                                      .outlineColor = buttonColor,
                                      .icon = Symbols::close});
        auto* row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(cancel_);
        column->addLayout(row);
    }

    frame_ = new DialogAlertContent({.title = options_.title,
                                     .content = content,
                                     .primaryLabel = QStringLiteral("OK"),
                                     .cancelLabel = QStringLiteral("Abbrechen"),
                                     .backgroundColor = options_.backgroundColor,
                                     .buttonColor = buttonColor,
                                     .contentOnly = true});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame_);
    refresh();
    requestFocus();
}

bool PinEntryDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The placeholders lie over the whole field.
    if (cellsRow_ && watched == cellsRow_->parentWidget() && event->type() == QEvent::Resize)
        cellsRow_->setGeometry(cellsRow_->parentWidget()->rect());
    // The event is only observed: the box still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

PinEntryDialog::~PinEntryDialog()
{
    // Expires the tokens held by queued calls, so that none of them uses the dialog once its
    // destruction has begun.
    alive_.expire();
}

// The request made in the constructor may run while the dialog is still hidden and then does
// nothing, so showing it asks again.
void PinEntryDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    requestFocus();
}

void PinEntryDialog::requestFocus()
{
    // After the frame: the dialog may only now be placed in its window.
    const LifeGuard::Token alive = alive_.token();
    QMetaObject::invokeMethod(this, [this, alive] {
        // Both are checked when the call runs, not when it was queued: the dialog may have been
        // closed or hidden in between.
        if (alive && isVisible())
            field_->setFocus(Qt::OtherFocusReason);
    }, Qt::QueuedConnection);
}

QString PinEntryDialog::title() const
{
    return frame_->title();
}

QString PinEntryDialog::message() const
{
    return message_->text();
}

std::optional<QString> PinEntryDialog::shownError() const
{
    // A local error, such as two PINs that differ, covers the caller's error text. Once the next
    // edit clears it, the caller's text shows again if there is one.
    return localError_ ? localError_ : options_.errorText;
}

// One character per cell: a bullet for each typed digit, a zero for each open place. With a length
// of 4 and two digits typed this gives two bullets and "00". The minimum keeps the count of open
// places from going negative.
QString PinEntryDialog::cells() const
{
    const int typed = std::min(int(field_->text().size()), options_.pinLength);
    return QString(typed, QChar(0x2022)) + QString(options_.pinLength - typed, QLatin1Char('0'));
}

void PinEntryDialog::refresh()
{
    const bool confirming = isConfirming();
    // Without a confirm title or subtitle of its own, the second round keeps the first one's text.
    frame_->setTitle(confirming && options_.confirmTitle ? *options_.confirmTitle : options_.title);
    message_->setText(confirming ? options_.confirmSubtitle.value_or(options_.subtitle) : options_.subtitle);

    auto* cellsLayout = static_cast<QHBoxLayout*>(cellsRow_->layout());
    // Deleting a layout item does not delete its widget, so both are released. The widgets go
    // through deleteLater() and are gone only after the event loop has run.
    while (QLayoutItem* item = cellsLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    cellsLayout->addStretch();
    const QString shown = cells();
    for (const QChar cell : shown) {
        // The digits themselves are not in this string, so a zero can only mean an open place; it
        // is drawn fainter, at 62 %.
        const bool typed = cell != QLatin1Char('0');
        auto* text = new TextDisplayMedium(QString(cell), {.textAlign = Qt::AlignHCenter,
                                                           .color = typed ? ThemeHelpers::onPrimary()
                                                                          : ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(),
                                                                                                    qRound(255 * 0.62))});
        text->setFixedWidth(kCellWidth);
        cellsLayout->addWidget(text, 0, Qt::AlignVCenter);
    }
    cellsLayout->addStretch();
    // The row may have been created after the box last changed its size, so its place is set here
    // as well and does not depend on a resize event.
    cellsRow_->setGeometry(cellsRow_->parentWidget()->rect());
    cellsRow_->raise();

    const std::optional<QString> error = shownError();
    errorBox_->setVisible(error.has_value());
    errorLabel_->setText(error.value_or(QString()));
}

// Reduces the text to ASCII digits and at most pinLength of them, so pasted text works too: "12a
// 34" becomes "1234". The Unicode limit is needed because isDigit() also accepts the digits of
// other scripts.
void PinEntryDialog::onEdited(const QString& typed)
{
    QString digits;
    for (const QChar c : typed) {
        if (c.isDigit() && c.unicode() < 128)
            digits.append(c);
    }
    digits.truncate(options_.pinLength);
    // Writing back only on a difference leaves the cursor where it is during normal typing, as
    // setText() moves it to the end.
    if (digits != typed)
        field_->setText(digits);
    localError_.reset();
    refresh();
    const QString pin = digits.trimmed();
    const LifeGuard::Token alive = alive_.token();
    // The shorter or older length is tried on the way: with a legacy length of 4 and a length of
    // 6, the fourth digit calls the legacy handler and the user can still type on to six. If both
    // lengths are equal, the legacy handler wins and submit() is not queued.
    if (options_.onLegacySubmit && options_.legacyPinLength && pin.size() == *options_.legacyPinLength) {
        QMetaObject::invokeMethod(this, [this, alive, pin] {
            if (alive && options_.onLegacySubmit)
                options_.onLegacySubmit(pin);
        }, Qt::QueuedConnection);
        return;
    }
    if (pin.size() == options_.pinLength) {
        // Queued so that the line edit finishes its own key handling before submit() clears the
        // field or closes the dialog.
        QMetaObject::invokeMethod(this, [this, alive] {
            if (alive)
                submit();
        }, Qt::QueuedConnection);
    }
}

// Reached from the Return key and from the queued call after the last digit. It reads the field
// again, so a queued call that finds the field cleared or shortened meanwhile does nothing.
void PinEntryDialog::submit()
{
    const QString pin = field_->text().trimmed();
    if (pin.size() != options_.pinLength)
        return;
    // Second round: the entry only has to equal the first, which has already passed the validator.
    // After a mismatch firstPin_ stays, so the user repeats the confirmation and not the whole
    // choice.
    if (firstPin_) {
        if (pin == *firstPin_) {
            if (close_)
                close_(*firstPin_);
            return;
        }
        retry(QStringLiteral("Die PINs stimmen nicht überein."));
        return;
    }
    if (options_.validator) {
        if (const std::optional<QString> error = options_.validator(pin)) {
            retry(*error);
            return;
        }
    }
    // With a confirm title the first valid PIN is only remembered. The result then leaves through
    // close_ after the second entry, and onSubmit is not used.
    if (options_.confirmTitle) {
        field_->clear();
        firstPin_ = pin;
        localError_.reset();
        // Comes after the field is empty and firstPin_ is set, because the cells and the titles
        // are drawn from these two.
        refresh();
        requestFocus();
        return;
    }
    if (options_.onSubmit) {
        options_.onSubmit(pin);
        return;
    }
    if (close_)
        close_(pin);
}

// The order matters: the cells are redrawn from the cleared field, and the message stays until the
// next edit, since clear() does not count as one.
void PinEntryDialog::retry(const QString& message)
{
    field_->clear();
    localError_ = message;
    refresh();
    requestFocus();
}

void PinEntryDialog::setErrorText(std::optional<QString> errorText)
{
    // Compared before the move below overwrites the old text. Only a new, different error empties
    // the field; the same text again, or no error at all, leaves the typed digits in place.
    const bool clears = errorText && errorText != options_.errorText;
    options_.errorText = std::move(errorText);
    if (clears)
        field_->clear();
    refresh();
    if (clears)
        requestFocus();
}

// Sets a confirm title and no onSubmit, so the PIN has to be entered twice and comes back through
// close. Cancelling gives an empty optional.
QCoro::Task<std::optional<QString>> showPinEntryDialog(QWidget* context, PinPromptOptions options)
{
    std::function<QWidget*(DialogClose<QString>)> build = [options = std::move(options)](DialogClose<QString> close) {
        return new PinEntryDialog({.title = options.title,
                                   .subtitle = options.subtitle,
                                   .backgroundColor = options.backgroundColor,
                                   .buttonColor = options.buttonColor,
                                   .pinLength = options.pinLength,
                                   .showCancel = true,
                                   .validator = options.validator,
                                   .confirmTitle = QStringLiteral("PIN bestätigen"),
                                   .confirmSubtitle = QStringLiteral("Gib denselben PIN erneut ein.")},
                                  std::move(close));
    };
    QCoro::Task<std::optional<QString>> shown = showDialog<QString>(rootContext(context), std::move(build));
    co_return co_await shown;
}

// Adds the check for weak PINs to the dialog above. It runs on the first entry, so a PIN that is
// too simple is refused with its reason before the user has to repeat it.
QCoro::Task<std::optional<QString>> promptForNewPin(QWidget* context, QString title, QString subtitle, int pinLength,
                                                    std::optional<QColor> backgroundColor,
                                                    std::optional<QColor> buttonColor)
{
    QCoro::Task<std::optional<QString>> shown = showPinEntryDialog(
        context, {.title = std::move(title),
                  .subtitle = std::move(subtitle),
                  .pinLength = pinLength,
                  .validator = [](const QString& pin) -> std::optional<QString> {
                      if (const std::optional<QString> reason = PinUtils::weakPinReason(pin))
                          return QStringLiteral("PIN zu einfach. ") + *reason;
                      return std::nullopt;
                  },
                  .backgroundColor = backgroundColor,
                  .buttonColor = buttonColor});
    co_return co_await shown;
}

// Finishes when the dialog closes, in whatever way: the answer is awaited but dropped. The texts
// are taken by value and copied into the builder, so they do not depend on the caller's strings
// during the wait.
QCoro::Task<void> showGeneratedPinDialog(QWidget* context, QString title, QString message, QString pin)
{
    std::function<QWidget*(DialogClose<bool>)> build = [title, message, pin](DialogClose<bool> close) {
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(new TextBodyMedium(message, {.textAlign = Qt::AlignHCenter}));
        column->addWidget(new HeightM);
        TextStyle style = ThemeHelpers::displaySmall().withColor(ThemeHelpers::onPrimary());
        style.font.setWeight(QFont::Bold);
        // Ten pixels between the digits make them easier to read off one by one; the label stays
        // selectable, so the PIN can be copied.
        style.font.setLetterSpacing(QFont::AbsoluteSpacing, 10);
        QLabel* shown = selectableText(pin, style);
        shown->setObjectName(QStringLiteral("GeneratedPin"));
        shown->setAlignment(Qt::AlignCenter);
        column->addWidget(shown);
        column->addWidget(new HeightM);
        column->addWidget(new ButtonPrimary(QStringLiteral("Verstanden"),
                                            {.onPressed = [close] { close(true); },
                                             .backgroundColor = ThemeHelpers::secondaryColor(),
                                             .icon = kUnderstood}),
                          0, Qt::AlignHCenter);
        return new DialogAlertContent({.title = title,
                                       .content = content,
                                       .backgroundColor = ThemeHelpers::primaryColor(),
                                       .contentOnly = true});
    };
    QCoro::Task<std::optional<bool>> shown = showDialog<bool>(rootContext(context), std::move(build));
    co_await shown;
}
