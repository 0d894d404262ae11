/*
 * Keeps at most one card session open over the PC/SC C API, on a context made when first needed.
 * Listing and state queries go through withContext, which replaces a dead context and repeats the
 * call; connect then works directly on the context its query has left in place. The id connect
 * returns must accompany transmit and disconnect, which compare it with held_ before touching a
 * handle. The methods share context_ and held_ without a lock, so calls must not overlap.
 */
#include "runner/card_reader/pcsc_card_access.h"

#include <vector>

namespace {

// The answer buffer: the longest extended-length response (65,536 data bytes) and its status word.
constexpr DWORD kMaxResponseSize = 65538;

// A restarted service no longer knows the old context, so an invalid handle counts as a lost
// service too and leads withContext to make a new one.
bool isServiceGone(LONG result)
{
    return result == SCARD_E_NO_SERVICE || result == SCARD_E_SERVICE_STOPPED || result == SCARD_F_COMM_ERROR
           || result == SCARD_E_INVALID_HANDLE;
}

bool isCardGone(LONG result)
{
    return result == SCARD_W_REMOVED_CARD || result == SCARD_E_NO_SMARTCARD;
}

} // namespace

PcscCardAccess::~PcscCardAccess()
{
    // Transaction first, then connection, then context: each depends on the one released after it.
    // SCARD_LEAVE_CARD neither resets nor powers down the card.
    if (held_) {
        SCardEndTransaction(held_->handle, SCARD_LEAVE_CARD);
        SCardDisconnect(held_->handle, SCARD_LEAVE_CARD);
    }
    if (context_)
        SCardReleaseContext(*context_);
}

LONG PcscCardAccess::ensureContext()
{
    if (context_)
        return SCARD_S_SUCCESS;
    SCARDCONTEXT context = 0;
    const LONG result = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &context);
    if (result == SCARD_S_SUCCESS)
        context_ = context;
    return result;
}

// Clearing held_ also ends the session for its owner: transmit with the old id then returns no
// response and code 0.
void PcscCardAccess::dropContext()
{
    // The handles die with the context; releasing a context whose service is gone only frees it locally.
    held_.reset();
    if (context_)
        SCardReleaseContext(*context_);
    context_.reset();
}

// `call` may run twice, so it must start afresh each time, as readerNames does by clearing its
// list. A second loss of the service is returned to the caller, not retried.
template<class Call>
LONG PcscCardAccess::withContext(Call call)
{
    LONG result = ensureContext();
    if (result != SCARD_S_SUCCESS)
        return result;
    result = call(*context_);
    if (!isServiceGone(result))
        return result;
    dropContext();
    result = ensureContext();
    if (result != SCARD_S_SUCCESS)
        return result;
    return call(*context_);
}

LONG PcscCardAccess::readerNames(SCARDCONTEXT context, QStringList* names)
{
    names->clear();
    // A reader plugged in between the two calls makes the list longer than measured: measure again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD size = 0;
        // Without a buffer the call only measures the list, terminators included. For "A" and "BC"
        // that is 2 + 3 + 1 = 6 bytes; the loop below then reads names at offsets 0 and 2 and
        // stops at the empty one at 5.
        LONG result = SCardListReaders(context, nullptr, nullptr, &size);
        if (result == SCARD_E_NO_READERS_AVAILABLE)
            return SCARD_S_SUCCESS;
        if (result != SCARD_S_SUCCESS)
            return result;
        std::vector<char> buffer(size);
        result = SCardListReaders(context, nullptr, buffer.data(), &size);
        if (result == SCARD_E_INSUFFICIENT_BUFFER)
            continue;
        if (result == SCARD_E_NO_READERS_AVAILABLE)
            return SCARD_S_SUCCESS;
        if (result != SCARD_S_SUCCESS)
            return result;
        // A sequence of NUL-terminated names, ended by an empty one.
        for (const char* name = buffer.data(); name < buffer.data() + size && *name; name += qstrlen(name) + 1)
            names->append(QString::fromUtf8(name));
        return SCARD_S_SUCCESS;
    }
    return SCARD_E_INSUFFICIENT_BUFFER;
}

QStringList PcscCardAccess::listReaders()
{
    QStringList names;
    if (withContext([&](SCARDCONTEXT context) { return readerNames(context, &names); }) != SCARD_S_SUCCESS)
        names.clear();
    return names;
}

PcscConnectOutcome PcscCardAccess::connect(const std::optional<QString>& reader)
{
    PcscConnectOutcome outcome;
    if (reader) {
        // Taken as it is, not looked up in the list: the state query below tells whether it exists.
        outcome.reader = *reader;
    } else {
        QStringList names;
        const LONG listed = withContext([&](SCARDCONTEXT context) { return readerNames(context, &names); });
        if (listed != SCARD_S_SUCCESS && isServiceGone(listed)) {
            outcome.kind = PcscConnectOutcome::Kind::noService;
            return outcome;
        }
        if (names.isEmpty()) {
            outcome.kind = PcscConnectOutcome::Kind::noReaderFound;
            return outcome;
        }
        outcome.reader = names.first();
    }

    // The reader's state, asked without waiting.
    const QByteArray name = outcome.reader.toUtf8();
    SCARD_READERSTATE state{};
    // szReader only borrows the pointer, so `name` has to stay alive until the query is done;
    // SCardConnect uses the same bytes.
    state.szReader = name.constData();
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    LONG result = withContext([&](SCARDCONTEXT context) { return SCardGetStatusChange(context, 0, &state, 1); });
    if (result == SCARD_E_UNKNOWN_READER || (result == SCARD_S_SUCCESS && (state.dwEventState & SCARD_STATE_UNKNOWN))) {
        outcome.kind = PcscConnectOutcome::Kind::unknownReader;
        return outcome;
    }
    if (isServiceGone(result)) {
        outcome.kind = PcscConnectOutcome::Kind::noService;
        return outcome;
    }
    // outcome.kind is still its default, failed, here. A timeout is no error when the wait is 0;
    // the event bits decide.
    if (result != SCARD_S_SUCCESS && result != SCARD_E_TIMEOUT) {
        outcome.code = result;
        return outcome;
    }
    const bool hasUsableCard = (state.dwEventState & SCARD_STATE_PRESENT)
                               && !(state.dwEventState & (SCARD_STATE_MUTE | SCARD_STATE_UNAVAILABLE));
    if (!hasUsableCard) {
        outcome.kind = PcscConnectOutcome::Kind::noUsableCard;
        return outcome;
    }

    // held_ is looked at only after the query: had withContext replaced the context, the old
    // session would already be cleared.
    if (held_)
        SCardEndTransaction(held_->handle, SCARD_LEAVE_CARD);
    Session session;
    // Either protocol is offered; the one agreed on lands in session.protocol, from which transmit
    // picks its header.
    result = SCardConnect(*context_, name.constData(), SCARD_SHARE_SHARED, SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1,
                          &session.handle, &session.protocol);
    if (result == SCARD_S_SUCCESS) {
        result = SCardBeginTransaction(session.handle);
        if (result != SCARD_S_SUCCESS)
            SCardDisconnect(session.handle, SCARD_LEAVE_CARD);
    }
    if (result != SCARD_S_SUCCESS) {
        if (held_)
            SCardBeginTransaction(held_->handle);
        outcome.kind = isCardGone(result) ? PcscConnectOutcome::Kind::noUsableCard : PcscConnectOutcome::Kind::failed;
        outcome.code = result;
        return outcome;
    }
    if (held_)
        SCardDisconnect(held_->handle, SCARD_LEAVE_CARD);
    // Ids start at 1 and count up, so the 0 in a failed outcome matches no session. Once session 1
    // is replaced by 2, disconnect(1) does nothing.
    session.id = nextSessionId_++;
    held_ = session;
    outcome.kind = PcscConnectOutcome::Kind::connected;
    outcome.session = session.id;
    return outcome;
}

PcscTransmitOutcome PcscCardAccess::transmit(quint64 session, const QByteArray& command)
{
    if (!held_ || held_->id != session)
        return {};
    const SCARD_IO_REQUEST* header = held_->protocol == SCARD_PROTOCOL_T0   ? SCARD_PCI_T0
                                     : held_->protocol == SCARD_PROTOCOL_T1 ? SCARD_PCI_T1
                                                                            : SCARD_PCI_RAW;
    std::vector<BYTE> response(kMaxResponseSize);
    // Goes in as the room in the buffer and comes back as the bytes received, so only those are
    // copied into the answer.
    DWORD length = kMaxResponseSize;
    const LONG result = SCardTransmit(held_->handle, header, reinterpret_cast<const BYTE*>(command.constData()),
                                      DWORD(command.size()), nullptr, response.data(), &length);
    if (result != SCARD_S_SUCCESS)
        return {std::nullopt, result};
    // Every answer ends in a status word; a shorter one (a card pulled mid-exchange) is no answer.
    if (length < 2)
        return {std::nullopt, SCARD_E_NOT_TRANSACTED};
    return {QByteArray(reinterpret_cast<const char*>(response.data()), qsizetype(length)), 0};
}

void PcscCardAccess::disconnect(quint64 session)
{
    if (!held_ || held_->id != session)
        return;
    SCardEndTransaction(held_->handle, SCARD_LEAVE_CARD);
    SCardDisconnect(held_->handle, SCARD_LEAVE_CARD);
    held_.reset();
}
