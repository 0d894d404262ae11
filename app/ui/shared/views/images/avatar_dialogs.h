#pragma once

// The avatar dialogs of the practice and therapist screens: the action dialog (take a photo, upload,
// generate, delete) around the person's picture, and the camera dialog. The live camera view belongs to
// the document-recognition feature; it plugs in through setAvatarCameraFactory, and until one is set the
// camera dialog says that no camera is available.

#include <functional>
#include <optional>

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"

class ButtonOutlined;
class ButtonPrimary;
class SupabaseImageBytes;

struct AvatarActionDialogOptions {
    QString title;
    // The picture shown; owned by the dialog.
    QWidget* avatar = nullptr;
    bool hasImage = false;
    // A button shows only for a given callback ("Löschen" also only with an image).
    std::function<void()> onTakePhoto;
    std::function<void()> onUpload;
    std::function<void()> onDelete;
    std::function<void()> onGenerate;
    // The secondary colour when none.
    std::optional<QColor> backgroundColor;
    // The buttons' own colours when none.
    std::optional<QColor> buttonColor;
};

// The card of the action dialog: the title, the avatar and the buttons; each button closes the dialog,
// then calls its callback.
class AvatarActionDialog final : public QWidget {
    Q_OBJECT
public:
    using Options = AvatarActionDialogOptions;
    static constexpr int kRadius = 24;
    static constexpr Symbol kDeleteSymbol{0xE92E};
    static constexpr Symbol kPhotoSymbol{0xE412};
    static constexpr Symbol kUploadSymbol{0xF09B};
    static constexpr Symbol kGenerateSymbol{0xE65F};

    AvatarActionDialog(Options options, std::function<void()> close = {}, QWidget* parent = nullptr);

    static QCoro::Task<void> show(QWidget* context, Options options);

    QColor background() const { return background_; }
    // The buttons by label, in their order.
    QStringList buttonLabels() const;
    QWidget* button(const QString& label) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QColor background_;
    QList<std::pair<QString, QWidget*>> buttons_;
};

// The avatar of a user: the stored picture (or the initials on a faint disc) in a 220-pixel circle.
QWidget* userAvatarCircle(const std::optional<QString>& imageUrl, const QString& initials,
                          SupabaseImageBytes* store = nullptr);

struct UserAvatarDialogCallbacks {
    std::function<void()> onGenerate;
    // Receives the photo taken with the camera.
    std::function<void(QByteArray)> onPhoto;
    std::function<void()> onUpload;
    std::function<void()> onDelete;
};

// The action dialog for a user's avatar: "Fotografieren" opens the camera dialog, "Löschen" shows only
// with a picture.
QCoro::Task<void> showUserAvatarDialog(QWidget* context, std::optional<QString> imageUrl, QString initials, QString name,
                                       UserAvatarDialogCallbacks callbacks, SupabaseImageBytes* store = nullptr);

// Makes the live camera view; it calls its argument once with the photo's bytes.
using AvatarCameraFactory = std::function<QWidget*(std::function<void(QByteArray)> onPhoto)>;
// Sets (or, with an empty factory, clears) the process's camera view.
void setAvatarCameraFactory(AvatarCameraFactory factory);

// The camera in a 4 : 3 box with rounded corners over the window (as large as the dialog host's insets
// allow); a click beside it closes it. A photo
// closes the dialog first, then goes to `onPhoto`.
QCoro::Task<void> showAvatarCameraDialog(QWidget* context, std::function<void(QByteArray)> onPhoto);
