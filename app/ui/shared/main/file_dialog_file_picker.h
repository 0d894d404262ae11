#pragma once

#include <QPointer>
#include <QWidget>

#include "app/data/services/office/file_picker.h"

// FilePicker over the platform's open-file dialog, restricted to the given extensions.
class FileDialogFilePicker final : public FilePicker {
public:
    explicit FileDialogFilePicker(QWidget* parent = nullptr) : parent_(parent) {}

    // The window the dialog belongs to; often known only after the picker is handed out.
    void setParentWidget(QWidget* parent) { parent_ = parent; }

    QCoro::Task<std::optional<PickedImageFile>> pickFile(QStringList extensions) override;

private:
    QPointer<QWidget> parent_;
};
