#pragma once

// Streams: the small reactive kit that carries live queries, realtime events and view-model state. GUI
// thread only, no locks. Everything is broadcast: a Stream is a copyable handle to one shared node, and any
// number of listeners may attach to it.
//
// Delivery rules
// - Sources (StreamController, Subject, BehaviorSubject, ReplaySubject) never call a listener from add(),
//   addError() or close(). The event joins one delivery queue shared by all sources of the GUI thread, and
//   ONE queued call (QMetaObject::invokeMethod on the application object, Qt::QueuedConnection) delivers
//   everything queued up to then, in the order it was added, also across sources. Events added while that
//   call runs go out in the next posted call, so a listener that keeps adding cannot starve the event loop.
// - listen() never calls back synchronously either. What a new listener gets first (the latest value of a
//   BehaviorSubject or of shareReplay1(), the values of a ReplaySubject, the end of a closed source) comes
//   in a posted call, and always before any later event of that stream.
// - An event goes to the listeners attached when it is DELIVERED, not when it was added: a listener that
//   joins after add() but before the posted delivery gets the event; one that joins while an event is being
//   delivered (from inside a callback) gets the next one.
// - Operators (map, where, distinct, combineLatest, switchMap, shareReplay1) forward synchronously inside
//   the delivery of the event that caused them; there is no extra hop per operator. debounce and
//   throttleTrailing emit from their Scheduler's timer, asyncMapSerial when its step finishes.
// - A cancelled Subscription never receives anything again, not even an event that was queued before the
//   cancel. A listener may cancel itself or others, listen, or add to a source during delivery.
// - Errors are events and do not end a stream: addError() and an exception thrown by an operator's
//   function reach onError. An error nobody handles (no onError) and an exception thrown by a listener go
//   to reportUncaughtError (developer log, crash reporting); delivery goes on.
// - close() ends a source after the events queued before it: each listener gets onDone once and is
//   detached (the controller's onCancel hook runs as the last one leaves); a later listener gets onDone at
//   once (posted). add() after close() throws StateError. A derived stream ends when its upstream ends
//   (combineLatest: when all inputs ended) and listens upstream afresh for its next listener.
// - Derived streams are lazy: a derived stream listens upstream when its first listener arrives and cancels
//   upstream when its last listener leaves. Listeners of one handle share that one upstream subscription,
//   so end a chain with shareReplay1() when late listeners need the latest value.
// - Lifetime: a Subscription keeps its whole chain alive. Nodes refer downstream only weakly, so a stream
//   nobody listens to is freed with its last handle.

#include <chrono>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include <QtGlobal>

#include "platform/errors/error_hook.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

template<class T>
class Stream;

namespace reactive_detail {

// Something with events waiting in the delivery queue: a source, or a new listener's backlog.
class Deliverable : public std::enable_shared_from_this<Deliverable> {
public:
    virtual ~Deliverable() = default;
    // Delivers the next `count` events this one queued (called from the posted delivery, in queue order).
    virtual void deliverQueued(std::size_t count) = 0;
};

// Queues one event of `target` for the posted delivery. Consecutive events of one target share a queue
// entry; a target that is gone by then is skipped. Needs the application object.
void queueDelivery(Deliverable& target);

struct Done {};
// Indices: 0 data, 1 error, 2 done (by index, so that no T is ever confused with the other two).
template<class T>
using Event = std::variant<T, std::exception_ptr, Done>;

template<class T>
Event<T> dataEvent(T value)
{
    return Event<T>(std::in_place_index<0>, std::move(value));
}
template<class T>
Event<T> errorEvent(std::exception_ptr error)
{
    return Event<T>(std::in_place_index<1>, std::move(error));
}
template<class T>
Event<T> doneEvent()
{
    return Event<T>(std::in_place_index<2>);
}

// The shared part behind every Stream handle: the listener list and synchronous delivery to it.
template<class T>
class Node : public Deliverable {
public:
    using DataFn = std::function<void(const T&)>;
    using ErrorFn = std::function<void(std::exception_ptr)>;
    using DoneFn = std::function<void()>;

    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    Subscription listen(DataFn onData, ErrorFn onError, DoneFn onDone)
    {
        auto listener = std::make_shared<Listener>(std::move(onData), std::move(onError), std::move(onDone));
        initialEvents(listener->backlog);
        const bool ended = isEnded();
        if (ended) {
            listener->backlog.push_back(doneEvent<T>());
        } else {
            listener->attached = true;
            listeners_.push_back(listener);
        }
        if (!listener->backlog.empty())
            queueDelivery(*listener);

        Subscription subscription([node = self(), listener] { node->cancel(*listener); });
        // A hook that throws leaves through here; the Subscription then detaches the listener again.
        if (!ended && ++activeCount_ == 1)
            firstListenerAttached();
        return subscription;
    }

    bool hasListener() const { return activeCount_ > 0; }

    // Synchronous delivery to the listeners attached now.
    void emitData(const T& value)
    {
        dispatch([&value](Listener& listener) { deliverData(listener, value); });
    }
    void emitError(const std::exception_ptr& error)
    {
        dispatch([&error](Listener& listener) { deliverError(listener, error); });
    }
    // Ends every attached listener: onDone once, then it is detached.
    void emitDone()
    {
        dispatch([this](Listener& listener) {
            listener.active = false;
            dirty_ = true;
            deliverDone(listener);
            detached();
        });
    }

    // Only sources queue events of their own.
    void deliverQueued(std::size_t /*count*/) override {}

protected:
    std::shared_ptr<Node> self() { return std::static_pointer_cast<Node>(this->shared_from_this()); }

    // Runs when the first listener attaches (while there was none) and when the last one leaves.
    virtual void firstListenerAttached() {}
    virtual void lastListenerDetached() {}
    // What a new listener receives first (posted): a replay of remembered values.
    virtual void initialEvents(std::vector<Event<T>>& /*out*/) const {}
    // An ended source: new listeners get their initial events and onDone, and are never attached.
    virtual bool isEnded() const { return false; }

private:
    struct Listener final : Deliverable {
        Listener(DataFn data, ErrorFn error, DoneFn done)
            : onData(std::move(data)), onError(std::move(error)), onDone(std::move(done))
        {
        }
        void deliverQueued(std::size_t /*count*/) override { drainBacklog(*this); }

        DataFn onData;
        ErrorFn onError;
        DoneFn onDone;
        bool active = true;   // the shared "alive" flag: cleared by cancel and by the end of the stream
        bool attached = false; // counted in activeCount_
        // Events for this listener alone (replay, end of a closed source), delivered before anything else.
        std::vector<Event<T>> backlog;
        std::size_t backlogPosition = 0;
    };

    template<class Deliver>
    void dispatch(Deliver&& deliver)
    {
        const auto keepAlive = self();
        ++depth_;
        // Listeners that attach during this delivery sit beyond `count`; records are only erased at depth 0,
        // so indices stay valid whatever the callbacks do.
        const std::size_t count = listeners_.size();
        for (std::size_t i = 0; i < count; ++i) {
            Listener& listener = *listeners_[i];
            if (!listener.active)
                continue;
            drainBacklog(listener);
            if (listener.active)
                deliver(listener);
        }
        if (--depth_ == 0 && dirty_)
            compact();
    }

    void cancel(Listener& listener)
    {
        if (!listener.active)
            return;
        listener.active = false;
        if (!listener.attached)
            return;
        dirty_ = true;
        if (depth_ == 0)
            compact();
        detached();
    }

    void detached()
    {
        if (--activeCount_ == 0)
            lastListenerDetached();
    }

    void compact()
    {
        std::erase_if(listeners_, [](const auto& listener) { return !listener->active; });
        dirty_ = false;
    }

    static void drainBacklog(Listener& listener)
    {
        while (listener.active && listener.backlogPosition < listener.backlog.size()) {
            Event<T> event = std::move(listener.backlog[listener.backlogPosition++]);
            switch (event.index()) {
            case 0:
                deliverData(listener, std::get<0>(event));
                break;
            case 1:
                deliverError(listener, std::get<1>(event));
                break;
            default:
                // Only a listener that was never attached has an end in its backlog.
                listener.active = false;
                deliverDone(listener);
                break;
            }
        }
        if (listener.backlogPosition >= listener.backlog.size() && !listener.backlog.empty()) {
            listener.backlog.clear();
            listener.backlogPosition = 0;
        }
    }

    static void deliverData(Listener& listener, const T& value)
    {
        if (!listener.onData)
            return;
        try {
            listener.onData(value);
        } catch (...) {
            reportUncaughtError(std::current_exception());
        }
    }
    static void deliverError(Listener& listener, const std::exception_ptr& error)
    {
        if (!listener.onError) {
            reportUncaughtError(error);
            return;
        }
        try {
            listener.onError(error);
        } catch (...) {
            reportUncaughtError(std::current_exception());
        }
    }
    static void deliverDone(Listener& listener)
    {
        if (!listener.onDone)
            return;
        try {
            listener.onDone();
        } catch (...) {
            reportUncaughtError(std::current_exception());
        }
    }

    std::vector<std::shared_ptr<Listener>> listeners_;
    int activeCount_ = 0;
    int depth_ = 0;
    bool dirty_ = false;
};

template<class T>
class DerivedNode;

// How an operator's connection pushes into its derived node. Holds the node weakly (nodes never own their
// downstream) and ignores pushes from a connection that has since been cancelled.
template<class T>
class Emitter {
public:
    Emitter(std::weak_ptr<DerivedNode<T>> node, quint64 connection) : node_(std::move(node)), connection_(connection) {}

    void data(const T& value) const
    {
        if (auto node = live())
            node->forwardData(value);
    }
    void error(std::exception_ptr error) const
    {
        if (auto node = live())
            node->emitError(error);
    }
    void done() const
    {
        if (auto node = live())
            node->upstreamDone();
    }

private:
    std::shared_ptr<DerivedNode<T>> live() const
    {
        auto node = node_.lock();
        return node && node->connection_ == connection_ ? node : nullptr;
    }

    std::weak_ptr<DerivedNode<T>> node_;
    quint64 connection_;
};

// The node of an operator's output: connects upstream for its first listener, disconnects after its last.
template<class T>
class DerivedNode : public Node<T> {
public:
    // Listens upstream and returns the connection (which also ends the operator's timers, inner streams...).
    using Connect = std::function<Subscription(const Emitter<T>&)>;

    explicit DerivedNode(Connect connect) : connect_(std::move(connect)) {}

protected:
    void firstListenerAttached() override
    {
        if (!connected_)
            connect();
    }
    void lastListenerDetached() override
    {
        if (connected_)
            disconnect();
    }
    virtual void forwardData(const T& value) { this->emitData(value); }
    virtual void disconnected() {}

private:
    friend class Emitter<T>;

    void connect()
    {
        connected_ = true;
        const auto node = std::static_pointer_cast<DerivedNode<T>>(this->shared_from_this());
        try {
            upstream_ = connect_(Emitter<T>(node, ++connection_));
        } catch (...) {
            connected_ = false;
            throw;
        }
    }
    void disconnect()
    {
        connected_ = false;
        ++connection_;
        Subscription upstream = std::move(upstream_);
        upstream.cancel();
        disconnected();
    }
    void upstreamDone()
    {
        disconnect();
        this->emitDone();
        // Listeners that attached while the end went out get a fresh connection.
        if (this->hasListener() && !connected_)
            connect();
    }

    Connect connect_;
    Subscription upstream_;
    quint64 connection_ = 0;
    bool connected_ = false;
};

template<class T>
Stream<T> derive(typename DerivedNode<T>::Connect connect)
{
    return Stream<T>(std::make_shared<DerivedNode<T>>(std::move(connect)));
}

template<class S>
struct StreamValue;
template<class U>
struct StreamValue<Stream<U>> {
    using type = U;
};

template<class S>
struct TaskValue;
template<class U>
struct TaskValue<QCoro::Task<U>> {
    using type = U;
};

} // namespace reactive_detail

// A handle to a shared broadcast stream. Copies are the same stream (operator== tells identity).
template<class T>
class Stream {
public:
    using value_type = T;

    explicit Stream(std::shared_ptr<reactive_detail::Node<T>> node) : node_(std::move(node)) {}

    [[nodiscard]] Subscription listen(std::function<void(const T&)> onData,
                                      std::function<void(std::exception_ptr)> onError = {},
                                      std::function<void()> onDone = {}) const
    {
        return node_->listen(std::move(onData), std::move(onError), std::move(onDone));
    }

    // The same stream: both handles share one node (e.g. the stored result of one shareReplay1() call).
    bool operator==(const Stream& other) const { return node_ == other.node_; }

    // f(value) for each value; a throwing f turns into an error event.
    template<class F>
    auto map(F f) const -> Stream<std::decay_t<std::invoke_result_t<F&, const T&>>>;
    // Only the values that pass `test`.
    Stream where(std::function<bool(const T&)> test) const;
    // Drops a value equal to the one passed on before it (per upstream connection).
    Stream distinct() const
        requires std::equality_comparable<T>;
    Stream distinct(std::function<bool(const T&, const T&)> equals) const;
    // Listens to f(value) and forwards its events; a new value cancels the previous inner stream. Ends when
    // the upstream and the current inner stream have ended.
    template<class F>
    auto switchMap(F f) const -> Stream<typename reactive_detail::StreamValue<std::invoke_result_t<F&, const T&>>::type>;
    // Runs step(value) -> QCoro::Task<U> one at a time, in arrival order. A step that throws yields an error
    // event instead of its value and the next step runs. Ends after the last step once the upstream ended.
    // When the last listener leaves, waiting values are dropped and the running step's result is ignored.
    template<class F>
    auto asyncMapSerial(F step) const -> Stream<typename reactive_detail::TaskValue<std::invoke_result_t<F&, const T&>>::type>;
    // Trailing throttle: a value that arrives while no window is open opens one of window() length (read anew
    // for every window); when it closes, the latest value received in it is passed on. Nothing is passed when
    // a window opens. At the upstream's end a pending value is passed on at once. Errors pass straight through.
    Stream throttleTrailing(std::function<std::chrono::milliseconds()> window,
                            Scheduler& scheduler = Scheduler::system()) const;
    // Passes a value on once `quiet` has passed without a newer one; at the upstream's end a pending value is
    // passed on at once. Errors pass straight through.
    Stream debounce(Scheduler::Duration quiet, Scheduler& scheduler = Scheduler::system()) const;
    // One shared upstream subscription while anyone listens, remembering the latest value: a listener that
    // joins later first gets only that value (posted), then the new ones. After the last listener left, the
    // upstream is cancelled and the remembered value forgotten. Store the result and hand it out: every call
    // makes a new shared stream.
    Stream shareReplay1() const;

private:
    std::shared_ptr<reactive_detail::Node<T>> node_;
};

// Emits the list of the latest values of all inputs (in input order) whenever one emits, once every input
// has emitted at least once. Ends when all inputs have ended; with no inputs it ends at once without a value.
template<class T>
Stream<std::vector<T>> combineLatest(std::vector<Stream<T>> inputs);

#include "platform/reactive/operators.h"
