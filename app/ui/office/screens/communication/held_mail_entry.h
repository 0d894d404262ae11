#pragma once

// Where the appointment views meet held mails: the held appointment mail that names an appointment (also
// as rescheduled or cancelled), or the first one of a patient, shown as its sent-mail page; without one the
// messages screen opens, where held mails wait.

#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/sent_email.h"

class QWidget;

// The first held appointment mail among `mails` whose appointment ids hold `appointmentId`.
std::optional<SentEmail> heldAppointmentMailFor(const std::vector<SentEmail>& mails, qint64 appointmentId);
// The first held appointment mail among `mails` of the patient.
std::optional<SentEmail> heldAppointmentMailOfPatient(const std::vector<SentEmail>& mails, qint64 patientId);

QCoro::Task<void> openHeldAppointmentMail(QWidget* context, AppointmentWithDetails appointment);
QCoro::Task<void> openHeldMailForPatient(QWidget* context, qint64 patientId, QString patientName);
