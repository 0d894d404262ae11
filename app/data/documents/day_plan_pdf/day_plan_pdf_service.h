#pragma once

// Prints the day plan the calendar shows: the current practice row, its logo and scheduling mode, the
// calendar's note of the day, the creation time from the clock, the plan built and rendered, handed to printing (sharing when printing
// cannot start) as "Tagesplan_05-03-2026.pdf". Nothing is stored.

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/documents/day_plan_pdf/day_plan_pdf_renderer.h"
#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/therapist_with_details.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

class BackendClient;
class OfficeService;
class PdfOutput;

// The calendar's day: its appointments, the day, the selected therapists in display order.
struct DayPlanRequest {
    std::vector<AppointmentWithDetails> appointments;
    DateTime date;
    std::vector<TherapistWithDetails> therapists;
};

class DayPlanPdfService {
public:
    virtual ~DayPlanPdfService() = default;

    // False without a practice row (nothing printed); otherwise whether printing or sharing finished.
    // Font, layout and printing failures reach the caller.
    virtual QCoro::Task<bool> printDayPlan(DayPlanRequest request) = 0;
    // The plan's PDF; none without a practice row.
    virtual QCoro::Task<std::optional<QByteArray>> buildPdf(DayPlanRequest request) = 0;

    // "Tagesplan_05-03-2026.pdf"
    static QString fileName(const DateTime& date);
};

class DayPlanPdfServiceImpl final : public DayPlanPdfService {
public:
    DayPlanPdfServiceImpl(std::shared_ptr<OfficeService> office, std::shared_ptr<BackendClient> client,
                          std::shared_ptr<PdfOutput> output, const Clock& clock = Clock::system());
    ~DayPlanPdfServiceImpl() override;

    QCoro::Task<bool> printDayPlan(DayPlanRequest request) override;
    QCoro::Task<std::optional<QByteArray>> buildPdf(DayPlanRequest request) override;

private:
    // The calendar's note of the day, as the calendar shows it; empty without one.
    QCoro::Task<QString> dayNote(std::optional<qint64> officeId, DateTime date) const;

    std::shared_ptr<OfficeService> office_;
    std::shared_ptr<BackendClient> client_;
    std::shared_ptr<PdfOutput> output_;
    const Clock& clock_;
    DayPlanPdfRenderer renderer_;
};
