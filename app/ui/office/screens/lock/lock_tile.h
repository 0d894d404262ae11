#pragma once

// One person on the lock screen: the picture in a ring of the person's colour, the name, and below it the
// waiting time of a running cooldown ("Warte 20s"), else the failed attempts, else the role. Tapping it
// asks for the PIN, except while the person has to wait.

#include <functional>
#include <optional>

#include <QColor>
#include <QString>
#include <QWidget>

#include "app/ui/office/screens/lock/lock_attempt_info.h"
#include "app/ui/office/screens/shared/lock_colors.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

class CooldownBuilder;
class Section;


struct LockTileOptions {
    QString title;
    QString subtitle;
    std::optional<QString> imageUrl;
    std::function<void()> onTap;
    // The person in charge of the device gets a border in the secondary colour.
    bool inCharge = false;
    QColor tileColor;
    // The primary colour when none.
    std::optional<QColor> avatarFillColor;
    LockAttemptInfo attempts;
};

class LockTile final : public QWidget {
    Q_OBJECT
public:
    using Options = LockTileOptions;

    explicit LockTile(Options options, const Clock& clock = Clock::system(), Scheduler& scheduler = Scheduler::system(),
                      QWidget* parent = nullptr);

    const Options& options() const { return options_; }
    // The line under the name as shown now.
    QString statusText() const;
    bool isInCooldown() const { return options_.attempts.isInCooldown(*clock_); }
    Section* card() const { return card_; }

private:
    void render();
    QWidget* buildStatus(std::chrono::microseconds remaining);

    Options options_;
    const Clock* clock_;
    Scheduler* scheduler_;
    Section* card_ = nullptr;
    CooldownBuilder* status_ = nullptr;
    QString statusText_;
    bool renderedInCooldown_ = false;
};
