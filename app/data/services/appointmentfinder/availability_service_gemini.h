#pragma once

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QString>

#include "platform/async/life_guard.h"
#include "platform/backend/backend_client.h"
#include "platform/time/clock.h"
#include "platform/time/scheduler.h"

// Asks the backend's AI text function to read an availability text that the local parser cannot: sends the
// text with the current local time and answers the returned JSON text without Markdown fences. A failed
// request is tried once more after one second; the embedded backend's refusal (the function is not
// available in local operation) is answered at once, so that the caller can read the text locally instead.
class AvailabilityServiceGemini {
public:
    struct Answer {
        std::optional<QString> text; // the cleaned answer, none when nothing usable came back
        bool unavailableHere = false; // the backend cannot run the AI function at all
    };

    AvailabilityServiceGemini(std::shared_ptr<BackendClient> client, const Clock& clock = Clock::system(),
                              Scheduler& scheduler = Scheduler::system());
    ~AvailabilityServiceGemini();
    AvailabilityServiceGemini(const AvailabilityServiceGemini&) = delete;
    AvailabilityServiceGemini& operator=(const AvailabilityServiceGemini&) = delete;

    // The cleaned answer text, or none (also when the function is not available here).
    QCoro::Task<std::optional<QString>> fetchAvailability(QString text);
    // The same, telling a refusal of the function apart from a failure.
    QCoro::Task<Answer> requestAvailability(QString text);

private:
    enum class Attempt { First, Retry };
    QCoro::Task<Answer> attempt(QString text, Attempt which);
    Row requestBody(const QString& text) const;

    std::shared_ptr<BackendClient> client_;
    const Clock& clock_;
    Scheduler& scheduler_;
    LifeGuard life_;
};
