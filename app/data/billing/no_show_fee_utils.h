#pragma once

// The fee for an appointment the patient missed or cancelled too late, as the practice set it: a fixed
// amount, or a percentage of what the appointment would have cost.

#include <optional>

#include <QString>

#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/office.h"
#include "platform/values/date_time.h"

// "Ausfallhonorar für den Termin am 07.03.2025".
QString noShowInvoiceItemDescription(const DateTime& appointmentStart);

// Mode "fixed": `no_show_fee_cents`; mode "percent": `no_show_fee_percent` of the appointment's estimated
// revenue for the insurance type (or the patient's), to the cent, halves away from zero. None for a fee of
// 0, another mode (compared exactly: "Fixed" is none) or no practice.
std::optional<qint64> noShowFeeCentsForAppointment(const AppointmentWithDetails& appointment,
                                                   const std::optional<QString>& insuranceType, const Office* office);
