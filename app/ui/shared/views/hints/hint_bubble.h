#pragma once

// The coach-mark bubble of a one-time hint: a primary-coloured card (icon, bold title, message, a text
// button at the end) with a small pointer on the side that faces its target.

#include <functional>

#include <QSize>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/icons/symbol.h"

class KitButton;

// Where the bubble sits relative to its target, in this order.
enum class HintBubbleSide { rightOfTarget, leftOfTarget, belowTarget, aboveTarget, centerOfTarget };

class HintBubble final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString message;
        Symbol icon;
        HintBubbleSide side = HintBubbleSide::rightOfTarget;
        std::function<void()> onDismiss;
        QString buttonLabel = QStringLiteral("Verstanden");
        int maxWidth = 280;
    };

    explicit HintBubble(Options options, QWidget* parent = nullptr);

    // The pointer's box for a side (none for the centre).
    static QSize pointerSize(HintBubbleSide side);

    HintBubbleSide side() const { return options_.side; }
    const QString& title() const { return options_.title; }
    KitButton* button() const { return button_; }
    // The card without the pointer, in the bubble's coordinates.
    QRect cardRect() const;

private:
    Options options_;
    QWidget* card_ = nullptr;
    KitButton* button_ = nullptr;
};
