/*
 * Chooses per text between two shared services, the local parser and the Gemini one; the choice
 * depends on the text alone, so it can be asked without an instance.
 */
#pragma once

#include <memory>

#include "app/data/services/appointmentfinder/appointment_suggestions_service.h"
#include "app/data/services/appointmentfinder/availability_service.h"
#include "app/data/services/appointmentfinder/availability_service_gemini.h"

class AppointmentSuggestionsServiceImpl final : public AppointmentSuggestionsService {
public:
    AppointmentSuggestionsServiceImpl(std::shared_ptr<AvailabilityService> availability,
                                      std::shared_ptr<AvailabilityServiceGemini> gemini);

    QCoro::Task<std::optional<QList<DateTimeRange>>> fetchAndParseAvailability(
        QString text, int numberOfWeeks = kDefaultNumberOfWeeks) override;

    // Whether the local parser cannot be trusted with the text: breaks, exclusions, week counts or months.
    static bool needsAi(const QString& text);

private:
    // Also the fallback when Gemini reports itself unavailable here.
    std::shared_ptr<AvailabilityService> availability_;
    std::shared_ptr<AvailabilityServiceGemini> gemini_;
};
