/*
 * Sends mails over SMTP with libcurl. send() obtains the password, then hands copies of the
 * settings, password and messages to a pool thread, where deliverMailsBlocking builds and sends
 * them one after another on a single curl handle. Each message gets one outcome, in order; after a
 * failure that concerns the connection or the login, the remaining ones get the same text untried.
 * The outcomes travel back through a QPromise whose future the coroutine awaits.
 */
#include "platform/mail/smtp_transport.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include <curl/curl.h>

#include <QCoroFuture>
#include <QDateTime>
#include <QFuture>
#include <QLocale>
#include <QPromise>
#include <QUuid>

#include "platform/mail/mail_address.h"
#include "platform/secure/secure_store.h"

using namespace Qt::StringLiterals;

namespace {

void initCurlOnce()
{
    // Two pool threads may get here together; call_once makes the second wait until the first has
    // finished the initialisation.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Compares text only and resolves nothing, so another name for this machine counts as remote.
bool isThisComputer(const QString& host)
{
    return host == u"localhost" || host == u"127.0.0.1" || host == u"::1";
}

// Owns a curl_slist. Appending copies the text, so temporary lines are fine, but libcurl keeps
// only the pointer to a list set as an option: the object must outlive the transfer.
struct CurlList {
    curl_slist* list = nullptr;
    ~CurlList() { curl_slist_free_all(list); }
    void append(const QByteArray& line) { list = curl_slist_append(list, line.constData()); }
};

QByteArray mailDate()
{
    // The C locale keeps day and month names English, as mail dates require, and the UTC time
    // makes the literal +0000 true.
    return QLocale::c().toString(QDateTime::currentDateTimeUtc(), u"ddd, dd MMM yyyy hh:mm:ss '+0000'"_s).toLatin1();
}

// A file name inside a quoted MIME parameter: no controls, quotes or backslashes.
QString attachmentName(const QString& name)
{
    QString clean = sanitizeMailHeaderText(name).trimmed();
    // For example, a/b"c.pdf becomes a_b'c.pdf, and a name of blanks only becomes "anhang".
    clean.replace(u'"', u'\'').replace(u'\\', u'_').replace(u'/', u'_');
    return clean.isEmpty() ? u"anhang"_s : clean;
}

bool isPlainAscii(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

// A file name beyond ASCII as an extended parameter (RFC 2231): UTF-8, percent-encoded, in numbered pieces
// so that no header line grows long. Readers that know only `filename="…"` would show mangled bytes.
QByteArray extendedDispositionHeader(const QString& name)
{
    // What may stand unencoded besides letters and digits. The apostrophe, percent sign and
    // asterisk are absent because the extended syntax uses them itself.
    static constexpr std::string_view kAttributeChars = "!#$&+-.^_`|~";
    constexpr qsizetype kPieceLength = 60;
    QList<QByteArray> pieces{"UTF-8''"};
    for (const char byte : name.toUtf8()) {
        const uchar c = uchar(byte);
        const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
                          || kAttributeChars.find(char(c)) != std::string_view::npos;
        const QByteArray encoded =
            keep ? QByteArray(1, char(c)) : '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        // Checked with the whole escape, so %C3 moves to the next piece undivided. The UTF-8''
        // prefix counts towards the first piece's 60 characters.
        if (pieces.back().size() + encoded.size() > kPieceLength)
            pieces.append(QByteArray());
        pieces.back() += encoded;
    }
    QByteArray header = "Content-Disposition: attachment";
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // One piece is named filename*, several filename*0*, filename*1* and so on; the last
        // asterisk marks the value as percent-encoded.
        const QByteArray key = pieces.size() == 1 ? QByteArray("filename*") : "filename*" + QByteArray::number(i) + '*';
        header += ";\r\n " + key + '=' + pieces[i];
    }
    return header;
}

// Quoted-printable keeps only CR LF as a line break: a lone LF (or CR) would travel as "=0A" inside one
// long line, which readers show as it is.
QByteArray withCrLf(const QString& text)
{
    QString lines = text;
    // Everything is reduced to LF first, otherwise the LF of an existing CRLF would gain a second
    // CR.
    lines.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n').replace(u"\n"_s, u"\r\n"_s);
    return lines.toUtf8();
}

// The header's name and its value, which is folded knowing the name shares its first line.
template<class Encode>
QByteArray headerLine(const QByteArray& name, Encode encode)
{
    // The name includes colon and blank, so "Subject: " tells the encoder that 9 characters are
    // used.
    return name + encode(name.size());
}

struct Failure {
    QString text;
    bool connection = false; // the others of this call stay untried
};

// Turns a curl result into the German text and decides whether the remaining messages are worth
// trying. Only a refused recipient or an error reply outside the listed codes leaves connection
// false. The recipient check has to come before the general one, since its reply is normally 400
// or more as well.
Failure describeFailure(CURLcode code, long response, const char* detail, const MailServerSettings& settings,
                        const QString& recipient)
{
    const QString where = u"%1:%2"_s.arg(settings.host).arg(settings.port);
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        return {u"Der Mailserver %1 ist nicht erreichbar (Verbindung abgelehnt)."_s.arg(where), true};
    case CURLE_COULDNT_RESOLVE_HOST:
        return {u"Der Mailserver %1 ist nicht erreichbar (Name unbekannt)."_s.arg(where), true};
    case CURLE_OPERATION_TIMEDOUT:
        return {u"Der Mailserver hat nicht rechtzeitig geantwortet (Zeitüberschreitung)."_s, true};
    case CURLE_LOGIN_DENIED:
        // Shows the server's own reply when it is an error, else 535, the SMTP code for rejected
        // credentials.
        return {u"Anmeldung am Mailserver fehlgeschlagen (%1) — Benutzername oder Passwort prüfen."_s.arg(
                    response >= 400 ? response : 535),
                true};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        return {u"Das Zertifikat des Mailservers ist nicht vertrauenswürdig."_s, true};
    case CURLE_USE_SSL_FAILED:
        return {u"Der Mailserver bietet keine verschlüsselte Verbindung an (STARTTLS fehlt)."_s, true};
    case CURLE_SSL_CONNECT_ERROR:
        return {u"Die verschlüsselte Verbindung zum Mailserver %1 ist fehlgeschlagen."_s.arg(where), true};
    default:
        break;
    }
    if (qstrncmp(detail, "RCPT failed", 11) == 0)
        return {u"Der Mailserver hat die Adresse %1 abgelehnt (%2)."_s.arg(recipient).arg(response), false};
    if (response >= 400)
        return {u"Der Mailserver hat die E-Mail nicht angenommen (%1)."_s.arg(response), false};
    return {u"Der Versand über den Mailserver ist fehlgeschlagen (Fehler %1)."_s.arg(int(code)), true};
}

} // namespace

// Blocks until every message has its outcome, so it belongs on a worker thread. Without a curl
// handle each message is still answered, with a failure.
QList<MailOutcome> deliverMailsBlocking(const MailServerSettings& settings, const QString& password,
                                        const QList<MailMessage>& messages)
{
    initCurlOnce();
    QList<MailOutcome> outcomes;
    CURL* curl = curl_easy_init();
    if (!curl) {
        for (qsizetype i = 0; i < messages.size(); ++i)
            outcomes.append(MailOutcome{false, {}, u"Der Versand über den Mailserver ist nicht möglich."_s});
        return outcomes;
    }
    const QByteArray url = settings.serverUrl().toUtf8();
    const QByteArray user = settings.userName.toUtf8();
    const QByteArray secret = password.toUtf8();
    const QByteArray caFile = settings.caFile.toLocal8Bit();
    const QByteArray mailFrom = ('<' + settings.fromAddress + '>').toUtf8();
    const QByteArray fromHeader = headerLine("From: ", [&](qsizetype used) {
        return encodeMailbox(settings.fromName, settings.fromAddress, used);
    });
    // libcurl writes here through the handle, so the buffer lives outside the loop, as long as the
    // handle does.
    char detail[CURL_ERROR_SIZE];

    std::optional<QString> connectionFailure;
    for (const MailMessage& message : messages) {
        const MailboxParts to = splitMailbox(message.to);
        // With ten messages and a server that does not answer, this costs one connection timeout
        // instead of ten.
        if (connectionFailure) {
            outcomes.append(MailOutcome{false, {}, *connectionFailure});
            continue;
        }
        // Concerns this message alone: nothing is sent for it and the next one is still tried.
        if (!isDeliverableMailAddress(to.address)) {
            outcomes.append(
                MailOutcome{false, {}, u"Die Empfängeradresse %1 ist ungültig."_s.arg(sanitizeMailHeaderText(to.address))});
            continue;
        }
        // Clears the previous message's options but keeps the open connection, which the next mail
        // can reuse.
        curl_easy_reset(curl);
        // libcurl does not fill the buffer on every failure; without this, describeFailure could
        // read the previous message's text.
        detail[0] = '\0';
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
        // Keeps libcurl from using signals for its timeouts, which does not work in a program with
        // several threads.
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
        if (!settings.implicitTls)
            curl_easy_setopt(curl, CURLOPT_USE_SSL, isThisComputer(settings.host) ? CURLUSESSL_TRY : CURLUSESSL_ALL);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate names the host.
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty())
            curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.constData());
        // Without a user name no login is set up, even if there is a password.
        if (!user.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
            curl_easy_setopt(curl, CURLOPT_PASSWORD, secret.constData());
        }
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(settings.connectTimeoutMs));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(settings.messageTimeoutMs));
        // This option takes whole seconds: 60000 ms gives 60, and anything below 1000 ms is raised
        // to 1 instead of becoming 0.
        curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(qMax(1, settings.messageTimeoutMs / 1000)));
        curl_easy_setopt(curl, CURLOPT_MAIL_FROM, mailFrom.constData());
        CurlList recipients;
        recipients.append(('<' + to.address + '>').toUtf8());
        curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients.list);

        // The same id goes into the header and the outcome, so a sent mail can be matched to its
        // record.
        const QString messageId = u"<%1@%2>"_s.arg(QUuid::createUuid().toString(QUuid::WithoutBraces),
                                                  settings.senderDomain());
        CurlList headers;
        headers.append("Date: " + mailDate());
        headers.append(fromHeader);
        headers.append(headerLine("To: ", [&](qsizetype used) { return encodeMailbox(to.name, to.address, used); }));
        headers.append(
            headerLine("Subject: ", [&](qsizetype used) { return encodeMimeHeaderWord(message.subject, used); }));
        headers.append("Message-ID: " + messageId.toLatin1());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

        // The mixed part holds the alternative part first and the attachments after it. Within the
        // alternative, plain text precedes HTML because mail readers prefer the last version they
        // can show.
        curl_mime* mixed = curl_mime_init(curl);
        curl_mime* alternative = curl_mime_init(curl);
        const QByteArray text = withCrLf(message.textBody);
        const QByteArray html = withCrLf(message.htmlBody);
        curl_mimepart* part = curl_mime_addpart(alternative);
        curl_mime_data(part, text.constData(), size_t(text.size()));
        curl_mime_type(part, "text/plain; charset=utf-8");
        curl_mime_encoder(part, "quoted-printable");
        part = curl_mime_addpart(alternative);
        curl_mime_data(part, html.constData(), size_t(html.size()));
        curl_mime_type(part, "text/html; charset=utf-8");
        curl_mime_encoder(part, "quoted-printable");
        part = curl_mime_addpart(mixed);
        // From here on mixed owns alternative, so freeing mixed below frees both.
        curl_mime_subparts(part, alternative);
        curl_mime_type(part, "multipart/alternative");
        for (const MailAttachment& attachment : message.attachments) {
            part = curl_mime_addpart(mixed);
            curl_mime_data(part, attachment.data.constData(), size_t(attachment.data.size()));
            const QString name = attachmentName(attachment.fileName);
            if (isPlainAscii(name)) {
                curl_mime_filename(part, name.toLatin1().constData());
            } else {
                // The part owns the list; a disposition header of our own keeps libcurl from writing one.
                curl_slist* partHeaders = curl_slist_append(nullptr, extendedDispositionHeader(name).constData());
                curl_mime_headers(part, partHeaders, 1);
            }
            const QByteArray type = sanitizeMailHeaderText(attachment.contentType).toLatin1();
            curl_mime_type(part, type.isEmpty() ? "application/octet-stream" : type.constData());
            curl_mime_encoder(part, "base64");
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, mixed);

        const CURLcode code = curl_easy_perform(curl);
        // Stays 0 when the server never replied, which describeFailure takes as no error reply.
        long response = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
        // Detached before it is freed, so the handle, used again for the next message, keeps no
        // dangling pointer.
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, nullptr);
        curl_mime_free(mixed);
        if (code == CURLE_OK) {
            outcomes.append(MailOutcome{true, messageId, {}});
            continue;
        }
        const Failure failure = describeFailure(code, response, detail, settings, to.address);
        if (failure.connection)
            connectionFailure = failure.text;
        outcomes.append(MailOutcome{false, {}, failure.text});
    }
    curl_easy_cleanup(curl);
    return outcomes;
}

SmtpTransport::SmtpTransport(MailServerSettings settings, std::shared_ptr<SecureStore> secrets)
    : settings_(std::move(settings)), secrets_(std::move(secrets))
{
    // At most two deliveries run at once; further ones wait in the pool's queue.
    pool_.setMaxThreadCount(2);
}

SmtpTransport::~SmtpTransport()
{
    // Blocks until the pool has finished its deliveries, which can take as long as their timeouts.
    pool_.waitForDone();
}

QCoro::Task<QList<MailOutcome>> SmtpTransport::send(QList<MailMessage> messages)
{
    if (messages.isEmpty())
        co_return QList<MailOutcome>{};
    // Raised before the first co_await, so reading the password counts as in flight; each return
    // below lowers it again.
    ++inFlight_;
    QString password = settings_.password;
    // The store is asked only when a login is needed and no file supplied the password. A missing
    // entry gives an empty password, and the server then decides.
    if (!settings_.passwordFromFile && !settings_.userName.isEmpty() && secrets_) {
        try {
            password = (co_await secrets_->read(QString::fromLatin1(kMailPasswordSecret))).value_or(QString());
        } catch (const SecureStoreError&) {
            --inFlight_;
            QList<MailOutcome> failed;
            for (qsizetype i = 0; i < messages.size(); ++i)
                failed.append(MailOutcome{false, {}, u"Das Passwort des Mailservers ist nicht lesbar (Schlüsselbund)."_s});
            co_return failed;
        }
    }
    // QPromise can only be moved; the shared pointer makes the lambda below copyable.
    auto promise = std::make_shared<QPromise<QList<MailOutcome>>>();
    QFuture<QList<MailOutcome>> future = promise->future();
    promise->start();
    // Captures copies and not this, so the worker never touches the transport's members.
    pool_.start([promise, settings = settings_, password, messages]() {
        promise->addResult(deliverMailsBlocking(settings, password, messages));
        promise->finish();
    });
    // Suspends without blocking the calling thread; the counter is lowered here after resuming,
    // not by the worker.
    const QList<MailOutcome> outcomes = co_await future;
    --inFlight_;
    co_return outcomes;
}
