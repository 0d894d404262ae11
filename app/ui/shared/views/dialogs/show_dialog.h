#pragma once

// Dialogs are drawn inside the window: showDialog lays a dimming barrier over the top-level window of a
// widget, puts the card the builder makes on it and completes once: with the result the card closes it
// with, or with none when the barrier is clicked, Escape is pressed or the window goes away. A builder that
// throws shows the build-error surface as the card.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include "app/ui/shared/views/errors/guarded_build.h"

// Closes the dialog a card is shown in, with a result or none. Only the first call counts.
template<class T>
using DialogClose = std::function<void(std::optional<T>)>;

// The barrier and the place of the card, filling the window. Made by showDialog.
class DialogHost final : public QWidget {
    Q_OBJECT
public:
    // Cards are centred and kept this far from the window's edges.
    static constexpr QMargins kInsets{40, 24, 40, 24};

    explicit DialogHost(QWidget* window);
    ~DialogHost() override;

    // The open dialog hosts of `window`, bottom first.
    static QList<DialogHost*> openHosts(const QWidget* window);

    void setCard(QWidget* card);
    QWidget* card() const { return card_; }
    // Called once when the barrier is clicked, Escape is pressed, or the host goes (with its window).
    void setOnDismiss(std::function<void()> onDismiss) { onDismiss_ = std::move(onDismiss); }
    // Hides the host and deletes it later, without calling the dismiss hook.
    void closeQuietly();
    bool isClosing() const { return closing_; }
    // Where the card is placed within the host.
    QRect cardRect() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void dismiss();
    void place();

    QPointer<QWidget> card_;
    std::function<void()> onDismiss_;
    bool closing_ = false;
    bool pressedOnBarrier_ = false;
};

namespace dialog_detail {

// Resumes on the event loop, never from inside the click or destructor that closed the dialog.
void resumeLater(std::coroutine_handle<> handle);
// The host over the window of `context`; null without a context.
DialogHost* openHost(QWidget* context);

template<class T>
struct Completion {
    std::optional<std::optional<T>> outcome;
    std::coroutine_handle<> waiter;
    QPointer<DialogHost> host;

    void finish(std::optional<T> result)
    {
        if (outcome)
            return;
        outcome = std::move(result);
        if (host && !host->isClosing())
            host->closeQuietly();
        if (auto handle = std::exchange(waiter, {}))
            resumeLater(handle);
    }
};

// Trivially destructible on purpose (see platform/async/async.h).
template<class T>
struct Awaiter {
    Completion<T>* completion;
    bool await_ready() const noexcept { return completion->outcome.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) { completion->waiter = handle; }
    void await_resume() const noexcept {}
};

} // namespace dialog_detail

template<class T>
QCoro::Task<std::optional<T>> showDialog(QWidget* context, std::function<QWidget*(DialogClose<T>)> build)
{
    auto completion = std::make_shared<dialog_detail::Completion<T>>();
    DialogHost* host = dialog_detail::openHost(context);
    if (!host)
        co_return std::nullopt;
    completion->host = host;
    const std::weak_ptr<dialog_detail::Completion<T>> weak = completion;
    host->setOnDismiss([weak] {
        if (const auto alive = weak.lock())
            alive->finish(std::nullopt);
    });
    const DialogClose<T> close = [weak](std::optional<T> result) {
        if (const auto alive = weak.lock())
            alive->finish(std::move(result));
    };
    host->setCard(buildOrErrorSurface([&build, &close](QWidget*) { return build(close); }, nullptr,
                                      QStringLiteral("dialog")));
    co_await dialog_detail::Awaiter<T>{completion.get()};
    co_return std::optional<T>(*completion->outcome);
}
