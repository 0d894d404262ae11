#pragma once

// The entries to the in-app help chat (openHelpChat): the round help button of the bars and its floating
// form at the bottom-left of a detail screen whose bottom bar has nothing else to show.

#include <optional>

#include <QColor>
#include <QMargins>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"

class KitButton;
class TooltipDefault;

struct HelpButtonOptions {
    // The chat's colour; the primary colour when none.
    std::optional<QColor> color;
    // The button's fill; none draws no fill.
    std::optional<QColor> backgroundColor;
    // On-primary when none.
    std::optional<QColor> iconColor;
};

// A round icon button with the help symbol and the tooltip "KI-Hilfe".
class HelpButton final : public QWidget {
    Q_OBJECT
public:
    using Options = HelpButtonOptions;
    static constexpr Symbol kSymbol{0xE887};

    explicit HelpButton(Options options = {}, QWidget* parent = nullptr);

    KitButton* button() const { return button_; }
    TooltipDefault* tooltip() const { return tooltip_; }

private:
    KitButton* button_;
    TooltipDefault* tooltip_;
};

struct HelpFloatingButtonOptions {
    QMargins padding;
    // The fill; the primary colour when none.
    std::optional<QColor> color;
    // The ring around it; none draws none.
    std::optional<QColor> backgroundColor;
};

// The help button as a floating round button (48 across) inside its padding.
class HelpFloatingButton final : public QWidget {
    Q_OBJECT
public:
    using Options = HelpFloatingButtonOptions;

    explicit HelpFloatingButton(Options options = {}, QWidget* parent = nullptr);

    KitButton* button() const { return button_; }

private:
    KitButton* button_;
};
