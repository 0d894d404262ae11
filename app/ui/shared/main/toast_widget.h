#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include <QColor>
#include <QFrame>
#include <QString>

#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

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
// button, on a rounded card of the background colour. It closes itself after its time on the scheduler.
class ToastWidget : public QFrame {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 4;

    ToastWidget(ToastContent content, Scheduler& scheduler, QWidget* parent = nullptr);

    const ToastContent& content() const { return content_; }
    // The message as drawn (lines joined with "\n").
    QString shownText() const;
    bool isDismissed() const { return dismissed_; }

    // Hides the toast and deletes it later; only the first call counts.
    void dismiss();

signals:
    void dismissed(ToastWidget* toast);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void press(const ToastAction& action);

    ToastContent content_;
    QLabel* message_ = nullptr;
    Subscription autoClose_;
    bool dismissed_ = false;
};

// `text` laid out at `width` in `font`, at most `maxLines` lines; the last shown line ends in "…" when text
// was left out.
QString elideToLines(const QString& text, const QFont& font, int width, int maxLines);
