#pragma once

// The frame of a card in which staff take over or reject suggested values: the card section above a list of
// rows, the "reject all" / "accept all" row (short labels without icons when narrow), and the way out: once
// nothing is left the card keeps its last rows, fades out (500 ms) and then collapses (400 ms); new rows
// bring it back at once.

#include <functional>
#include <vector>

#include <QMargins>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/async/life_guard.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

class ButtonOutlined;
class ButtonPrimary;
class ProposalChangeItem;
class QGraphicsOpacityEffect;
class QVBoxLayout;
class Section;

class ReviewCard : public QWidget {
    Q_OBJECT
public:
    // From this width the action row reads "Alle ablehnen" / "Alle übernehmen" with icons.
    static constexpr int kWideFrom = 420;

    struct Frame {
        QMargins contentMargins;
        QMargins bodyMargins;
        int bodySpacing = 0;
        std::function<void()> rejectAll;
        std::function<void()> acceptAll;
        // Runs once the card's height reached zero.
        std::function<void()> collapsed;
    };

    bool isFadingOut() const { return fadingOut_; }
    bool isCollapsed() const { return collapsed_; }
    qreal opacity() const;
    // The labels of the shown action buttons, left to right.
    QStringList actionLabels() const;

protected:
    ReviewCard(Frame frame, Scheduler& scheduler, QWidget* parent);

    void resizeEvent(QResizeEvent* event) override;

    // New rows: a running fade or collapse ends and the card is whole again.
    void reveal();
    // After the current event the fade starts, unless it runs or ran already.
    void scheduleFade();
    void startFade();
    // `next` takes the place of the shown section.
    void replaceSection(Section* next);
    // Empties the list; the rows go later, as a row's own button may be the one whose click led here.
    void clearRows();
    void addRow(ProposalChangeItem* item);
    std::vector<ProposalChangeItem*> rows() const;

    Scheduler& scheduler_;
    bool fadingOut_ = false;
    bool collapsed_ = false;
    QWidget* content_ = nullptr;
    QGraphicsOpacityEffect* effect_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    Section* section_ = nullptr;
    LifeGuard alive_;

private:
    void placeActions();

    std::function<void()> onCollapsed_;
    ButtonOutlined* rejectNarrow_ = nullptr;
    ButtonOutlined* rejectWide_ = nullptr;
    ButtonPrimary* acceptNarrow_ = nullptr;
    ButtonPrimary* acceptWide_ = nullptr;
    std::vector<QPointer<ProposalChangeItem>> rows_;
    Subscription frame_;
    TimedTransition opacityTransition_;
    TimedTransition collapseTransition_;
};
