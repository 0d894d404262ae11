#pragma once

#include "app/data/services/media/image_picker.h"

// The image picker of the application: an application-modal QFileDialog for one existing picture file,
// opened without blocking the event loop. It has no parent widget, so no screen that closes meanwhile can
// take the dialog with it.
class FileDialogImagePicker final : public ImagePicker {
public:
    QCoro::Task<std::vector<PickedFile>> pickImageFiles() override;
};
