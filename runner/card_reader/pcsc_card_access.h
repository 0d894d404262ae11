#pragma once

// The card reader's side of PC/SC: the context, and at most one card session (a connection holding a
// transaction, so that no other program changes the selected application between two commands). Every
// call blocks; one thread makes all of them.
//
// Decided:
// - The context is made by the first call that needs it, and made anew once when a call finds the service
//   gone (pcscd stopped or restarted): the old context and its handles are dead then.
// - Opening a session while one is held ends the held transaction first: pcscd holds every other connect
//   to that reader back while a transaction runs, so ours would wait for ever behind our own. On success
//   the old connection is closed (a reader left connected stays locked for others); on failure the old
//   transaction is taken again and the old session stays.
// - Sessions carry ids, so that a late "disconnect" or "transmit" for a session that has been replaced
//   never touches the new one.

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <winscard.h>

struct PcscConnectOutcome {
    enum class Kind {
        connected,     // a session is open: `session`
        noUsableCard,  // the reader exists but holds no card that can be used (or it went in between)
        noService,     // no PC/SC service
        noReaderFound, // no reader named and none present
        unknownReader, // no reader of that name
        failed,        // opening the session failed: `code`
    };
    Kind kind = Kind::failed;
    QString reader;
    long code = 0;
    quint64 session = 0;
};

struct PcscTransmitOutcome {
    // The card's answer, unchanged; nothing when the exchange failed (`code`, 0 when the session is gone).
    std::optional<QByteArray> response;
    long code = 0;
};

class PcscCardAccess {
public:
    PcscCardAccess() = default;
    PcscCardAccess(const PcscCardAccess&) = delete;
    PcscCardAccess& operator=(const PcscCardAccess&) = delete;
    // Ends the session, if any, and releases the context.
    ~PcscCardAccess();

    // The reader names in the service's order; empty without service or readers.
    QStringList listReaders();
    // Opens a session on `reader`, or on the first reader when none is named.
    PcscConnectOutcome connect(const std::optional<QString>& reader);
    PcscTransmitOutcome transmit(quint64 session, const QByteArray& command);
    // Ends `session` if it is the one held; the card stays as it is.
    void disconnect(quint64 session);

private:
    struct Session {
        SCARDHANDLE handle = 0;
        DWORD protocol = 0;
        quint64 id = 0;
    };

    LONG ensureContext();
    void dropContext();
    // Runs `call` on the context, and once more on a new one when it found the service gone.
    template<class Call>
    LONG withContext(Call call);
    LONG readerNames(SCARDCONTEXT context, QStringList* names);

    std::optional<SCARDCONTEXT> context_;
    std::optional<Session> held_;
    quint64 nextSessionId_ = 1;
};
