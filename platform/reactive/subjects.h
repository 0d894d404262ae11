#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include <QString>

#include "platform/errors/errors.h"
#include "platform/reactive/stream.h"
#include "platform/reactive/stream_controller.h"

namespace reactive_detail {

template<class T>
class BehaviorNode final : public SourceNode<T> {
public:
    BehaviorNode() = default;
    explicit BehaviorNode(T seed) : delivered_(std::make_shared<const T>(std::move(seed))) {}

    // The latest value added, delivered or still queued; none before the first add (without a seed).
    const T* latest() const
    {
        if (const T* queued = this->newestQueuedData())
            return queued;
        return delivered_.get();
    }

protected:
    // The delivered value is kept once, moved from its event (a large list is never copied to be remembered),
    // and held here while it goes out, so a nested event loop that delivers a newer value meanwhile cannot
    // free it under a listener.
    void deliverData(T&& value) override
    {
        const std::shared_ptr<const T> kept = std::make_shared<const T>(std::move(value));
        delivered_ = kept;
        this->emitData(*kept);
    }
    void initialEvents(std::vector<Event<T>>& out) const override
    {
        if (delivered_)
            out.push_back(dataEvent<T>(*delivered_));
    }

private:
    std::shared_ptr<const T> delivered_; // what a new listener gets first: the latest that has gone out
};

template<class T>
class ReplayNode final : public SourceNode<T> {
public:
    explicit ReplayNode(std::optional<std::size_t> maxSize) : maxSize_(maxSize) {}

protected:
    void delivering(const Event<T>& event) override
    {
        if (event.index() != 0)
            return;
        delivered_.push_back(std::get<0>(event));
        if (maxSize_ && delivered_.size() > *maxSize_)
            delivered_.pop_front();
    }
    void initialEvents(std::vector<Event<T>>& out) const override
    {
        for (const T& value : delivered_)
            out.push_back(dataEvent<T>(value));
    }

private:
    std::optional<std::size_t> maxSize_;
    std::deque<T> delivered_;
};

} // namespace reactive_detail

// A broadcast source that is itself the stream: listen to it, chain operators on it, or copy it into a
// Stream<T> handle to hand out. The subject object is the owner (move-only); the handles share its node.
template<class T>
class Subject : public Stream<T> {
public:
    Subject() : Subject(std::make_shared<reactive_detail::SourceNode<T>>()) {}
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;
    Subject(Subject&&) noexcept = default;
    Subject& operator=(Subject&&) noexcept = default;

    // Queue an event for delivery (see stream.h); both throw StateError after close().
    void add(T value) { source_->add(std::move(value)); }
    void addError(std::exception_ptr error) { source_->addError(std::move(error)); }
    // Ends the stream after the events queued so far; closing again does nothing.
    void close() { source_->close(); }
    bool isClosed() const { return source_->isClosed(); }
    bool hasListener() const { return source_->hasListener(); }

protected:
    explicit Subject(std::shared_ptr<reactive_detail::SourceNode<T>> source) : Stream<T>(source), source_(source) {}

    std::shared_ptr<reactive_detail::SourceNode<T>> source_;
};

// Holds the latest value. A new listener first gets (posted) the latest value that has been delivered so
// far, or the seed, then every later one; value() is the latest added, delivered or not. After close() a new
// listener gets that value and then onDone.
template<class T>
class BehaviorSubject : public Subject<T> {
public:
    BehaviorSubject() : BehaviorSubject(std::make_shared<reactive_detail::BehaviorNode<T>>()) {}
    explicit BehaviorSubject(T seed) : BehaviorSubject(std::make_shared<reactive_detail::BehaviorNode<T>>(std::move(seed))) {}

    bool hasValue() const { return node_->latest() != nullptr; }
    // Throws StateError while there is none (no seed, nothing added yet).
    T value() const
    {
        if (!hasValue())
            throw StateError(QStringLiteral("The subject has no value yet."));
        return *node_->latest();
    }

private:
    explicit BehaviorSubject(std::shared_ptr<reactive_detail::BehaviorNode<T>> node) : Subject<T>(node), node_(std::move(node)) {}

    std::shared_ptr<reactive_detail::BehaviorNode<T>> node_;
};

// Replays the delivered values (all, or the last `maxSize`) to each new listener (posted), then every later
// one. Errors are not replayed. After close() a new listener gets the replay and then onDone.
template<class T>
class ReplaySubject : public Subject<T> {
public:
    explicit ReplaySubject(std::optional<std::size_t> maxSize = std::nullopt)
        : Subject<T>(std::make_shared<reactive_detail::ReplayNode<T>>(maxSize))
    {
    }
};
