#pragma once

#include <optional>

#include <QColor>
#include <QWidget>

#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

// A bar `height` high, fully rounded: the track in `trackColor`, the filled part in `barColor`. Without a
// value it is indeterminate: a segment runs across while it is shown (frames on the Scheduler).
class LinearProgressBar final : public QWidget {
    Q_OBJECT
public:
    LinearProgressBar(std::optional<double> value, const QColor& trackColor, const QColor& barColor, int height = 10,
                      Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    std::optional<double> value() const { return value_; }
    void setValue(std::optional<double> value);
    bool isIndeterminate() const { return !value_; }

    QSize sizeHint() const override { return {200, height_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateTicking();

    std::optional<double> value_;
    QColor trackColor_;
    QColor barColor_;
    int height_;
    Scheduler* scheduler_;
    Subscription ticks_;
    int phase_ = 0;
};

// A spinning arc in a square of `size`, stroked `strokeWidth` wide in `color`.
class CircularProgressIndicator final : public QWidget {
    Q_OBJECT
public:
    CircularProgressIndicator(const QColor& color, int size = 24, qreal strokeWidth = 2,
                              Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    QColor color() const { return color_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    int size_;
    qreal strokeWidth_;
    Scheduler* scheduler_;
    Subscription ticks_;
    int phase_ = 0;
};
