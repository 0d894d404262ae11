#pragma once

// Failure injection and the request log of the embedded backend, so that the synchronisation's failure
// paths (retries, time-outs, reconnects, dropped events) are tested against the real backend, not mocks.
// All controls act on the whole backend, whichever client sends.

#include <chrono>
#include <deque>
#include <optional>
#include <vector>

#include <QString>

#include "platform/backend/realtime_channel.h"
#include "platform/backend/table_request.h"
#include "platform/errors/errors.h"
#include "platform/values/row.h"

class LocalBackendEngine;

enum class RequestKind { Table, DatabaseFunction, ServerFunction, Storage, Auth };

// Which requests a control applies to: every request, one kind, or one kind and target (table, function
// name or bucket), optionally only one operation on it ("insert", "update", ...).
struct RequestMatch {
    std::optional<RequestKind> kind;
    QString target;
    QString operation;
};

// One request as the backend received it.
struct LoggedRequest {
    quint64 clientId = 0;
    RequestKind kind = RequestKind::Table;
    QString target;    // table, function, bucket, or the auth operation
    QString operation; // "select", "insert", "rpc", "invoke", "upload", "signInWithPassword", ...
    std::optional<TableRequest> table;
    Row params;        // function parameters or body; storage paths; never a password or token
    BackendHeaders headers;
    qint64 atMicros = 0;
};

class LocalBackendControls {
public:
    using Duration = std::chrono::milliseconds;

    explicit LocalBackendControls(LocalBackendEngine& engine) : engine_(engine) {}

    // The next `count` matching requests fail with `error`.
    void failNext(int count, BackendError error, RequestMatch match = {});
    // The next `count` matching requests answer with a TimeoutError after `after`.
    void timeOutNext(int count, Duration after, RequestMatch match = {});
    // Answers `count` more writes (table writes, database and server functions, uploads), then fails every
    // request with `error` until stopNothing(): a writer ended between two writes.
    void stopAfterWrites(int count, BackendError error);
    void stopNothing() { stop_.reset(); }
    // Every request is answered `delay` later (through the scheduler); zero turns it off.
    void setAnswerDelay(Duration delay) { answerDelay_ = delay; }

    // The next `count` channel joins fail with `status` (ChannelError or TimedOut).
    void refuseNextJoins(int count, ChannelStatus status = ChannelStatus::ChannelError, QString error = {});
    // Ends every open channel of that name from the server's side.
    void closeChannel(const QString& name);
    void errorChannel(const QString& name, const QString& error);
    void timeOutChannel(const QString& name);
    // The next `count` change events (of `table`, or of any table) reach no channel.
    void dropNextEvents(int count, QString table = {});
    // The next `count` change events (of `table`, or of any table) reach their channels twice, as a feed
    // may deliver an event again after a reconnect.
    void repeatNextEvents(int count, QString table = {});

    // Makes the practice a test practice (the public configuration's `is_test_practice`) and gives its
    // people without a PIN ordinary salted PIN hashes: "294716" for administrators' profiles, "0862" for the
    // other profiles, the therapists and the questionnaire PIN.
    void markTestPractice(qint64 officeId);

    // The latest requests, oldest first: at most the log limit, 1000 unless set otherwise. Bodies are kept
    // whole, so a long-running backend that nobody inspects should set the limit to 0 (no log).
    const std::deque<LoggedRequest>& requests() const { return log_; }
    // The bodies of the logged calls of one server function, oldest first.
    std::vector<Row> serverFunctionBodies(const QString& function) const;
    void setRequestLogLimit(std::size_t limit);
    bool keepsRequests() const { return logLimit_ > 0; }
    void clearRequests() { log_.clear(); }

    // Engine side.
    struct Admission {
        Duration delay{0};
        bool timedOut = false;
        std::optional<BackendError> error;
    };
    Admission admit(LoggedRequest request);
    std::optional<std::pair<ChannelStatus, QString>> takeJoinRefusal();
    bool takeEventDrop(const QString& table);
    bool takeEventRepeat(const QString& table);

private:
    // The next `remaining` change events of `table` (of any table when empty).
    struct EventBudget {
        int remaining = 0;
        QString table;
        bool take(const QString& eventTable);
    };
    struct Failure {
        int remaining;
        RequestMatch match;
        std::optional<BackendError> error; // none: a time-out
        Duration after{0};
    };

    LocalBackendEngine& engine_;
    std::deque<Failure> failures_;
    struct Stop {
        int writesLeft = 0;
        BackendError error;
    };
    std::optional<Stop> stop_;
    Duration answerDelay_{0};
    int refusedJoins_ = 0;
    ChannelStatus refusalStatus_ = ChannelStatus::ChannelError;
    QString refusalError_;
    EventBudget droppedEvents_;
    EventBudget repeatedEvents_;
    std::deque<LoggedRequest> log_;
    std::size_t logLimit_ = 1000;
};
