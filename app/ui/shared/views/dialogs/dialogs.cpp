/*
 * Lays out and paints the dialog cards and turns button presses into callbacks and close calls.
 * The static show() functions hand showDialog a builder; it receives the close function and passes
 * it on to the constructor, which wires it into the buttons. In both frames a button runs its
 * callback first and closes afterwards. DialogAlert reports the pressed button through an optional
 * bool, while DialogAlertContent closes with no value and leaves the outcome to its callbacks.
 * DialogDiscardChanges only fills in alert options, and DialogFullResponsive paints its own
 * background with a radius taken from the window's width.
 */
#include "app/ui/shared/views/dialogs/dialogs.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/ui/shared/theme/readable_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

// An icon that was given wins over the label. Without one, "Speichern" gets the check mark and any
// other label, such as "Verwerfen", gets no icon. The comparison is exact, so a changed caption
// loses the mark.
std::optional<Symbol> primarySymbol(const std::optional<Symbol>& given, const QString& label)
{
    if (given)
        return given;
    if (label == QStringLiteral("Speichern"))
        return Symbols::check;
    return std::nullopt;
}

// The white rounded text input of an alert.
QLineEdit* alertInput(const std::shared_ptr<QString>& text, const QString& hint, bool numeric, QWidget* parent)
{
    auto* input = new QLineEdit(*text, parent);
    input->setObjectName(QStringLiteral("DialogAlertInput"));
    input->setPlaceholderText(hint);
    input->setAccessibleName(hint);
    input->setFrame(false);
    input->setFont(ThemeHelpers::bodyMedium().font);
    input->setMinimumHeight(48);
    input->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: %2; border: none; border-radius: 24px;"
                                        " padding: 0px 16px; }")
                             .arg(ThemeHelpers::white().name(QColor::HexArgb), ThemeHelpers::black().name(QColor::HexArgb)));
    // The style sheet names no placeholder colour, so the hint's paler black is set through the
    // palette.
    QPalette palette = input->palette();
    palette.setColor(QPalette::PlaceholderText, ThemeHelpers::black(0.38));
    palette.setColor(QPalette::Text, ThemeHelpers::black());
    input->setPalette(palette);
    if (numeric) {
        // The pattern also accepts an empty text, so the field can be cleared. The validator is
        // what restricts typing; the input method hint below only suggests a digit keyboard. As a
        // child of the input, the validator is deleted with it.
        input->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), input));
        input->setAlignment(Qt::AlignCenter);
        input->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    // Each change is written back at once, so a button callback that reads the string finds the
    // current text. The lambda holds its own shared pointer, which keeps the string alive as long
    // as the connection. The link runs one way: a later change to the string doesn't reach the
    // input.
    QObject::connect(input, &QLineEdit::textChanged, input, [text](const QString& value) { *text = value; });
    return input;
}

} // namespace

DialogCard::DialogCard(const QColor& background, QWidget* parent) : QWidget(parent), background_(background)
{
    // The corners outside the rounded shape stay unpainted; without this attribute they could show
    // a filled background.
    setAttribute(Qt::WA_TranslucentBackground);
}

void DialogCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(shape, background_);
}

void DialogCard::mousePressEvent(QMouseEvent* event)
{
    // A click on the card is no click on the barrier.
    event->accept();
}

DialogAlert::DialogAlert(Options options, DialogClose<bool> close, QWidget* parent)
    : DialogCard(options.backgroundColor.value_or(ThemeHelpers::primaryColor()), parent)
{
    setObjectName(QStringLiteral("DialogAlert"));
    const QColor buttonColor = options.buttonColor.value_or(ThemeHelpers::secondaryColor());
    // The limit given is for the text, so both side margins of 24 are added to it: 380 becomes
    // 428. A limit of 200 would give 248, which is below the minimum and is raised to 280. Without
    // a limit the card may grow to 560.
    setMinimumWidth(kMinWidth);
    setMaximumWidth(options.maxWidth ? std::max(kMinWidth, *options.maxWidth + 48) : kMaxWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addWidget(new TextTitleLarge(options.title, {.textAlign = Qt::AlignHCenter}, this));
    column->addSpacing(16);
    if (!options.message.isEmpty())
        column->addWidget(new TextBodyLarge(options.message, {}, this));
    // Adding the content to the layout makes it a child of the card, which then owns it.
    if (options.content)
        column->addWidget(options.content);
    if (options.inputController) {
        column->addSpacing(8);
        if (!options.inputLabel.isEmpty()) {
            column->addWidget(new TextBodyMedium(options.inputLabel, {}, {}, this));
            column->addSpacing(4);
        }
        input_ = alertInput(options.inputController, options.inputHint, options.numericInput, this);
        // Named by its label, else its hint, else the question the dialog asks.
        for (const QString& name : {options.inputLabel, options.inputHint, options.title}) {
            if (!name.isEmpty()) {
                input_->setAccessibleName(name);
                break;
            }
        }
        column->addWidget(input_);
    }
    column->addSpacing(24);

    // The close function is empty by default, as when a card is built without showDialog; the
    // buttons then only run their callbacks.
    auto closeWith = [close](std::optional<bool> result) {
        if (close)
            close(result);
    };
    if (!options.cancelLabel.isEmpty()) {
        cancel_ = new ButtonOutlined(options.cancelLabel,
                                     {.onPressed =
                                          [onCancel = options.onCancel, closeWith] {
                                              if (onCancel)
                                                  onCancel();
                                              // The answer goes out after the callback in all
                                              // three buttons. buildEditConflictDialog relies on
                                              // this order: its onConfirm delivers the chosen
                                              // columns before the plain true arrives.
                                              closeWith(false);
                                          },
                                      .outlineColor = buttonColor},
                                     Scheduler::system(), this);
    }
    if (!options.extraLabel.isEmpty()) {
        extra_ = new ButtonOutlined(options.extraLabel,
                                    {.onPressed =
                                         [onExtra = options.onExtra, closeWith] {
                                             if (onExtra)
                                                 onExtra();
                                             closeWith(std::nullopt);
                                         },
                                     .outlineColor = buttonColor},
                                    Scheduler::system(), this);
    }
    // The primary button is built even when its label is empty, while cancel_ and extra_ stay null
    // without one. The destructive option recolours this button only; the outlines keep the button
    // colour.
    primary_ = new ButtonPrimary(options.primaryLabel,
                                 {.onPressed =
                                      [onConfirm = options.onConfirm, closeWith] {
                                          if (onConfirm)
                                              onConfirm();
                                          closeWith(true);
                                      },
                                  .backgroundColor = options.destructive ? ThemeHelpers::error() : buttonColor,
                                  .icon = primarySymbol(options.primaryIcon, options.primaryLabel)},
                                 Scheduler::system(), this);

    // The width limit is the text's: buttons that don't fit side by side stack, right-aligned, rather than
    // being cut.
    QList<QWidget*> shown;
    // This order is the one on screen, from left to right or from top to bottom. The casts give
    // the three pointer types one common type for the list, and buttons that weren't built are
    // skipped.
    for (QWidget* button : {static_cast<QWidget*>(cancel_), static_cast<QWidget*>(extra_), static_cast<QWidget*>(primary_)}) {
        if (button)
            shown.append(button);
    }
    // There is one gap of 8 fewer than there are buttons: 16 for three, 0 for one. The primary
    // button is in the list, so the count can't drop below one.
    int rowWidth = 8 * int(shown.size() - 1);
    for (QWidget* button : shown)
        rowWidth += button->sizeHint().width();
    // The 48 are the card's side margins. With a maximum width of 428 the row has 380: buttons of
    // 120, 130 and 150 need 416 with their gaps and stack. At the default 560 there is room for
    // 512, and the same buttons stay side by side.
    if (rowWidth > maximumWidth() - 48) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(8);
        for (QWidget* button : shown)
            stack->addWidget(button, 0, Qt::AlignRight);
        column->addLayout(stack);
    } else {
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        // The leading stretch takes up the spare width and pushes the buttons to the right edge.
        buttons->addStretch();
        for (QWidget* button : shown)
            buttons->addWidget(button);
        column->addLayout(buttons);
    }
}

QCoro::Task<std::optional<bool>> DialogAlert::show(QWidget* context, Options options)
{
    // The builder keeps the options and gives the dialog a copy. The content in them is a plain
    // pointer, so a copy refers to the same widget and not to a second one.
    return showDialog<bool>(context, [options = std::move(options)](DialogClose<bool> close) {
        return new DialogAlert(options, std::move(close));
    });
}

// Leaves 80 of the window free and keeps the result between 0 and 460: a window of 400 gives 320,
// one of 540 or more gives 460, and one of 60 gives 0 rather than a negative width.
int DialogAlertContent::contentWidth(int windowWidth)
{
    return std::clamp(windowWidth - 80, 0, kMaxContentWidth);
}

DialogAlertContent::DialogAlertContent(Options options, std::function<void()> close, QWidget* parent)
    : DialogCard(options.backgroundColor.value_or(ThemeHelpers::primaryColor()), parent)
{
    setObjectName(QStringLiteral("DialogAlertContent"));
    const QColor buttonColor = options.buttonColor.value_or(ThemeHelpers::secondaryColor());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title_ = new TextTitleLarge(options.title, {.textAlign = Qt::AlignHCenter}, this);
    // The column has no margins of its own, so title, body and button row each bring theirs.
    auto* titleBox = new QWidget(this);
    auto* titleLayout = new QVBoxLayout(titleBox);
    titleLayout->setContentsMargins(20, 16, 20, 0);
    titleLayout->addWidget(title_);
    column->addWidget(titleBox);

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(16, 16, 16, 16);
    bodyLayout->setSpacing(16);
    body_ = body;
    // A starting width until showEvent knows the window. The 32 are the body's two side margins of
    // 16, so the content itself gets 460.
    body_->setFixedWidth(kMaxContentWidth + 32);
    if (options.content)
        bodyLayout->addWidget(options.content);
    column->addWidget(body);
    // From here on only buttons are made. With contentOnly primary_ stays null and outlined_
    // empty, and the frame calls neither the action callbacks nor close, so the content has to
    // close the dialog by its own means.
    if (options.contentOnly)
        return;

    // Each button calls back, then closes the dialog when asked to; the dialog closes once.
    auto closeOnce = std::make_shared<std::function<void()>>(std::move(close));
    const bool closeOnAction = options.closeOnAction;
    // Wraps a button's callback in a handler. The handlers share one close function through
    // closeOnce, so when one of them has used it, it is gone for the others too. An empty callback
    // still closes the dialog.
    const auto act = [closeOnce, closeOnAction](std::function<void()> callback) {
        return [closeOnce, closeOnAction, callback = std::move(callback)] {
            if (callback)
                callback();
            // The function is taken out before it is called, so a press that arrives during
            // closing finds it empty. Such a press still runs its callback; only the closing
            // happens once.
            if (closeOnAction && *closeOnce)
                std::exchange(*closeOnce, {})();
        };
    };
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(16, 0, 16, 16);
    buttons->setSpacing(8);
    buttons->addStretch();
    // Actions after the second are ignored.
    for (std::size_t i = 0; i < std::min<std::size_t>(2, options.extraActions.size()); ++i) {
        const Action& action = options.extraActions[i];
        auto* button = new ButtonOutlined(action.label,
                                          {.onPressed = act(action.onPressed), .outlineColor = buttonColor, .icon = action.icon},
                                          Scheduler::system(), this);
        // outlined_ follows the order on screen: the extra actions first, then cancel as the last
        // entry if it has a label.
        outlined_.append(button);
        buttons->addWidget(button);
    }
    if (!options.cancelLabel.isEmpty()) {
        auto* cancel = new ButtonOutlined(options.cancelLabel, {.onPressed = act(options.onCancel), .outlineColor = buttonColor},
                                          Scheduler::system(), this);
        outlined_.append(cancel);
        buttons->addWidget(cancel);
    }
    if (options.showPrimary) {
        primary_ = new ButtonPrimary(options.primaryLabel,
                                     {.onPressed = act(options.onPrimaryAction),
                                      .backgroundColor = buttonColor,
                                      .foregroundColor = ReadableColors::textOn(buttonColor),
                                      .icon = primarySymbol(options.primaryIcon, options.primaryLabel)},
                                     Scheduler::system(), this);
        buttons->addWidget(primary_);
    }
    column->addLayout(buttons);
}

QCoro::Task<void> DialogAlertContent::show(QWidget* context, Options options)
{
    // Named, not a temporary of the awaiting expression: g++ 12 destroys such temporaries twice.
    std::function<QWidget*(DialogClose<bool>)> build = [options = std::move(options)](DialogClose<bool> close) {
        // showDialog needs an answer type, but the bool is never set here: each way of closing
        // through a button ends with no value, and the caller learns the choice from the
        // callbacks.
        return new DialogAlertContent(options, [close] { close(std::nullopt); });
    };
    QCoro::Task<std::optional<bool>> shown = showDialog<bool>(context, std::move(build));
    co_await shown;
}

void DialogAlertContent::setTitle(const QString& title)
{
    title_->setText(title);
}

QString DialogAlertContent::title() const
{
    return title_->text();
}

// The width is set here and not in the constructor because window() gives the surrounding window
// only once the card has been placed in it. In a window of 400 the body becomes 320 + 32 = 352
// wide.
void DialogAlertContent::showEvent(QShowEvent* event)
{
    // The content area follows the window it is shown in.
    body_->setFixedWidth(contentWidth(window()->width()) + 32);
    DialogCard::showEvent(event);
}

// The text limit of 380 makes the card at most 428 wide. Since destructive is false, "Verwerfen"
// appears in the secondary colour and not in the error colour. Cancelling answers false without
// calling onDiscard.
DialogDiscardChanges::DialogDiscardChanges(std::function<void()> onDiscard, DialogClose<bool> close, QWidget* parent)
    : DialogAlert({.title = QStringLiteral("Änderungen verwerfen?"),
                   .message = QStringLiteral("Es liegen ungespeicherte Änderungen vor. Möchtest du sie wirklich verwerfen?"),
                   .maxWidth = 380,
                   .primaryLabel = QStringLiteral("Verwerfen"),
                   .cancelLabel = QStringLiteral("Abbrechen"),
                   .onConfirm = std::move(onDiscard),
                   .destructive = false,
                   .backgroundColor = ThemeHelpers::primaryColor(),
                   .buttonColor = ThemeHelpers::secondaryColor()},
                  std::move(close), parent)
{
}

QCoro::Task<std::optional<bool>> DialogDiscardChanges::show(QWidget* context, std::function<void()> onDiscard)
{
    return showDialog<bool>(context, [onDiscard = std::move(onDiscard)](DialogClose<bool> close) {
        return new DialogDiscardChanges(onDiscard, std::move(close));
    });
}

// A null child leaves an empty panel. The layout has no margins, so the child covers the whole
// panel; the distance to the window's edge comes from insetsFor and has to be applied by whoever
// places the panel.
DialogFullResponsive::DialogFullResponsive(QWidget* child, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("DialogFullResponsive"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

// The boundary belongs to the wide case: 1499 gives 16 on each side, 1500 gives 40 and 24.
// radiusFor uses the same test, so inset and corners change together.
QMargins DialogFullResponsive::insetsFor(int windowWidth)
{
    return isScreenWidthSmaller(windowWidth) ? QMargins(16, 16, 16, 16) : QMargins(40, 24, 40, 24);
}

int DialogFullResponsive::radiusFor(int windowWidth)
{
    return isScreenWidthSmaller(windowWidth) ? 0 : 44;
}

int DialogFullResponsive::radius() const
{
    return radiusFor(window()->width());
}

void DialogFullResponsive::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The radius is worked out anew on each paint, so the corners follow the window when it is
    // resized across the boundary.
    shape.addRoundedRect(QRectF(rect()), radius(), radius());
    painter.fillPath(shape, ThemeHelpers::theme().colorScheme.surface);
}

void DialogFullResponsive::mousePressEvent(QMouseEvent* event)
{
    // Keeps a press on the panel from travelling on to the widget behind it, as in DialogCard.
    event->accept();
}
