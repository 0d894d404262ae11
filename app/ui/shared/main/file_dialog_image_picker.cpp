/*
 * The entry points here each build a name filter and share one function that opens the dialog and
 * reads the whole chosen file into memory. An empty optional means the user cancelled; a name
 * without bytes means the file could not be opened. None of the coroutines suspends: each blocks
 * in the modal dialog and has its result when that closes.
 */
#include "app/ui/shared/main/file_dialog_image_picker.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// The file the user picked with the platform's dialog, with its bytes where they could be read.
std::optional<PickedImageFile> pickWithDialog(QWidget* parent, const QString& filter)
{
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
    if (path.isEmpty())
        return std::nullopt;
    PickedImageFile picked{QFileInfo(path).fileName(), std::nullopt};
    QFile file(path);
    // An empty file still gets bytes, an array of length zero, which sets it apart from one that
    // failed to open.
    if (file.open(QIODevice::ReadOnly))
        picked.bytes = file.readAll();
    return picked;
}

} // namespace

QCoro::Task<std::optional<PickedImageFile>> FileDialogImagePicker::pickImageFile()
{
    co_return pickWithDialog(parent_.data(),
                             u"Bilder (*.png *.jpg *.jpeg *.gif *.bmp *.webp *.tif *.tiff *.heic *.PNG *.JPG *.JPEG)"_s);
}

QCoro::Task<std::optional<PickedImageFile>> pickFileWithExtension(QWidget* parent, QString extension)
{
    co_return pickWithDialog(parent, extension.toUpper() + u" (*."_s + extension + u" *."_s + extension.toUpper() + u')');
}

QCoro::Task<std::optional<PickedImageFile>> FileDialogMediaPicker::pickFile(QStringList extensions)
{
    QStringList patterns;
    // "pdf" and "png" give the filter "Dateien (*.pdf *.PDF *.png *.PNG)".
    for (const QString& extension : extensions)
        patterns << u"*."_s + extension << u"*."_s + extension.toUpper();
    co_return pickWithDialog(parent_.data(), u"Dateien ("_s + patterns.join(u' ') + u')');
}
