/*
 * Lets the user describe a person, has a picture generated from the words and hands the accepted
 * one to the caller. The state is loading_, failed_ and bytes_, and render() draws the part below
 * the description field anew from it. A press on the create button runs generate(), which marks
 * the dialog as loading and starts run(); run() awaits the service and passes the outcome to
 * finish(), which renders again. Accepting closes the dialog and then calls onAccept, since the
 * awaited dialog itself returns no picture.
 */
#include "app/ui/shared/views/images/avatar_generator_dialog.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/data/services/communication/avatar_generator_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/images/image_fit.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

namespace {

// The 168 × 224 preview: the picture (cover, rounded 16), a progress indicator, or the placeholder symbol.
class Preview final : public QWidget {
public:
    // Loading wins over a picture, so an earlier one is hidden while a new one is made. Bytes that
    // cannot be decoded give a null image, and paintEvent then draws nothing. The placeholder's
    // alpha of 102 is 102 / 255 = 40 percent.
    Preview(const std::optional<QByteArray>& bytes, bool loading)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(168, 224);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (loading)
            layout->addWidget(new CircularProgressIndicator(ThemeHelpers::onPrimary()), 0, Qt::AlignCenter);
        else if (bytes)
            picture_ = QImage::fromData(*bytes);
        else
            layout->addWidget(new PracticeIcon(AvatarGeneratorDialog::kPlaceholderSymbol, 96, ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), 102)),
                              0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (picture_.isNull())
            return;
        QPainter painter(this);
        paintFittedImage(painter, picture_, QRectF(rect()), ImageFit::cover, 16);
    }

private:
    QImage picture_;
};

// The label lands between "in der " and a full stop, so it has to be a German phrase that fits
// there and brings no full stop of its own.
QString message(const QString& colorLabel)
{
    return QStringLiteral("Beschreibe, wie die Person aussieht — zum Beispiel „keine Haare, blonder Bart, Brille")
           + QLatin1Char('"') + QStringLiteral(". Daraus entsteht ein gezeichneter Avatar in der ") + colorLabel
           + QLatin1Char('.');
}

} // namespace

AvatarGeneratorDialog::AvatarGeneratorDialog(Options options, std::function<void()> close, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), close_(std::move(close)),
      description_(std::make_shared<TextController>())
{
    setObjectName(QStringLiteral("AvatarGeneratorDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    setMaximumWidth(kMaxWidth);
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(24, 24, 24, 24);
    column_->setSpacing(0);
    column_->addWidget(new TextTitleLarge(QStringLiteral("Avatar erstellen"), {.color = ThemeHelpers::onPrimary()}));
    column_->addSpacing(8);
    column_->addWidget(new TextBodyMedium(message(options_.colorLabel), {.color = ThemeHelpers::onPrimary()}));
    column_->addSpacing(16);
    // The field and this dialog share description_: the user types into it and generate() reads
    // the text from it, so the words survive each render().
    field_ = new FieldText({.label = QStringLiteral("Aussehen"),
                            .controller = description_,
                            .keyboardType = Qt::ImhNone,
                            .underlineColor = ThemeHelpers::onPrimary(),
                            .cursorColor = ThemeHelpers::onPrimary(),
                            .textColor = ThemeHelpers::onPrimary(),
                            .hint = QStringLiteral("z. B. keine Haare, blonder Bart, Brille"),
                            .minLines = 2,
                            .maxLines = 3});
    column_->addWidget(field_);
    column_->addSpacing(16);
    // Comes last, because render() needs column_ and field_ to exist and adds its part below them.
    render();
}

AvatarGeneratorDialog::~AvatarGeneratorDialog()
{
    // A generation may still be running; its token turns false here, and run() then leaves the
    // destroyed dialog alone.
    alive_.expire();
}

// Runs at the end of the constructor, when a generation starts and when it ends. The buttons get
// their callbacks for the state of this moment, and empty ones while loading, so a change of
// loading_ without a render() would leave them as they were.
void AvatarGeneratorDialog::render()
{
    // The description field stays; what follows it is drawn from the state.
    if (lower_) {
        // render() can be running inside the press of a button that belongs to lower_, so the old
        // part is hidden now and deleted when control is back in the event loop.
        column_->removeWidget(lower_);
        lower_->hide();
        lower_->deleteLater();
    }
    // Both point into the part just given up.
    buttons_.clear();
    failure_ = nullptr;
    FieldText::Options fieldOptions = field_->options();
    // The description is read-only while a picture is made from it; the field is updated just when
    // that state has to change.
    if (fieldOptions.readOnly != loading_) {
        fieldOptions.readOnly = loading_;
        field_->update(fieldOptions);
    }
    lower_ = new QWidget;
    auto* lower = new QVBoxLayout(lower_);
    lower->setContentsMargins(0, 0, 0, 0);
    lower->setSpacing(0);
    lower->addWidget(new Preview(bytes_, loading_), 0, Qt::AlignHCenter);
    if (failed_) {
        lower->addSpacing(8);
        failure_ = new TextBodyMedium(kFailedText, {.textAlign = Qt::AlignCenter, .color = ThemeHelpers::onPrimary()});
        lower->addWidget(failure_);
    }
    lower->addSpacing(24);
    auto* buttons = new QWidget;
    auto* wrap = new WrapLayout(buttons, 8, 8);
    const std::optional<QColor> color = options_.buttonColor;
    const auto enabledUnlessLoading = [this](std::function<void()> action) {
        return loading_ ? std::function<void()>() : std::move(action);
    };
    auto* cancel = new ButtonOutlined(QStringLiteral("Abbrechen"), {.onPressed = enabledUnlessLoading([this] {
                                                                        if (close_)
                                                                            close_();
                                                                    }),
                                                                    .outlineColor = color,
                                                                    .icon = Symbols::close});
    wrap->addWidget(cancel);
    buttons_.append({QStringLiteral("Abbrechen"), cancel});
    // bytes_ keeps the earlier picture during a new generation, so the label stays "Neu erstellen"
    // until finish() has the outcome.
    const QString createLabel = bytes_ ? QStringLiteral("Neu erstellen") : QStringLiteral("Erstellen");
    auto* create = new ButtonPrimary(createLabel, {.onPressed = enabledUnlessLoading([this] { generate(); }),
                                                   .backgroundColor = color,
                                                   .icon = kGenerateSymbol});
    wrap->addWidget(create);
    buttons_.append({createLabel, create});
    if (bytes_) {
        auto* accept = new ButtonPrimary(QStringLiteral("Übernehmen"),
                                         {.onPressed = enabledUnlessLoading([this] {
                                              // Copied before closing, because the close may end
                                              // this dialog's life and with it bytes_ and
                                              // options_.
                                              const QByteArray picture = *bytes_;
                                              const std::function<void(QByteArray)> onAccept = options_.onAccept;
                                              if (close_)
                                                  close_();
                                              if (onAccept)
                                                  onAccept(picture);
                                          }),
                                          .backgroundColor = color,
                                          .icon = kAcceptSymbol});
        wrap->addWidget(accept);
        buttons_.append({QStringLiteral("Übernehmen"), accept});
    }
    lower->addWidget(buttons);
    column_->addWidget(lower_);
    adjustSize();
}

QStringList AvatarGeneratorDialog::buttonLabels() const
{
    QStringList labels;
    for (const auto& [label, button] : buttons_)
        labels << label;
    return labels;
}

// The create button is found under its current label, "Erstellen" or "Neu erstellen"; a label that
// is not in use gives null.
QWidget* AvatarGeneratorDialog::button(const QString& label) const
{
    for (const auto& [name, button] : buttons_) {
        if (name == label)
            return button;
    }
    return nullptr;
}

void AvatarGeneratorDialog::generate()
{
    // Without a generator the press does nothing. The test of loading_ keeps two generations from
    // running side by side, which would both end in finish().
    if (loading_ || !options_.generator)
        return;
    loading_ = true;
    failed_ = false;
    render();
    detach(run(options_.generator, options_.accentColor, description_->text()));
}

// Takes its arguments by value: the coroutine then owns them, and the generator lives until the
// await is over even if the dialog is destroyed meanwhile.
QCoro::Task<void> AvatarGeneratorDialog::run(std::shared_ptr<AvatarGeneratorService> generator, QString accentColor,
                                             QString description)
{
    const LifeGuard::Token alive = alive_.token();
    QCoro::Task<std::optional<QByteArray>> generating = generator->generate(std::move(accentColor), std::move(description));
    const std::optional<QByteArray> bytes = co_await generating;
    // After the await the dialog may be gone, and finish() would write into freed members.
    if (!alive)
        co_return;
    finish(bytes);
}

// No bytes mean failure, and they also replace an earlier picture: after a failed second attempt
// "Übernehmen" is gone and the label is "Erstellen" again.
void AvatarGeneratorDialog::finish(std::optional<QByteArray> bytes)
{
    loading_ = false;
    bytes_ = std::move(bytes);
    failed_ = !bytes_;
    render();
}

void AvatarGeneratorDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(shape, options_.backgroundColor.value_or(ThemeHelpers::primaryColor()));
}

void AvatarGeneratorDialog::mousePressEvent(QMouseEvent* event)
{
    // A click on the card is no click on the barrier.
    event->accept();
}

// The task ends when the dialog closes, whichever way, and carries no result; an accepted picture
// arrives through onAccept.
QCoro::Task<void> showAvatarGeneratorDialog(QWidget* context, QString accentColor, QColor backgroundColor,
                                            QColor buttonColor, std::function<void(QByteArray)> onAccept,
                                            std::shared_ptr<AvatarGeneratorService> generator, QString colorLabel)
{
    AvatarGeneratorDialog::Options options{.accentColor = std::move(accentColor),
                                           .backgroundColor = backgroundColor,
                                           .buttonColor = buttonColor,
                                           .onAccept = std::move(onAccept),
                                           .colorLabel = std::move(colorLabel),
                                           .generator = std::move(generator)};
    // Named, not a temporary in the co_await (see platform/async/async.h).
    QCoro::Task<std::optional<bool>> showing = showDialog<bool>(context, [options](DialogClose<bool> close) -> QWidget* {
        return new AvatarGeneratorDialog(options, [close] { close(std::nullopt); });
    });
    co_await showing;
}
