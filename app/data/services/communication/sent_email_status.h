#pragma once

// What a row of "sent_email" means for the practice. Pure functions over SentEmail values: they read no
// service, write nothing and keep no state. Today only the rules for mails held back for the practice's
// approval, which the calendar and the main scaffold need.

#include <vector>

#include <QList>
#include <QSet>
#include <QString>

#include "app/data/entities/sent_email.h"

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
