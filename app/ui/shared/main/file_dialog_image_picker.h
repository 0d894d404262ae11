#pragma once

#include <QPointer>
#include <QWidget>

#include "app/data/services/office/image_picker.h"

// ImagePicker over the platform's open-file dialog, restricted to image files. A file that cannot be read
// comes back without bytes.
class FileDialogImagePicker final : public ImagePicker {
public:
    explicit FileDialogImagePicker(QWidget* parent = nullptr) : parent_(parent) {}

    QCoro::Task<std::optional<PickedImageFile>> pickImageFile() override;

private:
    QPointer<QWidget> parent_;
};

// The file the user picked with the platform's open-file dialog under `filter` (Qt's "Name (*.x *.y)"
// form), with its bytes where they could be read; nothing when the user cancelled.
std::optional<PickedImageFile> pickFileWithDialog(QWidget* parent, const QString& filter);
