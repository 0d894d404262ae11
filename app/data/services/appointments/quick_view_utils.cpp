/*
 * Orders a day's tiles for the quick view, finds the one nearest to a time, and builds the rows
 * and the summary line of a prescription. The functions keep no state and work on copies, leaving
 * their input unchanged. An index from nearestQuickViewTile belongs to the vector it was given, so
 * look it up in that same vector.
 */
#include "app/data/services/appointments/quick_view_utils.h"

#include <algorithm>
#include <cstdlib>

#include <QStringList>

#include "app/data/entities/appointment_type.h"
#include "app/utils/date_time_formatting.h"

namespace {

int minuteOfDay(const DateTime& time)
{
    // Converted first, so that a UTC start counts with its local time: 14:30 gives 870. The date
    // is dropped, which puts 23:50 and 00:10 1420 minutes apart.
    const DateTime local = time.toLocal();
    return local.hour() * 60 + local.minute();
}

} // namespace

int quickViewColumn(const AppointmentWithDetails& tile, const QList<qint64>& columnOrder)
{
    // With the order {7, 3}, therapist 3 gets 1; therapist 9 and a tile without therapist id both
    // get 2.
    const qsizetype index = tile.therapist.id ? columnOrder.indexOf(*tile.therapist.id) : -1;
    return index < 0 ? int(columnOrder.size()) : int(index);
}

std::vector<AppointmentWithDetails> orderedQuickViewTiles(const std::vector<AppointmentWithDetails>& tiles,
                                                          const QList<qint64>& columnOrder)
{
    std::vector<AppointmentWithDetails> shown;
    for (const AppointmentWithDetails& tile : tiles) {
        const Appointment& a = tile.appointment;
        if (!a.blocker && !a.deleted && a.prescriptionId)
            shown.push_back(tile);
    }
    // Stable, so tiles with the same start and column, such as two therapists without a column,
    // keep their incoming order.
    std::stable_sort(shown.begin(), shown.end(), [&](const AppointmentWithDetails& x, const AppointmentWithDetails& y) {
        if (x.appointment.start != y.appointment.start)
            return x.appointment.start.isBefore(y.appointment.start);
        return quickViewColumn(x, columnOrder) < quickViewColumn(y, columnOrder);
    });
    return shown;
}

int nearestQuickViewTile(const std::vector<AppointmentWithDetails>& tiles, int targetMinuteOfDay)
{
    int best = -1;
    int bestDistance = 0;
    for (int i = 0; i < int(tiles.size()); ++i) {
        const int distance = std::abs(minuteOfDay(tiles[i].appointment.start) - targetMinuteOfDay);
        // The first tile is taken whatever its distance. The strict comparison then settles ties:
        // for starts at 540 and 600 and a target of 570, index 0 stays.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

AppointmentWithDetails quickViewWithDetails(const Appointment& appointment, const AppointmentWithDetails& shown,
                                            const QList<Therapist>& therapists)
{
    // Whatever is not replaced below, the indicators included, still describes the shown
    // appointment.
    AppointmentWithDetails row = shown;
    row.appointment = appointment;
    for (const Therapist& therapist : therapists) {
        if (therapist.id == appointment.therapistId) {
            row.therapist = therapist;
            break;
        }
    }
    return row;
}

std::vector<Appointment> quickViewSortedAppointments(const PrescriptionWithDetails& prescription)
{
    std::vector<Appointment> sorted;
    for (const Appointment& appointment : prescription.appointments) {
        if (!appointment.deleted)
            sorted.push_back(appointment);
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Appointment& a, const Appointment& b) { return a.start.isBefore(b.start); });
    return sorted;
}

QString quickViewSummaryLine(const PrescriptionWithDetails& prescription)
{
    const Prescription& p = prescription.prescription;
    QStringList parts;
    if (p.date)
        parts << QStringLiteral("Rezept vom ") + DateTimeFormatting::formattedDate(*p.date);
    parts << label(p.appointmentType());
    // A missing number counts as 0 and leaves the count out.
    const qint64 number = p.numberOfAppointments.value_or(0);
    if (number > 0) {
        const auto booked = std::count_if(prescription.appointments.begin(), prescription.appointments.end(),
                                          [](const Appointment& a) { return !a.wasCanceled(); });
        parts << QString::number(booked) + QStringLiteral(" von ") + QString::number(number) + QStringLiteral(" Terminen");
    }
    return parts.join(QStringLiteral(" · "));
}
