#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include <QString>

#include "platform/errors/errors.h"
#include "platform/reactive/stream.h"

namespace reactive_detail {

// The node of a source: add/addError/close keep their events here and put them in the delivery queue.
template<class T>
class SourceNode : public Node<T> {
public:
    void add(T value)
    {
        ensureOpen();
        enqueue(dataEvent<T>(std::move(value)));
    }
    void addError(std::exception_ptr error)
    {
        ensureOpen();
        enqueue(errorEvent<T>(std::move(error)));
    }
    void close()
    {
        if (closed_)
            return;
        closed_ = true;
        enqueue(doneEvent<T>());
    }
    bool isClosed() const { return closed_; }

    void setHooks(std::function<void()> onListen, std::function<void()> onCancel)
    {
        onListen_ = std::move(onListen);
        onCancel_ = std::move(onCancel);
    }

protected:
    // An event going out now, before any listener gets it.
    virtual void delivering(const Event<T>& /*event*/) {}
    // Hands a data event's value to the listeners; a node that keeps what it delivers takes the value here
    // instead of copying it.
    virtual void deliverData(T&& value) { this->emitData(value); }
    // The newest value added and not yet delivered; none when no data event is waiting.
    const T* newestQueuedData() const
    {
        for (auto event = queue_.rbegin(); event != queue_.rend(); ++event) {
            if (event->index() == 0)
                return &std::get<0>(*event);
        }
        return nullptr;
    }

    void firstListenerAttached() override
    {
        // Copied: the hook may replace the hooks (or destroy the controller) while it runs.
        if (auto hook = onListen_)
            hook();
    }
    void lastListenerDetached() override
    {
        if (auto hook = onCancel_)
            hook();
    }
    bool isEnded() const override { return ended_; }

private:
    void ensureOpen() const
    {
        if (closed_)
            throw StateError(QStringLiteral("Cannot add to a stream after it was closed."));
    }

    void enqueue(Event<T> event)
    {
        queue_.push_back(std::move(event));
        queueDelivery(*this);
    }

    void deliverQueued(std::size_t count) override
    {
        const auto keepAlive = this->self();
        for (; count > 0 && !queue_.empty(); --count) {
            Event<T> event = std::move(queue_.front());
            queue_.pop_front();
            delivering(event);
            switch (event.index()) {
            case 0:
                deliverData(std::move(std::get<0>(event)));
                break;
            case 1:
                this->emitError(std::get<1>(event));
                break;
            default:
                ended_ = true;
                this->emitDone();
                break;
            }
        }
    }

    std::deque<Event<T>> queue_;
    std::function<void()> onListen_;
    std::function<void()> onCancel_;
    bool closed_ = false; // close() was called: no more events are accepted
    bool ended_ = false;  // the end has gone out
};

} // namespace reactive_detail

// The owner's side of a broadcast stream. onListen runs when the first listener arrives (while there was
// none), onCancel when the last one leaves (also when close() ends the listeners). Destroying the controller
// drops both hooks (they usually point at the owner); the streams handed out stay valid but stay silent.
template<class T>
class StreamController {
public:
    explicit StreamController(std::function<void()> onListen = {}, std::function<void()> onCancel = {})
        : node_(std::make_shared<reactive_detail::SourceNode<T>>())
    {
        node_->setHooks(std::move(onListen), std::move(onCancel));
    }
    ~StreamController() { dropHooks(); }
    StreamController(const StreamController&) = delete;
    StreamController& operator=(const StreamController&) = delete;
    StreamController(StreamController&&) noexcept = default;
    StreamController& operator=(StreamController&& other) noexcept
    {
        if (this != &other) {
            dropHooks();
            node_ = std::move(other.node_);
        }
        return *this;
    }

    // Queue an event for delivery (see stream.h); both throw StateError after close().
    void add(T value) { node_->add(std::move(value)); }
    void addError(std::exception_ptr error) { node_->addError(std::move(error)); }
    // Ends the stream after the events queued so far; closing again does nothing.
    void close() { node_->close(); }
    bool isClosed() const { return node_->isClosed(); }

    Stream<T> stream() const { return Stream<T>(node_); }
    bool hasListener() const { return node_->hasListener(); }

private:
    void dropHooks()
    {
        if (node_)
            node_->setHooks({}, {});
    }

    std::shared_ptr<reactive_detail::SourceNode<T>> node_;
};
