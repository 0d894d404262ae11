#pragma once

// The kit's buttons. Each is enabled exactly when it has an on-pressed callback; a disabled hint disables
// it whatever the callback and wraps it in a ButtonDisabledHint, so a click shows why it cannot be used.

#include <functional>
#include <optional>

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"
#include "platform/time/scheduler.h"

class KitButton;

struct ButtonPrimaryOptions {
    std::function<void()> onPressed;
    // Placed at the end of a full-width row.
    bool alignEnd = false;
    std::optional<QColor> backgroundColor;
    std::optional<QColor> foregroundColor;
    std::optional<Symbol> icon;
    bool small = false;
    std::optional<QString> disabledHint;
};

// The filled main button: primary background, on-primary text (title-medium, or title-small when small).
class ButtonPrimary final : public QWidget {
    Q_OBJECT
public:
    using Options = ButtonPrimaryOptions;

    explicit ButtonPrimary(const QString& label, Options options = {}, Scheduler& scheduler = Scheduler::system(),
                           QWidget* parent = nullptr);

    KitButton* button() const { return button_; }
    // Takes the full width its parent allows.
    void setFullWidth();

private:
    KitButton* button_;
};

struct ButtonOutlinedOptions {
    std::function<void()> onPressed;
    bool alignEnd = false;
    std::optional<QColor> outlineColor;
    std::optional<QColor> foregroundColor;
    std::optional<Symbol> icon;
    bool small = false;
    std::optional<QString> disabledHint;
    // A label longer than this width breaks into more lines instead of being cut; 0 cuts it.
    int labelWrapWidth = 0;
    // The label's weight; the text style's own when none.
    std::optional<QFont::Weight> labelWeight;
};

// The outlined button: a 1-pixel line inside the edge in the outline colour (white at 25 % when none),
// label and icon in on-primary unless given; the label may shrink.
class ButtonOutlined final : public QWidget {
    Q_OBJECT
public:
    using Options = ButtonOutlinedOptions;

    explicit ButtonOutlined(const QString& label, Options options = {}, Scheduler& scheduler = Scheduler::system(),
                            QWidget* parent = nullptr);

    KitButton* button() const { return button_; }
    // Takes the full width its parent allows.
    void setFullWidth();

private:
    KitButton* button_;
};

struct ButtonSecondaryOptions {
    std::function<void()> onPressed;
    std::optional<Symbol> icon;
    // Drawn in place of the icon.
    QWidget* iconWidget = nullptr;
    std::optional<QColor> backgroundColor;
    std::optional<QString> disabledHint;
};

// The filled second button, in the secondary colour unless given.
class ButtonSecondary final : public QWidget {
    Q_OBJECT
public:
    using Options = ButtonSecondaryOptions;

    explicit ButtonSecondary(const QString& label, Options options = {}, Scheduler& scheduler = Scheduler::system(),
                             QWidget* parent = nullptr);

    KitButton* button() const { return button_; }

private:
    KitButton* button_;
};

// A round icon button (40 × 40, icon 24) in the colour or on-secondary.
class ButtonIcon : public QWidget {
    Q_OBJECT
public:
    ButtonIcon(Symbol icon, std::function<void()> onPressed = {}, std::optional<QColor> color = std::nullopt,
               QWidget* parent = nullptr);

    KitButton* button() const { return button_; }

private:
    KitButton* button_;
};

// The back chevron; without a callback it asks the current route to pop (the page may refuse).
class ButtonIconBack final : public ButtonIcon {
    Q_OBJECT
public:
    explicit ButtonIconBack(std::function<void()> onPressed = {}, QWidget* parent = nullptr);

private:
    static std::function<void()> popOr(std::function<void()> onPressed, ButtonIconBack* self);
};

// The forward chevron.
class ButtonIconNext final : public ButtonIcon {
    Q_OBJECT
public:
    explicit ButtonIconNext(std::function<void()> onPressed = {}, QWidget* parent = nullptr);
};

// A text button with an icon, in on-secondary, title-medium.
class ButtonIconText final : public QWidget {
    Q_OBJECT
public:
    ButtonIconText(std::optional<Symbol> icon, const QString& label, std::function<void()> onPressed = {},
                   QWidget* parent = nullptr);

    KitButton* button() const { return button_; }

private:
    KitButton* button_;
};

// A small filled button with an icon: the icon in on-primary, the label in body-medium, on the given
// background (primary when none).
class ButtonIconTextSmall final : public QWidget {
    Q_OBJECT
public:
    ButtonIconTextSmall(std::optional<Symbol> icon, const QString& label,
                        std::optional<QColor> backgroundColor = std::nullopt, std::function<void()> onPressed = {},
                        QWidget* parent = nullptr);

    KitButton* button() const { return button_; }

private:
    KitButton* button_;
};

struct FloatingActionOverlayOptions {
    QString label;
    std::optional<Symbol> icon;
    std::function<void()> onPressed;
};

// The child filling the area, with a primary-container ButtonPrimary floating 24 from the right and the
// bottom.
class FloatingActionOverlay final : public QWidget {
    Q_OBJECT
public:
    using Options = FloatingActionOverlayOptions;

    explicit FloatingActionOverlay(QWidget* child, Options options = {}, QWidget* parent = nullptr);

    static constexpr int kInset = 24;
    ButtonPrimary* action() const { return action_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* child_;
    ButtonPrimary* action_;
};
