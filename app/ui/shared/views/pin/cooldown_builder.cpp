/*
 * Keeps a child widget in step with the time left until a given moment, read from a clock and
 * refreshed by a one-second timer. start() must come before rebuild(), because it sets the
 * remaining time that the builder receives.
 */
#include "app/ui/shared/views/pin/cooldown_builder.h"

#include <QVBoxLayout>

CooldownBuilder::CooldownBuilder(std::optional<DateTime> until, Builder builder, const Clock& clock, Scheduler& scheduler,
                                 QWidget* parent)
    : QWidget(parent), until_(std::move(until)), builder_(std::move(builder)), clock_(&clock), scheduler_(&scheduler)
{
    setObjectName(QStringLiteral("CooldownBuilder"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    start();
    rebuild();
}

std::chrono::microseconds CooldownBuilder::timeLeft() const
{
    if (!until_)
        return std::chrono::microseconds(0);
    const auto left = until_->difference(DateTime::now(*clock_));
    return left > std::chrono::microseconds(0) ? left : std::chrono::microseconds(0);
}

void CooldownBuilder::start()
{
    timer_.cancel();
    ticking_ = false;
    remaining_ = timeLeft();
    if (remaining_ > std::chrono::microseconds(0)) {
        ticking_ = true;
        timer_ = scheduler_->periodic(std::chrono::seconds(1), [this] { tick(); });
    }
}

void CooldownBuilder::setUntil(std::optional<DateTime> until)
{
    if (until == until_)
        return;
    until_ = std::move(until);
    start();
    rebuild();
}

void CooldownBuilder::tick()
{
    // Measured afresh from the clock instead of counted down, so late ticks do not add up to an
    // error.
    const std::chrono::microseconds left = timeLeft();
    if (left <= std::chrono::microseconds(0)) {
        ticking_ = false;
        timer_.cancel();
    }
    remaining_ = left;
    rebuild();
}

void CooldownBuilder::rebuild()
{
    if (child_) {
        // Deletion waits for the event loop, so the old child is hidden at once and does not show
        // beside the new one.
        child_->hide();
        child_->deleteLater();
        child_ = nullptr;
    }
    if (builder_)
        child_ = builder_(remaining_);
    if (child_)
        layout()->addWidget(child_);
}
