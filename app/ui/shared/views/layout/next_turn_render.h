#pragma once

#include <functional>
#include <utility>

#include <QObject>
#include <QTimer>

// A screen's render on the next event-loop turn: many changes in one turn build the page once, and a
// render inside a change never replaces a widget whose callback is still running. A direct render in
// between makes the pending one unnecessary (`ran`).
class NextTurnRender {
public:
    NextTurnRender(QObject* context, std::function<void()> render) : context_(context), render_(std::move(render)) {}

    void request()
    {
        if (pending_)
            return;
        pending_ = true;
        QTimer::singleShot(0, context_, [this] {
            if (pending_)
                run();
        });
    }

    // Runs the render now; a request already queued does nothing then.
    void run()
    {
        pending_ = false;
        render_();
    }

    // Tells that the render just ran directly.
    void ran() { pending_ = false; }

private:
    QObject* context_;
    std::function<void()> render_;
    bool pending_ = false;
};
