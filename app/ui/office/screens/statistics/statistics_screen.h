#pragma once

// The page behind the rail's "Statistik": three tabs over the statistics view model. Every tab is rebuilt
// from the view model after each notification and when its width changes, since every chart's layout
// follows the width; the rebuild waits for the event loop, so a drop-down that notifies is never deleted
// inside its own callback, and a burst of stream events costs one rebuild.

#include <functional>
#include <memory>
#include <vector>

#include <QScrollArea>
#include <QStringList>
#include <QWidget>

#include "app/ui/office/screens/statistics/statistics_sections.h"
#include "platform/reactive/change_notifier.h"

class QVBoxLayout;
class StatisticsViewModel;
struct SelectionEmailArgs;
class TabBarBlurredLayout;

// A scrolling tab whose content is built anew for its width. The scroll area sits in a plain widget, whose
// layout honours the top margin that keeps the content below the tab bar.
class StatisticsTabPage final : public QWidget {
    Q_OBJECT
public:
    explicit StatisticsTabPage(std::function<QWidget*(int width)> build, QWidget* parent = nullptr);

    void scheduleRebuild();
    void rebuildNow();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int availableWidth() const;

    QScrollArea* scroll_;
    std::function<QWidget*(int width)> build_;
    int builtWidth_ = -1;
    bool pending_ = false;
};

class StatisticsScreen final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kHelpScreenKey = QStringLiteral("statistik");

    struct Options {
        bool canSeeFinance = false;
        // The practice's messaging switch; none counts as on.
        std::shared_ptr<ValueNotifier<bool>> messagingEnabled;
        // Opens the e-mail to the selected patients; by default pushes the page selectionEmailPage builds.
        std::function<void()> openSelectionEmail;
        std::function<QWidget*(const SelectionEmailArgs&)> selectionEmailPage;
        std::function<void()> openFeedback;
    };

    StatisticsScreen(std::shared_ptr<StatisticsViewModel> viewModel, Options options, QWidget* parent = nullptr);
    ~StatisticsScreen() override;

    StatisticsViewModel& viewModel() const { return *viewModel_; }
    TabBarBlurredLayout* tabs() const { return tabs_; }
    QStringList tabKeys() const;
    // Builds every tab now instead of on the next turn of the event loop.
    void renderNow();

private:
    void scheduleRender();
    StatisticsScreenContext context() const;

    std::shared_ptr<StatisticsViewModel> viewModel_;
    Options options_;
    QVBoxLayout* frame_ = nullptr;
    TabBarBlurredLayout* tabs_ = nullptr;
    std::vector<StatisticsTabPage*> pages_;
    Subscription messagingSubscription_;
};
