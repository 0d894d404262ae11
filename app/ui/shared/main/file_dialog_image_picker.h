#pragma once

#include <QPointer>
#include <QWidget>

#include "app/data/services/office/file_picker.h"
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

// One file with that extension (e.g. "pdf") through the platform's open-file dialog; nothing when the
// user cancelled. A file that cannot be read comes back without bytes.
QCoro::Task<std::optional<PickedImageFile>> pickFileWithExtension(QWidget* parent, QString extension);

// FilePicker over the platform's open-file dialog, above `parent` once one is set.
class FileDialogFilePicker final : public FilePicker {
public:
    explicit FileDialogFilePicker(QWidget* parent = nullptr) : parent_(parent) {}

    void setParentWidget(QWidget* parent) { parent_ = parent; }
    QCoro::Task<std::optional<PickedImageFile>> pickFile(QString extension) override;

private:
    QPointer<QWidget> parent_;
};
