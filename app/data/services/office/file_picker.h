#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/services/office/image_picker.h"

// Lets the user pick one file with the given extension ("pdf"), with its contents. Nothing when the user
// cancelled; a file that could not be read comes back without bytes.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual QCoro::Task<std::optional<PickedImageFile>> pickFile(QString extension) = 0;
};
