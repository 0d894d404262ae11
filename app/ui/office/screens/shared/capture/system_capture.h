#pragma once

// The capture tabs as the program runs them: the computer's cameras, the registered scanner and
// preferences. One place, so that the scanners and the form import see the same sources.

#include <memory>

#include "app/ui/shared/views/capture/capture_tabs.h"

class ServiceLocator;
class ToastService;

// `pickThroughRegisteredPicker`: the upload button picks through the registered file picker when there is
// one; otherwise (and without one) it opens the device's file dialog itself.
CaptureTabsDependencies systemCaptureDependencies(ServiceLocator& locator, std::shared_ptr<ToastService> toasts,
                                                  bool pickThroughRegisteredPicker = false);
