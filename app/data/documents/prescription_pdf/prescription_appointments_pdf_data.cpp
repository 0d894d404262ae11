/*
 * Merges a prescription's own and additional appointments into one list ordered by start and turns
 * each into a row of display strings. The rows hold finished texts, so the renderer need not know
 * the appointment entities.
 */
#include "app/data/documents/prescription_pdf/prescription_appointments_pdf_data.h"

#include <algorithm>

#include <QStringList>

#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

QList<PrescriptionAppointmentRow> buildPrescriptionAppointmentRows(const std::vector<AppointmentWithDetails>& appointments,
                                                                   const std::vector<AppointmentWithDetails>& additional,
                                                                   const Clock& clock)
{
    // Pointers are sorted instead of copies, which leaves the caller's lists in their order. They
    // are valid only while both vectors live and do not leave this function.
    std::vector<const AppointmentWithDetails*> all;
    all.reserve(appointments.size() + additional.size());
    for (const AppointmentWithDetails& item : appointments)
        all.push_back(&item);
    for (const AppointmentWithDetails& item : additional)
        all.push_back(&item);
    // The sort is stable, so at equal starts a main appointment stays ahead of an additional one.
    std::stable_sort(all.begin(), all.end(), [](const AppointmentWithDetails* a, const AppointmentWithDetails* b) {
        return a->appointment.start < b->appointment.start;
    });
    QList<PrescriptionAppointmentRow> rows;
    rows.reserve(qsizetype(all.size()));
    for (const AppointmentWithDetails* item : all) {
        QStringList treatments;
        for (const Treatment& treatment : item->treatments) {
            const QString name = treatment.name.trimmed();
            if (!name.isEmpty())
                treatments << name;
        }
        // Trimming the joined name removes the blank left when the first or last name is empty.
        rows << PrescriptionAppointmentRow{
            .start = item->appointment.start,
            .dateTime = DateTimeFormatting::formattedDateTime(item->appointment.start),
            .therapist = (item->therapist.firstName + u" "_s + item->therapist.lastName).trimmed(),
            .treatments = treatments.isEmpty() ? u"-"_s : treatments.join(u", "_s),
            .status = item->appointment.displayStatusLabel(clock),
            .cancelled = item->appointment.wasCanceled(),
        };
    }
    return rows;
}
