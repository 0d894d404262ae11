#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

// A file the user picked, with its content read into memory.
struct PickedFile {
    QString name; // the file name without folders
    // None when the file could not be read.
    std::optional<QByteArray> bytes;

    // The part of the name after its last ".", case unchanged; none for a name without ".".
    std::optional<QString> extension() const;
};

// The platform's file dialog for pictures, behind an interface so that services can be tested without
// one. The application's picker is a QFileDialog (FileDialogImagePicker); tests pass a fake.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;

    // Lets the user pick one image file; an empty list when the dialog was cancelled. A failure of the
    // dialog itself is passed on.
    virtual QCoro::Task<std::vector<PickedFile>> pickImageFiles() = 0;
};
