#pragma once

// What a row of "sent_email" means for the practice. Pure functions over SentEmail values: they read no
// service, write nothing and keep no state ("now" comes from the clock passed in): mails held back for the
// practice's approval with their kinds and appointment lines, whether a failed or skipped mail still asks
// the practice for something, and the label, explanation and colour of a row's status.

#include <optional>
#include <vector>

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include "app/data/entities/sent_email.h"
#include "platform/time/clock.h"

// The domain the backend gives demo patients' placeholder addresses.
inline constexpr const char* kDemoRecipientDomain = "demo.lumrik.invalid";

// metadata "hold_kind" trimmed when it is a text; the empty string otherwise.
QString heldMailKind(const SentEmail& mail);
// A mail held for the practice's approval: not deleted, status "pending" (trimmed, any case), no letter,
// and one of the eight known hold kinds (compared exactly).
bool isHeldMail(const SentEmail& mail);
// A held mail of the kinds "appointment_changes" or "new_appointments".
bool isHeldAppointmentMail(const SentEmail& mail);
// The ids of metadata "appointment_ids", "rescheduled_appointment_ids" and "cancelled_appointment_ids", in
// this order, each once. An element counts when it is an integer or a decimal integer text; a key whose
// value is no list gives nothing.
QList<qint64> heldAppointmentIds(const SentEmail& mail);
// The union of heldAppointmentIds over the held appointment mails among `mails`.
QSet<qint64> appointmentIdsWithHeldMail(const std::vector<SentEmail>& mails);

// Label and place of a held mail's kind: "Terminänderung" (0) … "Bewertungsanfrage" (7); any other kind
// "Nachricht" (8).
QString heldMailKindLabel(const SentEmail& mail);
// The same label for a kind given by name.
QString mailKindLabel(const QString& kind);
int heldMailKindOrder(const SentEmail& mail);
// Every kind but "dunning" may be edited before it goes out.
bool isHeldMailEditable(const SentEmail& mail);
// Discarding a held mail of a kind other than the two appointment kinds keeps its row pending.
bool discardKeepsRowPending(const SentEmail& mail);

struct HeldMailPruneResult {
    QString keptText;
    int removedCount = 0;
    int remainingCount = 0;
    bool operator==(const HeldMailPruneResult&) const = default;
};
// Drops the lines of `text` that name an appointment ("- Mo: 12.03.2025, 9:30 Uhr") whose time lies before
// now; an overflowing day or month rolls over like a calendar. Other lines stay.
HeldMailPruneResult prunePastAppointmentLines(const QString& text, const Clock& clock = Clock::system());
// "Termine vorbei", "1 Termin", "3 Termine" for a held appointment mail, counted from the lines of metadata
// "body_text" still ahead, else from its appointment ids; empty for other kinds or nothing to count.
QString heldAppointmentCountLabel(const SentEmail& mail, const Clock& clock = Clock::system());

// A failure or skip the practice still has to deal with: not ignored (metadata "ignored" true), and either
// failed, or skipped for a reason the practice can mend (no valid address; not for demo placeholders,
// postal dispatch, a discarded or outdated held mail, or an unsubscribed patient). Deleted rows are the
// caller's to leave out.
bool isFailedEmailNeedingAction(const SentEmail& mail);

// The short German label of a status ("Gesendet", "Fehlgeschlagen", "Fehlende E-Mail" …); a status outside
// the known ones as it stands. `ignored`: metadata "ignored" is true.
QString sentEmailStatusLabel(const QString& status, const std::optional<QString>& errorMessage,
                             const QString& recipientEmail, bool ignored = false);
// What the status means, for a tooltip; a failure names its error on a second line.
QString sentEmailStatusTooltip(const QString& status, const std::optional<QString>& errorMessage, bool ignored,
                               const QString& recipientEmail);
// Green for sent, red for a failure or a missing address still open, teal for the rest.
QColor sentEmailStatusColor(const QString& status, const std::optional<QString>& errorMessage, bool ignored,
                            const QString& recipientEmail);
// Whether metadata "ignored" is true.
bool isSentEmailIgnored(const SentEmail& mail);
