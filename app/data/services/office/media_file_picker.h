#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QStringList>

#include "app/data/services/office/image_picker.h"

// Lets the user pick one file among the given extensions (lower case, without dot). Nothing when the user
// cancelled; a file that cannot be read comes back without bytes.
class MediaFilePicker {
public:
    virtual ~MediaFilePicker() = default;
    virtual QCoro::Task<std::optional<PickedImageFile>> pickFile(QStringList extensions) = 0;
};
