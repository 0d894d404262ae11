#pragma once

#include <QPointer>
#include <QWidget>

#include "app/data/services/office/image_picker.h"
#include "app/data/services/office/media_file_picker.h"

// ImagePicker over the platform's open-file dialog, restricted to image files. A file that cannot be read
// comes back without bytes.
class FileDialogImagePicker final : public ImagePicker {
public:
    explicit FileDialogImagePicker(QWidget* parent = nullptr) : parent_(parent) {}

    QCoro::Task<std::optional<PickedImageFile>> pickImageFile() override;

private:
    QPointer<QWidget> parent_;
};

// One file with that extension (e.g. "pdf") through the platform's open-file dialog; nothing when the
// user cancelled. A file that cannot be read comes back without bytes.
QCoro::Task<std::optional<PickedImageFile>> pickFileWithExtension(QWidget* parent, QString extension);

// MediaFilePicker over the platform's open-file dialog.
class FileDialogMediaPicker final : public MediaFilePicker {
public:
    explicit FileDialogMediaPicker(QWidget* parent = nullptr) : parent_(parent) {}

    QCoro::Task<std::optional<PickedImageFile>> pickFile(QStringList extensions) override;

private:
    QPointer<QWidget> parent_;
};
