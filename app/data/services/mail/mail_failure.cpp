/*
 * Turns the answer of a mail function into a German sentence for the screen, or into none when
 * there is no failure to report. mailFailureReason asks in a fixed order: HTTP status, failed
 * count, "ok" flag, error text, then the skip reasons, which mailSkipReason also gives on its own.
 * Codes are looked up in one shared table. The small readers turn missing or mistyped fields into
 * empty text or zero, so an odd answer ends in a general sentence.
 */
#include "app/data/services/mail/mail_failure.h"

#include <map>

#include "backend/function_registry.h"
#include "platform/errors/error_hook.h"

using namespace Qt::StringLiterals;

// The extern declaration in the header gives this constant external linkage; a namespace-level
// const would otherwise be local to this file.
const QString kNoMailServer = u"Der Mailserver ist auf diesem Gerät nicht eingerichtet (Einstellung „mail_server“)."_s;

namespace {

// A missing key, a non-object and a value that is no string all give empty text, so callers need
// to test only for that.
QString textOf(const Row& data, const char* key)
{
    if (!data.is_object())
        return {};
    const Row value = data.value(key, Row());
    return value.is_string() ? QString::fromStdString(value.get<std::string>()).trimmed() : QString();
}

// Counts come as numbers or as numeric text, depending on the backend.
qint64 countOf(const Row& data, const char* key)
{
    // Fractions are cut off, and text that is no whole number counts as 0.
    const Row value = data.is_object() ? data.value(key, Row()) : Row();
    if (value.is_number())
        return qint64(value.get<double>());
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>()).trimmed().toLongLong();
    return 0;
}

// The codes the mail functions answer with, as the practice reads them.
const std::map<QString, QString>& codeTexts()
{
    // mailSkipReason dereferences the entries for messaging_disabled, postal_dispatch,
    // unsubscribed_all and no_email without a check, so these four have to stay in the table.
    static const std::map<QString, QString> texts{
        {u"no_email"_s, u"Der Patient hat keine gültige E-Mail-Adresse."_s},
        {u"no_recipient"_s, u"Der Patient hat keine gültige E-Mail-Adresse."_s},
        {u"invalid_email"_s, u"Die Adresse ist keine gültige E-Mail-Adresse."_s},
        {u"missing_email_and_address"_s,
         u"Der Patient hat weder eine gültige E-Mail-Adresse noch eine vollständige Postanschrift."_s},
        {u"demo_invalid_email"_s, u"Der Patient hat nur eine Platzhalter-Adresse der Demo-Daten."_s},
        {u"messaging_disabled"_s, u"Der Nachrichtenversand ist abgeschaltet."_s},
        {u"postal_dispatch"_s, u"Der Patient bekommt Post statt E-Mail."_s},
        {u"unsubscribed_all"_s, u"Der Patient hat E-Mails abbestellt."_s},
        {u"not_pending"_s, u"Diese E-Mail wurde inzwischen gesendet oder verworfen."_s},
        {u"not_failed"_s, u"Diese E-Mail wurde inzwischen gesendet oder erledigt."_s},
        {u"unsupported_kind"_s, u"Diese Art von E-Mail kann hier nicht versendet werden."_s},
        {u"attachment_missing"_s, u"Der Anhang dieser E-Mail ist nicht mehr vorhanden."_s},
        {u"empty_content"_s, u"Betreff und Text dürfen nicht leer sein."_s},
        {u"no_scan"_s, u"Zu diesem Rezept ist kein Scan gespeichert."_s},
        {u"invalid_pdf"_s, u"Das PDF der E-Mail ist beschädigt."_s},
        {u"invalid_amount"_s, u"Der offene Betrag ist ungültig."_s},
        {u"no_recipients"_s, u"Es ist kein Empfänger ausgewählt."_s},
        {u"too_many_recipients"_s, u"Zu viele Empfänger auf einmal."_s},
        {u"rate_limited"_s, u"Zu viele Serienmails in kurzer Zeit. Bitte später erneut versuchen."_s},
        {u"not_found"_s, u"Die E-Mail wurde nicht gefunden."_s},
        {u"invoice_not_found"_s, u"Die Rechnung wurde nicht gefunden."_s},
        {u"patient_not_found"_s, u"Der Patient wurde nicht gefunden."_s},
        {u"prescription_not_found"_s, u"Das Rezept wurde nicht gefunden."_s},
        {u"office_not_found"_s, u"Die Praxis wurde nicht gefunden."_s},
        {u"delivery_failed"_s, u"Der Mailserver hat die E-Mail nicht angenommen."_s},
    };
    return texts;
}

// A server's code such as "invoice_not_found" is no sentence: a known one is said in German, another one
// is named in one. A failed delivery carries the mail server's own words in "message".
QString refusal(const Row& data, int status)
{
    const QString error = textOf(data, "error");
    // Without a "message" this falls through to the table's general sentence for delivery_failed.
    if (error == u"delivery_failed"_s && !textOf(data, "message").isEmpty())
        return textOf(data, "message");
    if (error.isEmpty())
        return u"Der Server hat den Versand abgelehnt (Status %1)."_s.arg(status);
    if (const std::optional<QString> known = mailCodeText(error))
        return *known;
    // A space tells a sentence from a code: an unknown "quota_reached" is put in brackets, while a
    // text with spaces is shown as it came.
    if (!error.contains(u' '))
        return u"Der Server hat den Versand abgelehnt (%1)."_s.arg(error);
    return error;
}

} // namespace

std::optional<QString> mailCodeText(const QString& code)
{
    const auto found = codeTexts().find(code.trimmed());
    if (found == codeTexts().end())
        return std::nullopt;
    return found->second;
}

std::optional<QString> mailSkipReason(const Row& data)
{
    if (!data.is_object())
        return std::nullopt;
    const QString code = textOf(data, "skipped");
    if (!code.isEmpty()) {
        // Nothing was due to be sent, which is no failure.
        if (code == u"no_appointments"_s)
            return std::nullopt;
        return mailCodeText(code).value_or(u"Die E-Mail wurde nicht versendet (%1)."_s.arg(code));
    }
    // The first counter above zero decides, so an answer with one suppressed and three skipped
    // mails names the switched-off sending.
    if (countOf(data, "suppressed") > 0)
        return *mailCodeText(u"messaging_disabled"_s);
    if (countOf(data, "skipped_postal") > 0)
        return *mailCodeText(u"postal_dispatch"_s);
    if (countOf(data, "skipped_unsubscribed") > 0)
        return *mailCodeText(u"unsubscribed_all"_s);
    // "skipped" can be a code or a counter. Any non-empty text was taken as a code above, so only
    // a number counts here.
    if (countOf(data, "skipped") > 0)
        return *mailCodeText(u"no_email"_s);
    return std::nullopt;
}

std::optional<QString> mailFailureReason(const QString& function, const FunctionResponse& response)
{
    const Row& data = response.data;
    if (response.status < 200 || response.status >= 300) {
        const std::optional<QString> unavailable = unavailableFunctionMessage(function);
        // A 503 means a missing mail server only if its error is exactly the text for this
        // unavailable function; any other 503 is worded as a refusal.
        if (response.status == 503 && unavailable && *unavailable == textOf(data, "error"))
            return kNoMailServer;
        return refusal(data, response.status);
    }
    // Asked before "ok", so an answer with ok true and one failed mail still reports the failure.
    // A count above zero also proves that data is an object.
    if (countOf(data, "failed") > 0)
        return firstFailure(data.value("failures", Row())).value_or(u"Der Versand ist fehlgeschlagen."_s);
    // Skip counters are not looked at once "ok" is true; a caller that wants them asks
    // mailSkipReason.
    if (data.is_object() && data.value("ok", Row()) == Row(true))
        return std::nullopt;
    if (!textOf(data, "error").isEmpty())
        return refusal(data, response.status);
    // A success status without "ok" true always gets a reason, even for "no_appointments", where
    // mailSkipReason gives none.
    return mailSkipReason(data).value_or(u"Der Server hat den Versand nicht bestätigt."_s);
}

std::optional<QString> firstFailure(const Row& failures)
{
    if (!failures.is_array() || failures.empty() || failures.front().is_null())
        return std::nullopt;
    const Row& first = failures.front();
    // An entry that is no string is shown as its JSON text.
    return first.is_string() ? QString::fromStdString(first.get<std::string>()) : QString::fromStdString(first.dump());
}

QString mailFailureReason(std::exception_ptr error)
{
    return u"Der Versand ist fehlgeschlagen: "_s + describeError(error);
}
