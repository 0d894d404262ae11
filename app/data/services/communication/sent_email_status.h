#pragma once

// What a row of "sent_email" means for the practice. Pure functions over SentEmail values: they read no
// service, write nothing and keep no state. Today only the rules for mails held back for the practice's
// approval, which the calendar and the main scaffold need, whether a failed or skipped mail still asks
// the practice for something, and the label, explanation and colour of a row's status.

#include <optional>
#include <vector>

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include "app/data/entities/sent_email.h"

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
