#pragma once

// A hint that introduces a part of the screen (its target) once: a bubble beside the target over a shaded
// window, until the user closes it with "Verstanden". A press anywhere else reaches the control under it
// and puts the bubble aside until the hint's page shows again. At most one bubble shows in the whole application; a hint waits while the gate is
// blocked (the set-up wizard, the questionnaire), the app is locked, the first data load runs or something
// covers its target (a dialog, another page), and tries again when that ends or when the shown bubble goes
// away.
//
// Decided: covered means the gate is blocked, the target is not visible, a modal or kit dialog lies over
// its window, or its router's top page is another one; a hint also tries again when its target is shown,
// which is when its page comes back on top. The current hint is process-wide and the dismiss revision
// lives beside the gate, as the one-bubble rule needs.

#include <functional>
#include <memory>

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/hints/hint_bubble.h"
#include "app/ui/shared/views/icons/symbol.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

class AppLockService;
class OneTimeHintMemory;
class SyncProgressService;

class OneTimeHint : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // Part of the preference key ("quick_view_intro").
        QString hintId;
        QString title;
        QString message;
        Symbol icon;
        HintBubbleSide preferredSide = HintBubbleSide::rightOfTarget;
        bool enabled = true;
        // Recorded as seen as soon as it shows (not only when closed).
        bool markSeenOnShow = false;
        std::function<void()> onDismissed;
    };
    struct Services {
        // Without a memory the hint never shows: it could not remember having shown.
        std::shared_ptr<OneTimeHintMemory> memory;
        std::shared_ptr<AppLockService> appLock;
        std::shared_ptr<SyncProgressService> syncProgress;
        Scheduler* scheduler = &Scheduler::system();
    };

    static constexpr int kSideRoom = 306;
    static constexpr auto kUnlockDelay = std::chrono::seconds(1);

    // Wraps `target`, which fills the hint.
    OneTimeHint(QWidget* target, Options options, Services services, QWidget* parent = nullptr);
    ~OneTimeHint() override;

    // The side the bubble takes for a target at `targetGlobal` on a screen `screenWidth` wide: away from an
    // edge with too little room when the other side has enough.
    static HintBubbleSide resolveSide(HintBubbleSide preferred, const QRect& targetGlobal, int screenWidth);
    // The one hint whose bubble shows, if any.
    static OneTimeHint* current();
    // Raised whenever the shown bubble goes away; waiting hints try again.
    static int dismissRevision();

    QWidget* target() const { return target_; }
    // The bubble while it shows.
    HintBubble* bubble() const;
    // The full-window shade under the bubble while it shows.
    QWidget* shade() const { return overlay_; }
    bool isShowingBubble() const { return overlay_ != nullptr; }
    HintBubbleSide resolvedSide() const { return side_; }

    // As the owner's rebuild: turning it off hides the bubble, turning it on tries to show.
    void setHintEnabled(bool enabled);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool mustWait() const;
    bool isCovered() const;
    void tryLater(Scheduler::Duration delay = Scheduler::Duration::zero());
    void maybeShow();
    void dismiss();
    void removeEntry();
    void placeBubble();

    QWidget* target_;
    Options options_;
    Services services_;
    HintBubbleSide side_;
    QPointer<QWidget> overlay_;
    QPointer<HintBubble> bubble_;
    Subscription revision_;
    Subscription gate_;
    Subscription lock_;
    Subscription sync_;
    Subscription pendingTry_;
    bool lastSyncActive_ = false;
    bool lastLocked_ = false;
    bool closedByUser_ = false;
    // Put aside by a press meant for another control; back when its page shows again.
    bool steppedAside_ = false;
};
