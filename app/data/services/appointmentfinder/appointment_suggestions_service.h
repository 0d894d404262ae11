#pragma once

#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "platform/values/date_time_range.h"

// Turns a patient's typed availability into date-time windows: read locally where the parser understands
// the text, through the backend's AI text function where it holds exclusions, week rhythms or months.
class AppointmentSuggestionsService {
public:
    static constexpr int kDefaultNumberOfWeeks = 20;

    virtual ~AppointmentSuggestionsService() = default;

    // None for an empty text and when the AI gave no usable answer; never throws. `numberOfWeeks` is used
    // by the local reading only.
    virtual QCoro::Task<std::optional<QList<DateTimeRange>>> fetchAndParseAvailability(
        QString text, int numberOfWeeks = kDefaultNumberOfWeeks) = 0;
};
