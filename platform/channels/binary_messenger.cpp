/*
 * Passes byte messages to handlers registered by channel name, with both the delivery and the
 * answer going through the event queue. send() wraps the caller's callback in a shared reply state
 * and posts deliver(), which looks the handler up when it runs, so a handler set after send() but
 * before that turn still gets the message. The state answers on the first BinaryReply::send(), or
 * from its destructor when the last copy goes. Handlers sit in one list that is changed and read
 * without a lock, hence the thread asserts.
 */
#include "platform/channels/binary_messenger.h"

#include <algorithm>
#include <utility>

#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

struct BinaryReply::State {
    QPointer<BinaryMessenger> messenger;
    QString channel;
    BinaryReplyHandler onReply;
    bool answered = false;

    ~State()
    {
        // Nothing to answer to when the messenger is gone (end of the process).
        if (answered || !messenger)
            return;
        devLog(QStringLiteral("⚠️ Channel \"%1\": message left without an answer, answered empty").arg(channel));
        answer({});
    }

    void answer(const QByteArray& reply)
    {
        // Set before the early return, so a reply nobody listens to still counts as answered.
        answered = true;
        if (!messenger || !onReply)
            return;
        // The posted call owns the callback and the bytes and refers to nothing in this State.
        // That matters because the destructor also comes through here, and the State is gone by
        // the time the call runs.
        QMetaObject::invokeMethod(
            messenger.data(),
            [onReply = std::move(onReply), reply] {
                try {
                    onReply(reply);
                } catch (...) {
                    reportUncaughtError(std::current_exception());
                }
            },
            Qt::QueuedConnection);
    }
};

void BinaryReply::send(const QByteArray& reply) const
{
    if (!state_)
        return;
    if (state_->answered) {
        devLog(QStringLiteral("⚠️ Channel \"%1\": second answer to one message ignored").arg(state_->channel));
        return;
    }
    state_->answer(reply);
}

bool BinaryReply::isAnswered() const
{
    // A default-constructed reply has no sender behind it and counts as answered.
    return !state_ || state_->answered;
}

BinaryMessenger::BinaryMessenger(QObject* parent) : QObject(parent) {}

BinaryMessenger::~BinaryMessenger() = default;

void BinaryMessenger::send(const QString& channel, const QByteArray& message, BinaryReplyHandler onReply)
{
    Q_ASSERT(QThread::currentThread() == thread());
    auto state = std::make_shared<BinaryReply::State>();
    state->messenger = this;
    state->channel = channel;
    state->onReply = std::move(onReply);
    // The reply state travels with the posted delivery: if the messenger dies first, both go unanswered.
    QMetaObject::invokeMethod(
        this,
        [this, channel, message, reply = BinaryReply(std::move(state))] { deliver(channel, message, reply); },
        Qt::QueuedConnection);
}

void BinaryMessenger::deliver(const QString& channel, const QByteArray& message, const BinaryReply& reply)
{
    const Entry* entry = entryFor(channel);
    if (!entry) {
        reply.send({});
        return;
    }
    // A copy: the handler may replace or remove itself while it runs.
    const BinaryMessageHandler handler = entry->handler;
    try {
        // If the handler throws before answering, its reply copies are dropped and the State's
        // destructor sends the empty answer.
        handler(message, reply);
    } catch (...) {
        reportUncaughtError(std::current_exception());
    }
}

Subscription BinaryMessenger::setMessageHandler(const QString& channel, BinaryMessageHandler handler)
{
    Q_ASSERT(QThread::currentThread() == thread());
    // An empty handler clears the channel whatever id is registered.
    if (!handler) {
        handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                       [&](const Entry& e) { return e.channel == channel; }),
                        handlers_.end());
        return {};
    }
    // A fresh id per registration keeps an old Subscription harmless: if handler 1 was replaced by
    // handler 2, cancelling the first looks for id 1 and removes nothing.
    const quint64 id = nextId_++;
    auto it = std::find_if(handlers_.begin(), handlers_.end(), [&](const Entry& e) { return e.channel == channel; });
    if (it != handlers_.end()) {
        // Overwriting in place keeps the channel's position in handledChannels().
        it->id = id;
        it->handler = std::move(handler);
    } else {
        handlers_.push_back(Entry{channel, id, std::move(handler)});
    }
    return Subscription([self = QPointer<BinaryMessenger>(this), channel, id] {
        if (self)
            self->removeHandler(channel, id);
    });
}

void BinaryMessenger::removeHandler(const QString& channel, quint64 id)
{
    handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(),
                                   [&](const Entry& e) { return e.channel == channel && e.id == id; }),
                    handlers_.end());
}

const BinaryMessenger::Entry* BinaryMessenger::entryFor(const QString& channel) const
{
    const auto it = std::find_if(handlers_.begin(), handlers_.end(), [&](const Entry& e) { return e.channel == channel; });
    return it == handlers_.end() ? nullptr : &*it;
}

bool BinaryMessenger::hasHandler(const QString& channel) const
{
    return entryFor(channel) != nullptr;
}

QStringList BinaryMessenger::handledChannels() const
{
    QStringList channels;
    for (const auto& entry : handlers_)
        channels << entry.channel;
    return channels;
}
