#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QString>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/time/scheduler.h"

class SupabaseImage;
class SupabaseImageBytes;

struct EditableImageOptions {
    std::function<void()> onTap;
    Symbol fallbackIcon = Symbols::info;
    // Grey 300 when none.
    std::optional<QColor> fallbackColor;
    SupabaseImageBytes* store = nullptr;
};

// A stored picture (full width, 157 high, rounded 16) a settings page lets the user change: a tap calls
// onTap, and an edit symbol fades in at the top right while the pointer is over it. While the picture
// loads the box shows a progress indicator on the fallback colour, when it fails the fallback symbol.
class EditableImage final : public ClickableSurface {
    Q_OBJECT
public:
    using Options = EditableImageOptions;
    static constexpr int kHeight = 157;
    static constexpr qreal kRadius = 16;
    static constexpr Symbol kEditSymbol{0xE3C9};

    EditableImage(const QString& path, Options options = {}, Scheduler& scheduler = Scheduler::system(),
                  QWidget* parent = nullptr);

    SupabaseImage* image() const { return image_; }
    bool isHovered() const { return hovered_; }
    // The edit symbol's opacity now (0 hidden, 1 shown).
    qreal editOpacity() const { return editOpacity_; }
    QColor fallbackColor() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setHovered(bool hovered);

    Options options_;
    SupabaseImage* image_;
    QWidget* editLayer_;
    bool hovered_ = false;
    qreal editOpacity_ = 0;
    TimedTransition fade_;
};
