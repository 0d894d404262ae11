/*
 * Decides how the rows of sent, held and skipped mails are read and shown. Held mails are
 * recognised by status, provider and the kind in their metadata; the kind then drives label, order
 * and whether appointment rules apply, and past appointment lines can be cut from a held text. For
 * the status display, label, tooltip, colour and the need for action all normalise the status the
 * same way and share one reading of the skip reason, so they stay in step. All of it is computed
 * from the arguments and, for appointments, the given clock.
 */
#include "app/data/services/communication/sent_email_status.h"

#include <algorithm>
#include <array>

#include <QRegularExpression>
#include <QStringList>

#include "app/data/entities/row_rules.h"
#include "platform/values/date_time.h"

using namespace Qt::StringLiterals;

namespace {

// In their fixed order.
const std::array<QString, 8>& knownHoldKinds()
{
    // The position in this array is both the sort order and the index into the labels of
    // `mailKindLabel`. A new kind needs its label at the same place there, and both array sizes
    // raised.
    static const std::array<QString, 8> kinds{u"appointment_changes"_s, u"new_appointments"_s, u"payment_reminder"_s,
                                              u"dunning"_s,             u"open_appointments"_s, u"recall"_s,
                                              u"birthday"_s,            u"review_request"_s};
    return kinds;
}

bool isDemoRecipient(const QString& recipient)
{
    // The "@" is part of the comparison, so a domain that merely ends in the same letters does not
    // match. As the recipient is lower-cased, the constant has to be lower case too.
    return recipient.toLower().endsWith(u"@"_s + QString::fromLatin1(kDemoRecipientDomain));
}

// How a skipped row is read: the reason code trimmed, and whether it is a demo placeholder.
enum class SkipReason { demo, postalDispatch, discarded, outdated, unsubscribed, missingEmailAndAddress, missingEmail };

SkipReason skipReasonOf(const std::optional<QString>& errorMessage, const QString& recipient)
{
    const QString reason = errorMessage ? errorMessage->trimmed() : QString();
    // The demo test comes first and wins over any stored reason: a demo recipient marked
    // "unsubscribed_all" still reads as demo.
    if (reason == u"demo_invalid_email"_s || isDemoRecipient(recipient))
        return SkipReason::demo;
    if (reason == u"postal_dispatch"_s)
        return SkipReason::postalDispatch;
    if (reason == u"discarded_by_office"_s)
        return SkipReason::discarded;
    if (reason == u"outdated_appointments"_s)
        return SkipReason::outdated;
    if (reason == u"unsubscribed_all"_s)
        return SkipReason::unsubscribed;
    if (reason == u"missing_email_and_address"_s)
        return SkipReason::missingEmailAndAddress;
    // No reason, or a code not listed above, is read as a missing e-mail address. Such a row
    // therefore shows up as needing action rather than passing unnoticed.
    return SkipReason::missingEmail;
}

bool isAppointmentKind(const QString& kind)
{
    return kind == u"appointment_changes"_s || kind == u"new_appointments"_s;
}

int kindOrder(const QString& kind)
{
    const auto& kinds = knownHoldKinds();
    const auto found = std::find(kinds.begin(), kinds.end(), kind);
    // An unknown or empty kind gets the position past the end, 8, and so sorts after the known
    // ones.
    return int(found - kinds.begin());
}

// Built once. ASCII digits only; \s stays ASCII as well (no Unicode mode).
const QRegularExpression& appointmentLinePattern()
{
    // The groups are day, month, year, hour and minute. "- Mo: 05.03.2024, 9:30 Uhr" gives 05, 03,
    // 2024, 9 and 30. Bullet and weekday are optional, and text after "Uhr" does not matter, but a
    // date in mid-sentence does not match because the pattern is anchored at the line start.
    static const QRegularExpression pattern(
        u"^\\s*[-•]?\\s*(?:[A-Za-zÄÖÜäöüß]+:\\s*)?([0-9]{2})\\.([0-9]{2})\\.([0-9]{4}),\\s*([0-9]{1,2}):([0-9]{2})\\s*Uhr"_s);
    return pattern;
}

QString countLabel(int count)
{
    if (count == 1)
        return u"1 Termin"_s;
    return QString::number(count) + u" Termine"_s;
}

} // namespace

QString heldMailKind(const SentEmail& mail)
{
    // A missing or non-string kind becomes the empty string, which is no known kind, so such a
    // mail is not treated as held.
    const auto found = mail.metadata.find("hold_kind");
    if (found == mail.metadata.end() || !found->is_string())
        return {};
    return QString::fromStdString(found->get<std::string>()).trimmed();
}

bool isHeldMail(const SentEmail& mail)
{
    if (mail.deleted)
        return false;
    if (mail.status.trimmed().toLower() != u"pending"_s)
        return false;
    // A pending row with the provider "letter" does not count as a held mail, whatever its kind.
    if (mail.provider == u"letter"_s)
        return false;
    const QString kind = heldMailKind(mail);
    const auto& kinds = knownHoldKinds();
    // Being pending is not enough: the kind must be a known one, compared exactly and with its
    // case.
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool isHeldAppointmentMail(const SentEmail& mail)
{
    return isHeldMail(mail) && isAppointmentKind(heldMailKind(mail));
}

QList<qint64> heldAppointmentIds(const SentEmail& mail)
{
    // Collects from three lists in this order and keeps the first occurrence. With 12 and 15 under
    // "appointment_ids" and 15 again under "rescheduled_appointment_ids" the result is 12, 15.
    QList<qint64> ids;
    for (const char* key : {"appointment_ids", "rescheduled_appointment_ids", "cancelled_appointment_ids"}) {
        const auto found = mail.metadata.find(key);
        if (found == mail.metadata.end() || !found->is_array())
            continue;
        for (const Row& element : *found) {
            // `lenientInt` reads a column of a row, so each bare element is wrapped in a
            // one-column row first. An element that yields no number is skipped.
            const std::optional<qint64> id = rd::lenientInt(Row{{"id", element}}, "id").get();
            if (id && !ids.contains(*id))
                ids.append(*id);
        }
    }
    return ids;
}

QSet<qint64> appointmentIdsWithHeldMail(const std::vector<SentEmail>& mails)
{
    QSet<qint64> ids;
    for (const SentEmail& mail : mails) {
        // Other held kinds are passed over, even if their metadata lists appointment ids.
        if (!isHeldAppointmentMail(mail))
            continue;
        for (const qint64 id : heldAppointmentIds(mail))
            ids.insert(id);
    }
    return ids;
}

QString heldMailKindLabel(const SentEmail& mail)
{
    return mailKindLabel(heldMailKind(mail));
}

QString mailKindLabel(const QString& kind)
{
    // One label more than there are kinds: the ninth, "Nachricht", is what `kindOrder` points to
    // for an unknown kind, so the index stays within the array.
    static const std::array<QString, 9> labels{u"Terminänderung"_s,     u"Neue Termine"_s,     u"Zahlungserinnerung"_s,
                                               u"Mahnung"_s,            u"Offene Termine"_s,   u"Folgerezept-Erinnerung"_s,
                                               u"Geburtstagsgruß"_s,    u"Bewertungsanfrage"_s, u"Nachricht"_s};
    return labels[std::size_t(kindOrder(kind))];
}

int heldMailKindOrder(const SentEmail& mail)
{
    return kindOrder(heldMailKind(mail));
}

bool isHeldMailEditable(const SentEmail& mail)
{
    // Looks at the kind alone, not at whether the mail is held; a mail without a known kind counts
    // as editable.
    return heldMailKind(mail) != u"dunning"_s;
}

bool discardKeepsRowPending(const SentEmail& mail)
{
    const QString kind = heldMailKind(mail);
    // True for a known kind that is not about appointments: "recall" gives true,
    // "new_appointments" and an unknown kind give false.
    return kindOrder(kind) < int(knownHoldKinds().size()) && !isAppointmentKind(kind);
}

HeldMailPruneResult prunePastAppointmentLines(const QString& text, const Clock& clock)
{
    // The time is read once, so every line is measured against the same moment even if the clock
    // moves on during the loop.
    const qint64 now = DateTime::now(clock).microsecondsSinceEpoch();
    HeldMailPruneResult result;
    QStringList kept;
    for (const QString& line : text.split(u'\n')) {
        const QRegularExpressionMatch match = appointmentLinePattern().match(line);
        // Greetings, blank lines and anything else without an appointment at the start are kept
        // and enter neither count.
        if (!match.hasMatch()) {
            kept << line;
            continue;
        }
        const auto group = [&](int index) { return match.captured(index).toInt(); };
        // The text has day, month, year, while the constructor takes year, month, day, hence the
        // reversed groups. The time is taken as local time.
        const DateTime at = DateTime::local(group(3), group(2), group(1), group(4), group(5));
        // An appointment starting exactly now is not yet past and is kept.
        if (at.microsecondsSinceEpoch() < now) {
            ++result.removedCount;
        } else {
            ++result.remainingCount;
            kept << line;
        }
    }
    result.keptText = kept.join(u'\n');
    return result;
}

QString heldAppointmentCountLabel(const SentEmail& mail, const Clock& clock)
{
    // Depends on the kind, not the status, so the label can also be asked for a mail that is no
    // longer pending.
    if (!isAppointmentKind(heldMailKind(mail)))
        return {};
    const auto body = mail.metadata.find("body_text");
    if (body != mail.metadata.end() && body->is_string()) {
        const QString text = QString::fromStdString(body->get<std::string>());
        if (!text.trimmed().isEmpty()) {
            const HeldMailPruneResult pruned = prunePastAppointmentLines(text, clock);
            // "Termine vorbei" needs at least one past line and none ahead. Two past lines and one
            // ahead give "1 Termin" from the next check.
            if (pruned.removedCount > 0 && pruned.remainingCount == 0)
                return u"Termine vorbei"_s;
            if (pruned.remainingCount > 0)
                return countLabel(pruned.remainingCount);
        }
    }
    // Reached when the body is missing, blank or has no recognisable appointment line. The ids
    // then stand in for the count, without regard to whether those appointments are past; no ids
    // give an empty label.
    const qsizetype ids = heldAppointmentIds(mail).size();
    return ids == 0 ? QString() : countLabel(int(ids));
}

bool isFailedEmailNeedingAction(const SentEmail& mail)
{
    // Checked before the status, so marking a row as ignored also settles a failed mail, not just
    // a skipped one.
    if (isSentEmailIgnored(mail))
        return false;
    const QString status = mail.status.trimmed().toLower();
    if (status == u"failed"_s)
        return true;
    if (status != u"skipped"_s)
        return false;
    const SkipReason reason = skipReasonOf(mail.errorMessage, mail.recipientEmail);
    // Of the skipped mails, those lacking an address are left for staff to resolve. The other
    // reasons, such as post instead of mail or an unsubscribed patient, need nothing further.
    return reason == SkipReason::missingEmailAndAddress || reason == SkipReason::missingEmail;
}

bool isSentEmailIgnored(const SentEmail& mail)
{
    const auto ignored = mail.metadata.find("ignored");
    // Counts as ignored for the JSON value true alone; a string "true" or a number does not.
    return ignored != mail.metadata.end() && ignored->is_boolean() && ignored->get<bool>();
}

QString sentEmailStatusLabel(const QString& status, const std::optional<QString>& errorMessage,
                             const QString& recipientEmail, bool ignored)
{
    const QString normalised = status.trimmed().toLower();
    if (normalised == u"sent"_s)
        return u"Gesendet"_s;
    if (normalised == u"failed"_s)
        return u"Fehlgeschlagen"_s;
    if (normalised == u"queued"_s)
        return u"Wartet auf Versand"_s;
    if (normalised == u"sending"_s)
        return u"Wird versendet"_s;
    if (normalised == u"pending"_s)
        return u"Wartet auf Freigabe"_s;
    if (normalised == u"suppressed"_s)
        return u"Versand deaktiviert"_s;
    // An unknown status is shown as stored, with its original case and blanks, instead of being
    // hidden behind a general label.
    if (normalised != u"skipped"_s)
        return status;
    switch (skipReasonOf(errorMessage, recipientEmail)) {
    case SkipReason::demo:
        return u"Dummy-E-Mail ignoriert"_s;
    case SkipReason::postalDispatch:
        return u"Briefversand"_s;
    case SkipReason::discarded:
    // Both reasons share the label "Verworfen"; the tooltip tells whether the office discarded the
    // mail or its appointments had passed.
    case SkipReason::outdated:
        return u"Verworfen"_s;
    case SkipReason::unsubscribed:
        return u"Abbestellt"_s;
    case SkipReason::missingEmailAndAddress:
        return u"Keine Adresse"_s;
    case SkipReason::missingEmail:
        break;
    }
    // `ignored` changes the wording for a missing e-mail address alone; the reasons handled above
    // keep their label either way.
    return ignored ? u"Fehlende E-Mail ignoriert"_s : u"Fehlende E-Mail"_s;
}

QString sentEmailStatusTooltip(const QString& status, const std::optional<QString>& errorMessage, bool ignored,
                               const QString& recipientEmail)
{
    const QString normalised = status.trimmed().toLower();
    if (normalised == u"sent"_s)
        return u"Die E-Mail wurde erfolgreich versendet."_s;
    if (normalised == u"failed"_s) {
        // For a failed mail the error text is shown to the user as stored; for a skipped one the
        // same field is read as a reason code.
        const QString reason = errorMessage ? errorMessage->trimmed() : QString();
        if (reason.isEmpty())
            return u"Der Versand ist fehlgeschlagen."_s;
        return u"Der Versand ist fehlgeschlagen.\nFehler: "_s + reason;
    }
    if (normalised == u"queued"_s)
        return u"Die E-Mail wartet auf den Versand: sie geht von einem Gerät aus, auf dem das Passwort des "
               "Mailservers eingerichtet ist."_s;
    if (normalised == u"sending"_s)
        return u"Die E-Mail wird gerade versendet."_s;
    if (normalised == u"pending"_s)
        return u"Die Nachricht wartet auf die Freigabe der Praxis und wurde noch nicht versendet."_s;
    if (normalised == u"suppressed"_s)
        return u"Der Nachrichtenversand war deaktiviert — die E-Mail wurde nicht versendet."_s;
    if (normalised != u"skipped"_s)
        return u"Status: "_s + status;
    switch (skipReasonOf(errorMessage, recipientEmail)) {
    case SkipReason::demo:
        return u"Platzhalter-Adresse — der Versand wurde übersprungen."_s;
    case SkipReason::postalDispatch:
        return u"Der Patient erhält Post statt E-Mail — der E-Mail-Versand wurde übersprungen."_s;
    case SkipReason::discarded:
        return u"Die Nachricht wurde in der Freigabe verworfen — sie ist nicht versendet worden."_s;
    case SkipReason::outdated:
        return u"Alle Termine dieser zurückgehaltenen Nachricht lagen in der Vergangenheit — sie wurde beim Öffnen verworfen."_s;
    case SkipReason::unsubscribed:
        return u"Der Patient hat alle automatischen E-Mails abbestellt — die Nachricht wurde übersprungen."_s;
    case SkipReason::missingEmailAndAddress:
        return u"Der Patient hat weder eine E-Mail-Adresse noch eine vollständige Anschrift — weder Mail noch Brief ist möglich."_s;
    case SkipReason::missingEmail:
        break;
    }
    return ignored ? u"Die fehlende E-Mail-Adresse wurde manuell als erledigt markiert."_s
                   : u"Der Patient hat keine gültige E-Mail-Adresse hinterlegt."_s;
}

QColor sentEmailStatusColor(const QString& status, const std::optional<QString>& errorMessage, bool ignored,
                            const QString& recipientEmail)
{
    static const QColor green(0x31, 0x88, 0x43);
    static const QColor red(0xC3, 0x4A, 0x36);
    static const QColor teal(0x00, 0x8E, 0xA8);
    const QString normalised = status.trimmed().toLower();
    if (normalised == u"sent"_s)
        return green;
    if (normalised == u"failed"_s)
        return red;
    // Teal covers the states that ask nothing of staff: waiting, sending, suppressed, unknown, and
    // skipped rows already ignored. A failed mail has returned red before this point, so ignoring
    // it does not change its colour.
    if (normalised != u"skipped"_s || ignored)
        return teal;
    const SkipReason reason = skipReasonOf(errorMessage, recipientEmail);
    // The same two reasons as in `isFailedEmailNeedingAction`; changing one without the other
    // would let the colour and the list of open cases drift apart.
    return reason == SkipReason::missingEmailAndAddress || reason == SkipReason::missingEmail ? red : teal;
}
