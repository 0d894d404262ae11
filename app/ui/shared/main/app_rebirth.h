#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

// The process-wide rebirth counter (0 at start). Every change makes each AppRebirth throw its child away
// and build a new one, so all state below it (view models, subscriptions, the router) starts afresh.
int appRebirthCount();
// Increments the counter at once and once more right after (the rebuilt tree is replaced once again, so
// state created while the first rebuild ran is gone too).
void requestAppRebirth();

class AppRebirth final : public QWidget {
    Q_OBJECT
public:
    using ChildFactory = std::function<QWidget*(QWidget* parent)>;

    explicit AppRebirth(ChildFactory makeChild, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    // "app-rebirth-" followed by the counter value the child was built at.
    QString childKey() const { return childKey_; }

private:
    void rebuild();

    ChildFactory makeChild_;
    QPointer<QWidget> child_;
    QString childKey_;
};
