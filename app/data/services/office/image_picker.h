#pragma once

#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

// One file the user picked, as the platform's file dialog reports it: its name and, where the platform
// could read it, its bytes.
struct PickedImageFile {
    QString name;
    std::optional<QByteArray> bytes;
};

// Lets the user pick one image file. Nothing when the user cancelled or picked nothing.
class ImagePicker {
public:
    virtual ~ImagePicker() = default;
    virtual QCoro::Task<std::optional<PickedImageFile>> pickImageFile() = 0;
};
