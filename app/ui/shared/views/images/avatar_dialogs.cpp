/*
 * Builds the action dialog around a person's picture and the camera dialog that it can lead to.
 * showUserAvatarDialog puts the picture or the initials together with the callbacks,
 * AvatarActionDialog makes buttons out of the callbacks it was given, and a press first closes the
 * card and then runs its callback. For a photo that callback opens the second dialog, whose view
 * comes from the process-wide factory set through setAvatarCameraFactory. Results travel through
 * the callbacks alone: both dialogs close with an empty value, and the tasks just tell that a
 * dialog has ended.
 */
#include "app/ui/shared/views/images/avatar_dialogs.h"

#include <algorithm>
#include <memory>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/shared/theme/brand_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/show_dialog.h"
#include "app/ui/shared/views/images/supabase_image.h"
#include "app/ui/shared/views/layout/wrap_layout.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

namespace {

// A function-local static is made at the first call, so setAvatarCameraFactory may be called even
// during the static initialisation of other files.
AvatarCameraFactory& cameraFactory()
{
    static AvatarCameraFactory factory;
    return factory;
}

// The initials on a faint disc, 220 across.
class InitialsDisc final : public QWidget {
public:
    explicit InitialsDisc(const QString& initials)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(220, 220);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new TextTitleLarge(initials, {.color = ThemeHelpers::onPrimary()}), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor fill = ThemeHelpers::onPrimary();
        fill.setAlphaF(0.15f);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
    }
};

// The camera's 4 : 3 box with rounded corners, or the note that there is none.
class CameraCard final : public QWidget {
public:
    // Must be followed by fitTo: until then fitted_, and with it both size hints, is an invalid
    // size.
    explicit CameraCard(QWidget* view)
    {
        setAttribute(Qt::WA_TranslucentBackground);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        if (view)
            layout->addWidget(view);
        else
            layout->addWidget(new TextBodyMedium(QStringLiteral("Keine Kamera verfügbar."),
                                                 {.textAlign = Qt::AlignCenter, .color = ThemeHelpers::onPrimary()}),
                              0, Qt::AlignCenter);
    }

    // As large as the dialog host's insets leave in the window, in 4 : 3.
    void fitTo(const QSize& window)
    {
        const QMargins room = DialogHost::kInsets;
        // The tighter side decides: 1000 by 500 after the insets gives min(1000, 500 * 4 / 3 =
        // 666) = 666, which the rounding below makes 664 by 498. The floor of 40 leaves a 40 by 30
        // box when the window is tiny or its size is unknown.
        const int width = std::max(40, std::min(window.width() - room.left() - room.right(),
                                                (window.height() - room.top() - room.bottom()) * 4 / 3));
        // A multiple of 4, so that the sides keep 4 : 3 exactly.
        fitted_ = QSize(width / 4 * 4, width / 4 * 3);
        setFixedSize(fitted_);
    }

    QSize sizeHint() const override { return fitted_; }
    QSize minimumSizeHint() const override { return fitted_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 16, 16);
        painter.fillPath(shape, ThemeHelpers::black(0.6));
    }
    // Accepted so that the press does not travel on to the parent, where it would count as a click
    // beside the card.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    QSize fitted_;
};

} // namespace

AvatarActionDialog::AvatarActionDialog(Options options, std::function<void()> close, QWidget* parent)
    : QWidget(parent), background_(options.backgroundColor.value_or(ThemeHelpers::secondaryColor()))
{
    setObjectName(QStringLiteral("AvatarActionDialog"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    // A background with a luminance above 0.5, such as white, gets onPrimaryContainer for the
    // title; 0.5 itself and below get onPrimary.
    const QColor titleColor = relativeLuminance(background_) > 0.5 ? ThemeHelpers::onPrimaryContainer() : ThemeHelpers::onPrimary();
    TextStyle titleStyle = ThemeHelpers::titleLarge().withColor(titleColor);
    titleStyle.font.setWeight(QFont::Bold);
    column->addWidget(new BaseText(options.title, titleStyle, titleStyle, {.textAlign = Qt::AlignCenter}), 0,
                      Qt::AlignHCenter);
    column->addSpacing(24);
    if (options.avatar)
        column->addWidget(options.avatar, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto* buttons = new QWidget;
    auto* wrap = new WrapLayout(buttons, 8, 8);
    // Each button closes the dialog before its callback runs.
    const auto closingFirst = [close](std::function<void()> callback) {
        return [close, callback] {
            if (close)
                close();
            // Called without a test, and an empty std::function would throw here, so both uses
            // below check the callback before they wrap it.
            callback();
        };
    };
    const std::optional<QColor> buttonColor = options.buttonColor;
    if (options.hasImage && options.onDelete) {
        auto* remove = new ButtonOutlined(QStringLiteral("Löschen"), {.onPressed = closingFirst(options.onDelete),
                                                                      .outlineColor = buttonColor,
                                                                      .icon = kDeleteSymbol});
        wrap->addWidget(remove);
        buttons_.append({QStringLiteral("Löschen"), remove});
    }
    // The order here is the order of the buttons, after "Löschen" if that one shows; an entry
    // without a callback is skipped.
    const std::tuple<QString, std::function<void()>, Symbol> primaries[] = {
        {QStringLiteral("Fotografieren"), options.onTakePhoto, kPhotoSymbol},
        {QStringLiteral("Hochladen"), options.onUpload, kUploadSymbol},
        {QStringLiteral("Avatar erstellen"), options.onGenerate, kGenerateSymbol},
    };
    for (const auto& [label, callback, symbol] : primaries) {
        if (!callback)
            continue;
        auto* button = new ButtonPrimary(label, {.onPressed = closingFirst(callback), .backgroundColor = buttonColor, .icon = symbol});
        wrap->addWidget(button);
        buttons_.append({label, button});
    }
    column->addWidget(buttons);
    setMinimumWidth(280);
}

QStringList AvatarActionDialog::buttonLabels() const
{
    QStringList labels;
    for (const auto& [label, button] : buttons_)
        labels << label;
    return labels;
}

// Null for a button that was left out, as "Löschen" is without an image.
QWidget* AvatarActionDialog::button(const QString& label) const
{
    for (const auto& [name, button] : buttons_) {
        if (name == label)
            return button;
    }
    return nullptr;
}

void AvatarActionDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.fillPath(shape, background_);
}

void AvatarActionDialog::mousePressEvent(QMouseEvent* event)
{
    // A click on the card is no click on the barrier.
    event->accept();
}

QCoro::Task<void> AvatarActionDialog::show(QWidget* context, Options options)
{
    // Named, not a temporary in the co_await (see platform/async/async.h).
    QCoro::Task<std::optional<bool>> showing = showDialog<bool>(context, [options](DialogClose<bool> close) -> QWidget* {
        // The lambda keeps its own copy of the options, but the avatar in it is a plain pointer: a
        // second card built from it would take the widget away from the first.
        return new AvatarActionDialog(options, [close] { close(std::nullopt); });
    });
    co_await showing;
}

// The returned widget has no parent yet, so the caller has to give it one, as AvatarActionDialog
// does through its layout.
QWidget* userAvatarCircle(const std::optional<QString>& imageUrl, const QString& initials, SupabaseImageBytes* store)
{
    if (!imageUrl || imageUrl->isEmpty())
        return new InitialsDisc(initials);
    // A corner radius of 110 is half of 220 and makes the square a circle. The initials stand in
    // as the placeholder and on an error; the lambdas copy them because they can run after this
    // function has returned.
    return new SupabaseImage(*imageUrl, {.width = 220,
                                         .height = 220,
                                         .fit = ImageFit::cover,
                                         .placeholder = [initials]() -> QWidget* { return new InitialsDisc(initials); },
                                         .errorBuilder = [initials](const QString&) -> QWidget* { return new InitialsDisc(initials); },
                                         .borderRadius = 110,
                                         .store = store});
}

QCoro::Task<void> showUserAvatarDialog(QWidget* context, std::optional<QString> imageUrl, QString initials, QString name,
                                       UserAvatarDialogCallbacks callbacks, SupabaseImageBytes* store)
{
    // The same test as in userAvatarCircle: an empty address counts as no picture, so "Löschen" is
    // not offered for it.
    const bool hasImage = imageUrl && !imageUrl->isEmpty();
    const QPointer<QWidget> alive(context);
    // Set whether or not onPhoto is, so "Fotografieren" always shows in this dialog. It runs after
    // the action dialog was closed and has to check that the context still exists; the camera then
    // runs detached, and the task of this function does not wait for it.
    std::function<void()> takePhoto = [alive, onPhoto = callbacks.onPhoto] {
        if (alive)
            detach(showAvatarCameraDialog(alive, onPhoto));
    };
    AvatarActionDialog::Options options{.title = name,
                                        .avatar = userAvatarCircle(imageUrl, initials, store),
                                        .hasImage = hasImage,
                                        .onTakePhoto = std::move(takePhoto),
                                        .onUpload = callbacks.onUpload,
                                        .onDelete = callbacks.onDelete,
                                        .onGenerate = callbacks.onGenerate};
    // Named, not a temporary in the co_await (see platform/async/async.h).
    QCoro::Task<void> showing = AvatarActionDialog::show(context, std::move(options));
    co_await showing;
}

void setAvatarCameraFactory(AvatarCameraFactory factory)
{
    cameraFactory() = std::move(factory);
}

QCoro::Task<void> showAvatarCameraDialog(QWidget* context, std::function<void(QByteArray)> onPhoto)
{
    const QSize window = context ? context->window()->size() : QSize();
    const AvatarCameraFactory factory = cameraFactory();
    QCoro::Task<std::optional<bool>> showing = showDialog<bool>(context, [factory, onPhoto, window](DialogClose<bool> close) -> QWidget* {
        QWidget* view = nullptr;
        if (factory) {
            // The view reports the photo through this callback, which also closes the dialog;
            // onPhoto may be empty, and the photo is then dropped.
            view = factory([close, onPhoto](QByteArray bytes) {
                close(std::nullopt);
                if (onPhoto)
                    onPhoto(std::move(bytes));
            });
        }
        // A null view, from an empty factory or one that returns null, makes the card show its
        // note instead.
        auto* card = new CameraCard(view);
        card->fitTo(window);
        return card;
    });
    co_await showing;
}
