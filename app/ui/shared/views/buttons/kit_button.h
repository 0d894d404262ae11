#pragma once

// The one painted button behind the kit's buttons: a stadium-shaped surface (filled, outlined or bare)
// with an optional icon and a label, the click cursor while enabled, and hover and press overlays. It is
// enabled exactly when it has a callback. The named buttons (ButtonPrimary, ButtonOutlined, …) configure
// it.

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QPointer>

#include "app/ui/shared/theme/text_style.h"
#include "app/ui/shared/views/icons/symbol.h"

struct KitButtonStyle {
    // Transparent for outlined and text buttons.
    QColor background;
    QColor foreground;
    // No border when unset.
    std::optional<QColor> border;
    // Drawn over the background while hovered / pressed; unset draws nothing.
    std::optional<QColor> hoverOverlay;
    std::optional<QColor> pressedOverlay;
    QMargins padding;
    int iconSize = 18;
    int gap = 8;
    TextStyle textStyle;
    // The label's own padding (inside the content padding).
    QMargins labelPadding;
    // Opacities of background and foreground while disabled.
    qreal disabledBackgroundOpacity = 1.0;
    qreal disabledForegroundOpacity = 1.0;
    // Whether the label may be cut with an ellipsis when the button is narrower than its content.
    bool labelMayShrink = false;
    // The width within which a label too long for the button breaks into more lines instead of being cut;
    // 0 cuts it. The button's height then follows the lines the label needs in that width.
    int labelWrapWidth = 0;
    int minimumWidth = 64;
    int minimumHeight = 40;
};

class KitButton final : public QAbstractButton {
    Q_OBJECT
public:
    KitButton(const QString& label, std::optional<Symbol> icon, KitButtonStyle style, std::function<void()> onPressed,
              QWidget* parent = nullptr);

    const KitButtonStyle& buttonStyle() const { return style_; }
    std::optional<Symbol> icon() const { return icon_; }
    // An icon widget in place of the symbol (drawn by itself, left of the label).
    void setIconWidget(QWidget* widget);
    QWidget* iconWidget() const { return iconWidget_; }

    // Background and foreground as drawn now (with the disabled opacities).
    QColor shownBackground() const;
    QColor shownForeground() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize contentSize() const;
    int iconExtent() const;
    // The label's height in `width` pixels (more than one line only when it may wrap).
    qreal labelHeight(qreal width) const;

    std::optional<Symbol> icon_;
    QPointer<QWidget> iconWidget_;
    KitButtonStyle style_;
    std::function<void()> onPressed_;
};
