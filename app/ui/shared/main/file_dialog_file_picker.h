#pragma once

#include <QPointer>
#include <QWidget>

#include "app/data/services/office/file_picker.h"

// FilePicker over the platform's open-file dialog, restricted to the given extensions, above `parent`
// once one is set.
class FileDialogFilePicker final : public FilePicker {
public:
    explicit FileDialogFilePicker(QWidget* parent = nullptr) : parent_(parent) {}

    void setParentWidget(QWidget* parent) { parent_ = parent; }
    QCoro::Task<std::optional<PickedImageFile>> pickFile(QStringList extensions) override;

private:
    QPointer<QWidget> parent_;
};
