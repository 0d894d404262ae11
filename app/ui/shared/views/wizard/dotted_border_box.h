#pragma once

#include <functional>

#include "app/ui/shared/views/buttons/clickable_surface.h"

// A drop area for one file: the content inside a dashed, rounded border (1.5 wide, radius 16) in the text
// colour at 35 %, on a 4 % tint, 34 above and below and 20 beside the content. A click calls `onTap`.
class DottedBorderBox final : public ClickableSurface {
    Q_OBJECT
public:
    DottedBorderBox(QWidget* content, std::function<void()> onTap, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
