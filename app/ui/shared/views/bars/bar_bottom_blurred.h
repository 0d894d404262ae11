#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/bars/bar_layout.h"
#include "app/ui/shared/views/icons/symbol.h"

class BarBlurred;
class HelpFloatingButton;

// One button of the bottom bar; shown only with both a label and an icon (the primary action: with a
// label or an icon).
struct BarButton {
    QString label;
    std::function<void()> onPressed;
    std::optional<Symbol> icon;
    // Disables the button and tells why on a click.
    std::optional<QString> disabledHint;
};

struct BarBottomBlurredOptions {
    BarButton a;
    BarButton b;
    BarButton c;
    BarButton d;
    BarButton primary;
    // ThemeHelpers::primaryColor() when none.
    std::optional<QColor> barColor;
    // The outline of the secondary buttons.
    std::optional<QColor> outlineColor;
    bool hideBack = false;
    // Placed in the free middle of the bar.
    QWidget* middle = nullptr;
    // What the back button does; it asks the route to pop when none.
    std::function<void()> onBack;
};

// The action bar under a detail screen: back (in portrait), help, an optional middle widget, then the
// buttons D, C, B, A and the primary action at the end. Below its breakpoint, or when the labels do not fit,
// the buttons become icons. With nothing to show but help, the bar gives way to the floating help button
// at the bottom left.
class BarBottomBlurred final : public QWidget {
    Q_OBJECT
public:
    using Options = BarBottomBlurredOptions;
    static constexpr int kBarHeight = 72;

    explicit BarBottomBlurred(Options options = {}, QWidget* parent = nullptr);

    static bool isShown(const BarButton& button) { return !button.label.isEmpty() && button.icon.has_value(); }
    static bool hasPrimary(const BarButton& primary) { return !primary.label.isEmpty() || primary.icon.has_value(); }
    // What the bar shows in a window of that orientation.
    BarLayout::BottomBarContent content(bool portrait) const;

    // New buttons (labels, callbacks) in place of the old ones; the bar is laid out anew.
    void setButtons(BarButton a, BarButton b, BarButton c, BarButton d, BarButton primary);

    bool isIconMode() const { return iconMode_; }
    // The floating help button instead of the bar.
    bool isFloatingHelp() const { return floatingHelp_ != nullptr; }
    HelpFloatingButton* floatingHelp() const { return floatingHelp_; }
    // The bar's own height (the floating help button's when it stands in for the bar).
    int preferredHeight() const;
    // The top border's colour.
    QColor borderColor() const;

    QSize sizeHint() const override;

signals:
    // The bar was laid out anew (icon mode, orientation); its height may have changed.
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void placeBorder();

    Options options_;
    QWidget* content_ = nullptr;
    QWidget* border_ = nullptr;
    HelpFloatingButton* floatingHelp_ = nullptr;
    bool iconMode_ = false;
    std::optional<std::pair<bool, bool>> built_; // portrait, icon mode
    QPointer<QWidget> watchedWindow_;
};
