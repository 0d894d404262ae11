#pragma once

// A tab icon with its badge: a dot, or a pill with the count ("99+" above 99), over the icon's top right
// corner. Widgets cannot draw outside their bounds, so the badge keeps room for the part that sticks out
// (6 above and 8 to the right for a count, 2 and 2 for a dot) around the icon.

#include <optional>

#include <QColor>
#include <QWidget>

#include "app/ui/shared/main/main_nav_badge.h"

class QPainter;
class TooltipDefault;

class NavigationBadge final : public QWidget {
    Q_OBJECT
public:
    NavigationBadge(std::optional<MainNavBadge> badge, QWidget* child = nullptr,
                    std::optional<QColor> ringColor = std::nullopt, QWidget* parent = nullptr);

    // The count's text: the count, or "99+" above 99.
    static QString countText(int count);
    // The ring: the given colour; for the success tone the status border of the green; else none.
    static std::optional<QColor> ringFor(const MainNavBadge& badge, const std::optional<QColor>& given);

    // Draws the badge of a child drawn in `childRect` (for painted icons, such as tab bars).
    static void paintIndicator(QPainter& painter, const QRectF& childRect, const MainNavBadge& badge,
                               const std::optional<QColor>& ringColor = std::nullopt);

    QWidget* child() const { return child_; }
    // Null without a badge.
    QWidget* indicator() const { return indicator_; }
    TooltipDefault* tooltip() const { return tooltip_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* child_;
    QWidget* indicator_ = nullptr;
    TooltipDefault* tooltip_ = nullptr;
    QWidget* holder_ = nullptr;
    int top_ = 0;
    int right_ = 0;
};
