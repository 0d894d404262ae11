#include "app/ui/shared/main/file_dialog_image_picker.h"

#include <memory>

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

using namespace Qt::StringLiterals;

QCoro::Task<std::vector<PickedFile>> FileDialogImagePicker::pickImageFiles()
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, u"Bild auswählen"_s);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(u"Bilder (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.heic *.heif *.tif *.tiff)"_s);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QFileDialog::finished);
    std::vector<PickedFile> files;
    if (result != QDialog::Accepted)
        co_return files;
    for (const QString& path : dialog->selectedFiles()) {
        PickedFile file;
        file.name = QFileInfo(path).fileName();
        QFile in(path);
        if (in.open(QIODevice::ReadOnly))
            file.bytes = in.readAll();
        files.push_back(std::move(file));
    }
    co_return files;
}
