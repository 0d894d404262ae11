#pragma once

// Method channels: named calls with the standard method codec over the BinaryMessenger.
//
// Decided (exactly one answer per call):
// - A handler gets a MethodResult and answers through it now or later (success, error, notImplemented).
//   Copies share one answer: the first counts, later ones are ignored and logged.
// - A handler that throws answers with an error, unless it answered before: a PlatformException gives its
//   own code, message and details, a MissingPluginException "not implemented", anything else the code
//   "error" with the exception's text. An exception after the answer goes to the uncaught-error handler.
// - A MethodResult whose last copy goes away unanswered answers the error "no_reply" (and logs it): the
//   caller gets a coded failure instead of waiting for ever, and "not implemented" keeps meaning that the
//   method is not offered. A call that is meant to stay open (a scan while its window is up) keeps a copy.

#include <optional>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include "platform/channels/binary_messenger.h"
#include "platform/channels/encodable_value.h"
#include "platform/channels/standard_method_codec.h"
#include "platform/reactive/subscription.h"

class MethodResult {
public:
    // The error of a result dropped without an answer.
    static inline const QString kNoReplyCode = QStringLiteral("no_reply");

    MethodResult() = default;

    void success(const EncodableValue& result = {}) const;
    void error(const QString& code,
               const std::optional<QString>& message = std::nullopt,
               const EncodableValue& details = {}) const;
    void notImplemented() const;
    bool isAnswered() const;

private:
    friend class MethodChannel;
    struct State;
    explicit MethodResult(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

class MethodChannel {
public:
    using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult result)>;

    MethodChannel(BinaryMessenger& messenger, QString name);
    MethodChannel(const MethodChannel&) = delete;
    MethodChannel& operator=(const MethodChannel&) = delete;

    const QString& name() const { return name_; }

    // Sets the handler for calls arriving on this channel; it stays while this object lives (or until
    // replaced). An empty handler removes it, so calls are answered "not implemented".
    void setMethodCallHandler(MethodCallHandler handler);

    // Calls `method` on the other side. Resolves with the result; throws PlatformException for an error
    // answer, MissingPluginException when nobody handles the call, FormatError for a malformed answer.
    QCoro::Task<EncodableValue> invokeMethod(QString method, EncodableValue arguments = {}) const;

private:
    static void handleCall(const MethodCallHandler& handler,
                           const QString& channel,
                           const QByteArray& message,
                           const BinaryReply& reply);

    QPointer<BinaryMessenger> messenger_;
    QString name_;
    Subscription handler_;
};
