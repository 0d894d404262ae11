#pragma once

// The appointment list on the practice letterhead: the patient's address beside the prescription's key
// data, the title, then one table line per appointment (cancelled ones struck through), with the branded
// footer and page numbers on every page.

#include <QByteArray>

#include "app/data/documents/prescription_pdf/prescription_appointments_pdf_data.h"

class PrescriptionAppointmentsPdfRenderer {
public:
    // Throws StateError when a bundled face cannot be registered.
    QByteArray buildPdf(const PrescriptionAppointmentsPdfData& data) const;
};
