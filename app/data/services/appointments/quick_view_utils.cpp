#include "app/data/services/appointments/quick_view_utils.h"

#include <algorithm>
#include <cstdlib>

namespace {

int minuteOfDay(const DateTime& time)
{
    const DateTime local = time.toLocal();
    return local.hour() * 60 + local.minute();
}

} // namespace

int quickViewColumn(const AppointmentWithDetails& tile, const QList<qint64>& columnOrder)
{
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
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}
