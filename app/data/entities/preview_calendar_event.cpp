#include "app/data/entities/preview_calendar_event.h"

#include <utility>

size_t qHash(const PreviewCalendarEvent& event, size_t seed)
{
    // An absent id hashes apart from every id, 0 included.
    const auto idKey = [](const std::optional<qint64>& id) {
        return id ? std::pair(true, *id) : std::pair(false, qint64(0));
    };
    return qHashMulti(seed, idKey(event.therapist), int(event.type), idKey(event.prescriptionId));
}
