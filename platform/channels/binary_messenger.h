#pragma once

// The in-process messenger between the runner and the application: named channels carrying encoded bytes.
//
// Decided:
// - Everything happens on the thread the messenger lives on (the GUI thread), and nothing is delivered
//   from inside a call: send() posts the message, the handler's answer is posted back. Callers see
//   asynchronous answers as across a process boundary, and a handler is never entered re-entrantly.
// - Every message gets exactly one answer. A channel without a handler answers empty at once; a
//   BinaryReply answers once (later answers are ignored and logged); a BinaryReply whose last copy goes
//   away unanswered answers empty then (and logs it), so no sender waits forever on a forgotten reply.
// - An empty answer means "nothing here" (no handler, or "not implemented" for method channels).

#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/reactive/subscription.h"

class BinaryMessenger;

// The answer to one message. Copies share it; the first send() answers, every later one is ignored.
class BinaryReply {
public:
    BinaryReply() = default;

    void send(const QByteArray& reply) const;
    bool isAnswered() const;

private:
    friend class BinaryMessenger;
    struct State;
    explicit BinaryReply(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

using BinaryMessageHandler = std::function<void(const QByteArray& message, BinaryReply reply)>;
using BinaryReplyHandler = std::function<void(const QByteArray& reply)>;

class BinaryMessenger : public QObject {
    Q_OBJECT
public:
    explicit BinaryMessenger(QObject* parent = nullptr);
    ~BinaryMessenger() override;

    // Posts `message` to the handler of `channel`; `onReply` gets the answer later, on the event loop
    // (never when the messenger is destroyed before).
    void send(const QString& channel, const QByteArray& message, BinaryReplyHandler onReply = {});

    // Sets (replaces) the handler of `channel`. It stays until the returned Subscription is cancelled or
    // destroyed, unless another handler replaced it before.
    [[nodiscard]] Subscription setMessageHandler(const QString& channel, BinaryMessageHandler handler);

    bool hasHandler(const QString& channel) const;
    // The channels with a handler, in the order their handlers were first set.
    QStringList handledChannels() const;

private:
    struct Entry {
        QString channel;
        quint64 id;
        BinaryMessageHandler handler;
    };

    void deliver(const QString& channel, const QByteArray& message, const BinaryReply& reply);
    void removeHandler(const QString& channel, quint64 id);
    const Entry* entryFor(const QString& channel) const;

    std::vector<Entry> handlers_;
    quint64 nextId_ = 1;
};
