#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/ui/shared/views/bars/bar_layout.h"
#include "app/ui/shared/views/bars/detail_tabs.h"
#include "app/ui/shared/views/layout/rounded_path.h"

class BarBlurred;
class TabController;

struct TabBarBlurredLayoutOptions {
    int barHeight = 72;
    int overlap = 44;
    QString illustrationAsset;
    int initialIndex = 0;
    std::function<void(int)> onTabChanged;
    // The keys the help assistant names this section and its tabs by.
    std::optional<QString> helpScreenKey;
    std::optional<QStringList> helpTabKeys;
    // 0, or 44 at the two top corners.
    qreal barRadius = 0;
};

// The frame of the main sections with tabs: a blurred bar with the tabs (none for a single view) over a
// rounded card in the secondary colour holding the views and the section's illustration. The first tab
// shown is the one the help assistant asked for, else the initial one.
class TabBarBlurredLayout final : public QWidget {
    Q_OBJECT
public:
    using Options = TabBarBlurredLayoutOptions;

    TabBarBlurredLayout(QList<DetailTabItem> tabs, QList<QWidget*> views, Options options = {},
                        QWidget* parent = nullptr);

    TabController* controller() const { return controller_; }
    BarLayout::TabStrip strip() const { return strip_; }
    // Null for a single view.
    DetailTabBar* tabBar() const { return tabBar_; }
    QStackedWidget* views() const { return stack_; }
    BarBlurred* bar() const { return bar_; }
    QRect cardRect() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    Options options_;
    BarLayout::TabStrip strip_;
    TabController* controller_;
    DetailTabBar* tabBar_ = nullptr;
    QStackedWidget* stack_;
    BarBlurred* bar_;
    QImage illustration_;
};

// A dark-tinted floating pill over lists and the calendar, with side margins that grow with the window.
class ToolbarFloating final : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarFloating(QWidget* child, QWidget* parent = nullptr);

    int margin() const;
    BarBlurred* bar() const { return bar_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyMargin();

    BarBlurred* bar_;
    QPointer<QWidget> watchedWindow_;
};
