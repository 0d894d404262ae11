#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <QColor>
#include <QFrame>
#include <QString>

#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

class QGraphicsOpacityEffect;
class QLabel;

enum class ToastKind { info, warning, error, blocked };

struct ToastAction {
    QString label;
    std::function<void()> onPressed;
};

// What one toast shows and how long.
struct ToastContent {
    ToastKind kind = ToastKind::info;
    QString message;
    QColor background;
    QColor foreground;
    std::chrono::milliseconds autoCloseAfter{0};
    // None, one (in a row after the text) or two (under the text).
    std::vector<ToastAction> actions;
};

// One toast: an icon of its kind, the message cut to four lines with an ellipsis, its buttons and a close
// button, on a rounded card of the background colour. It fades in, closes itself after its time, then
// fades out; all of it on the scheduler, so tests run it on virtual time.
class ToastWidget : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 4;
    static constexpr std::chrono::milliseconds kAnimationDuration{600};
    static constexpr std::chrono::milliseconds kAnimationStep{20};

    ToastWidget(ToastContent content, Scheduler& scheduler, QWidget* parent = nullptr);

    const ToastContent& content() const { return content_; }
    // The message as drawn (lines joined with "\n").
    QString shownText() const;
    bool isDismissed() const { return dismissed_; }
    qreal opacity() const;

    // Closes the toast: it stops taking input at once, fades out, then hides and deletes itself later.
    // Only the first call counts.
    void dismiss();

signals:
    // Closing has begun.
    void dismissed(ToastWidget* toast);
    // Faded out and hidden; deleted later.
    void removed(ToastWidget* toast);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void press(const ToastAction& action);
    void animate(qreal from, qreal to, std::function<void()> done);

    ToastContent content_;
    Scheduler* scheduler_;
    QLabel* message_ = nullptr;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    Subscription autoClose_;
    Subscription animation_;
    bool dismissed_ = false;
};

// `text` laid out at `width` in `font`, at most `maxLines` lines; the last shown line ends in "…" when text
// was left out.
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines);
