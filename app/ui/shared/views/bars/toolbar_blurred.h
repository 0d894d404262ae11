#pragma once

#include <functional>
#include <limits>
#include <optional>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/bars/bread_crumb.h"

class BarBlurred;
class ButtonIconBack;

struct ToolbarBlurredOptions {
    // ThemeHelpers::secondaryColor() when none.
    std::optional<QColor> color;
    int topPadding = 0;
    bool hideBack = false;
    // What the back button does; it asks the route to pop when none.
    std::function<void()> onBack;
    QList<BreadcrumbItem> breadcrumbs;
    // Shown in place of the title (a taller bar).
    QWidget* titleWidget = nullptr;
    // A smaller line under the title (alone when the title is empty); none when empty.
    QString subtitle;
    // The tabs, when they sit in the toolbar.
    QWidget* tabBar = nullptr;
    double titleMaxWidth = std::numeric_limits<double>::infinity();
};

// The top bar of a detail screen, over the content: the title (or a title widget, or the title and the
// tab bar) with the back button, and the breadcrumb trail above it. 72 high for a title, 96 with a title
// widget or tabs, 26 more with crumbs. The layout follows the window's orientation: in portrait the back
// button gives way to the one in the bottom bar.
class ToolbarBlurred final : public QWidget {
    Q_OBJECT
public:
    using Options = ToolbarBlurredOptions;
    static constexpr int kCrumbRowHeight = 26;

    ToolbarBlurred(const QString& title, Options options = {}, QWidget* parent = nullptr);

    void setBreadcrumbs(QList<BreadcrumbItem> crumbs);
    void setTitleMaxWidth(double width);
    const Options& options() const { return options_; }

    // The bar's height without the crumbs.
    int barHeight() const;
    // The whole height: top padding, crumbs row and bar.
    int totalHeight() const;
    // Null when hidden or in portrait.
    ButtonIconBack* backButton() const { return back_; }
    BreadCrumb* breadCrumb() const { return crumb_; }
    QWidget* titleLabel() const { return titleLabel_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();

    QString title_;
    Options options_;
    BarBlurred* bar_;
    QWidget* content_ = nullptr;
    ButtonIconBack* back_ = nullptr;
    BreadCrumb* crumb_ = nullptr;
    QWidget* titleLabel_ = nullptr;
    std::optional<bool> builtPortrait_;
    QPointer<QWidget> watchedWindow_;
};
