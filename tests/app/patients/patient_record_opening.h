#pragma once

// Opens a patient's record in the running program as a user does: the "Patienten" tab, a tap on the list's
// first row.

#include "app/ui/office/screens/patients/detail/patient_detail_screen.h"
#include "app/ui/office/screens/patients/patients_screen.h"
#include "tests/app/invoice/invoice_tab_opening.h"
#include "tests/app/shell/demo_practice_program.h"

namespace patient_test {

// The record of the list's first patient; null when the tab, the list or the record does not show.
inline patient_detail::PatientDetailScreen* openFirstPatient(lumrik::test::DemoPracticeProgram& world)
{
    if (!world.openTab(QStringLiteral("Patienten")))
        return nullptr;
    PatientsScreen* patients = world.shown<PatientsScreen>();
    if (!patients)
        return nullptr;
    invoice_test::tapFirstRow(world, patients->table());
    return world.top<patient_detail::PatientDetailScreen>();
}

} // namespace patient_test
