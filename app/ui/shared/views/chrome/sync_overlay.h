#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

class BaseText;
class LinearProgressBar;
class SyncProgressService;

// The layer over the whole application while data is synchronised: the application below, and, while the
// progress is active, a dimmed primary layer that takes every click, with a card of the title, the step's
// message, a progress bar (running without a value while the total is unknown) and the counter. It follows
// the progress service's notifications; without a service it never shows.
class SyncOverlay final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kDefaultMessage = QStringLiteral("Daten werden synchronisiert...");

    SyncOverlay(QWidget* child, std::shared_ptr<SyncProgressService> progress,
                Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);
    ~SyncOverlay() override;

    QWidget* child() const { return child_; }
    bool isActive() const;
    // The layer over the child (shown only while active).
    QWidget* layer() const { return layer_; }
    LinearProgressBar* progressBar() const { return bar_; }
    QString shownMessage() const;
    QString shownCounter() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();

    QWidget* child_;
    std::shared_ptr<SyncProgressService> progress_;
    QWidget* layer_;
    BaseText* title_;
    BaseText* message_;
    LinearProgressBar* bar_;
    BaseText* counter_;
    QPointer<QWidget> focusBefore_; // given back when the layer goes
    Subscription listening_;
};

// The full-window layer shown while the user is being signed out: "Sie werden ausgeloggt" over a spinner
// on the secondary colour; it takes every click.
class LogoutOverlayView final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kText = QStringLiteral("Sie werden ausgeloggt");

    explicit LogoutOverlayView(Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};
