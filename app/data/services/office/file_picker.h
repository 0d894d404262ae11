#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QStringList>

#include "app/data/services/office/image_picker.h"

// Lets the user pick one file whose name ends in one of the given extensions ("csv", "xlsx", "ics"; any
// letter case). Nothing when the user cancelled; a file that could not be read comes back without bytes.
class FilePicker {
public:
    virtual ~FilePicker() = default;
    virtual QCoro::Task<std::optional<PickedImageFile>> pickFile(QStringList extensions) = 0;
};
