#pragma once

#include "app/ui/office/screens/appointments/detail/appointment_detail_view_model.h"

// The appointment page's questions, the questionnaire link with its QR code ("Fragebogen-Link", "Link
// kopieren" / "Schließen"), the clipboard and the two fee-position choosers, all from the widget kit.
AppointmentDetailPrompts kitAppointmentDetailPrompts();
