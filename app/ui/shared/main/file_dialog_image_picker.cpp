#include "app/ui/shared/main/file_dialog_image_picker.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

std::optional<PickedImageFile> pickFileWithDialog(QWidget* parent, const QString& filter)
{
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    if (path.isEmpty())
        return std::nullopt;
    PickedImageFile picked{QFileInfo(path).fileName(), std::nullopt};
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        picked.bytes = file.readAll();
    return picked;
}

QCoro::Task<std::optional<PickedImageFile>> FileDialogImagePicker::pickImageFile()
{
    co_return pickFileWithDialog(parent_.data(),
                             u"Bilder (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.heic *.PNG *.JPG *.JPEG)"_s);
}
