#pragma once

// Prints the appointments of one prescription (or those that belong to none) as a list and files it among
// the patient's documents.

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/documents/pdf_shared/printed_document_archive.h"
#include "app/data/documents/prescription_pdf/prescription_appointments_pdf_renderer.h"
#include "app/data/entities/appointment_with_details.h"
#include "app/data/entities/patient_with_details.h"
#include "app/data/entities/prescription_with_details.h"
#include "platform/time/clock.h"

class BackendClient;
class OfficeService;

struct PrescriptionAppointmentsRequest {
    // The prescription's appointments: these are counted.
    std::vector<AppointmentWithDetails> appointments;
    // Shown among them, not counted.
    std::vector<AppointmentWithDetails> additional;
    // How many treatments the prescription allows; 0 for none.
    int prescribedTotal = 0;
    PatientWithDetails patient;
    std::optional<PrescriptionWithDetails> prescription;
};

class PrescriptionAppointmentsPdfService {
public:
    virtual ~PrescriptionAppointmentsPdfService() = default;

    // False without a practice row (nothing printed or filed); true once printed. Printing failures reach
    // the caller; a failed filing is logged and warned about.
    virtual QCoro::Task<bool> printAppointments(PrescriptionAppointmentsRequest request) = 0;
    // The list's PDF; none without a practice row.
    virtual QCoro::Task<std::optional<QByteArray>> buildPdf(PrescriptionAppointmentsRequest request) = 0;

    // "Termine_05-03-2026.pdf" for a prescription with a date, else "Termine.pdf".
    static QString fileName(const std::optional<PrescriptionWithDetails>& prescription);
};

class PrescriptionAppointmentsPdfServiceImpl final : public PrescriptionAppointmentsPdfService {
public:
    PrescriptionAppointmentsPdfServiceImpl(std::shared_ptr<OfficeService> office, std::shared_ptr<BackendClient> client,
                                           PrintedDocumentArchive::Dependencies archive,
                                           const Clock& clock = Clock::system());
    ~PrescriptionAppointmentsPdfServiceImpl() override;

    QCoro::Task<bool> printAppointments(PrescriptionAppointmentsRequest request) override;
    QCoro::Task<std::optional<QByteArray>> buildPdf(PrescriptionAppointmentsRequest request) override;

private:
    std::shared_ptr<OfficeService> office_;
    std::shared_ptr<BackendClient> client_;
    PrintedDocumentArchive archive_;
    const Clock& clock_;
    PrescriptionAppointmentsPdfRenderer renderer_;
};
