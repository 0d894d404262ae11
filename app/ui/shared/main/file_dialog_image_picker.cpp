#include "app/ui/shared/main/file_dialog_image_picker.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QCoro::Task<std::optional<PickedImageFile>> FileDialogImagePicker::pickImageFile()
{
    const QString path = QFileDialog::getOpenFileName(
        parent_.data(), QString(), QString(),
        u"Bilder (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.heic *.PNG *.JPG *.JPEG)"_s);
    if (path.isEmpty())
        co_return std::nullopt;
    PickedImageFile picked{QFileInfo(path).fileName(), std::nullopt};
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        picked.bytes = file.readAll();
    co_return picked;
}
