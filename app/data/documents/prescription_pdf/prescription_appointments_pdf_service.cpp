/*
 * Gathers what the appointment list needs, has it rendered, and prints and archives the result.
 * printAppointments awaits buildPdf and passes the bytes to the archive with a file name and a
 * filing title. buildPdf loads the letterhead first and gives up without it, then combines it with
 * the request's patient, appointments and prescription. One clock serves the status labels, the
 * creation date and the filing title.
 */
#include "app/data/documents/prescription_pdf/prescription_appointments_pdf_service.h"

#include <utility>

#include "app/data/documents/pdf_shared/branded_document_pdf.h"
#include "app/data/documents/pdf_shared/branded_pdf_letterhead.h"
#include "app/utils/date_time_formatting.h"

using namespace Qt::StringLiterals;

QString PrescriptionAppointmentsPdfService::fileName(const std::optional<PrescriptionWithDetails>& prescription)
{
    if (!prescription || !prescription->prescription.date)
        return u"Termine.pdf"_s;
    return u"Termine_"_s + DateTimeFormatting::formattedDate(*prescription->prescription.date).replace(u'.', u'-')
           + u".pdf"_s;
}

// The clock is kept as a reference, so it must outlive the service; a temporary must not be
// passed.
PrescriptionAppointmentsPdfServiceImpl::PrescriptionAppointmentsPdfServiceImpl(
    std::shared_ptr<OfficeService> office, std::shared_ptr<BackendClient> client,
    PrintedDocumentArchive::Dependencies archive, const Clock& clock)
    : office_(std::move(office)), client_(std::move(client)), archive_(std::move(archive)), clock_(clock)
{
}

PrescriptionAppointmentsPdfServiceImpl::~PrescriptionAppointmentsPdfServiceImpl() = default;

QCoro::Task<std::optional<QByteArray>> PrescriptionAppointmentsPdfServiceImpl::buildPdf(PrescriptionAppointmentsRequest request)
{
    QCoro::Task<std::optional<PdfLetterheadSource>> loading = loadPdfLetterheadSource(*office_, client_);
    std::optional<PdfLetterheadSource> letterhead = co_await loading;
    // Checked before any list data is prepared, since the letterhead supplies the office the
    // renderer needs.
    if (!letterhead)
        co_return std::nullopt;
    const QStringList lines = BrandedDocumentPdf::patientLines(request.patient.patient);
    // The count takes the main list alone, while the rows are built from both lists.
    PrescriptionAppointmentsPdfData data{
        .office = std::move(letterhead->office),
        .logoBytes = std::move(letterhead->logoBytes),
        .patientName = lines.value(0),
        .patientStreet = lines.value(1),
        .patientCity = lines.value(2),
        .appointmentCount = int(request.appointments.size()),
        .prescribedTotal = request.prescribedTotal,
        .rows = buildPrescriptionAppointmentRows(request.appointments, request.additional, clock_),
        .generatedAt = DateTime::now(clock_),
    };
    // Without a prescription the date, doctor and diagnosis stay unset and orphan stays false, so
    // the list keeps the title "Terminübersicht". The title for orphans needs a prescription that
    // reports itself as one.
    if (request.prescription) {
        const Prescription& prescription = request.prescription->prescription;
        data.prescriptionDate = prescription.date;
        data.doctor = prescription.doctor;
        data.diagnosis = prescription.diagnosis;
        data.orphan = prescription.isOrphan();
    }
    co_return renderer_.buildPdf(data);
}

QCoro::Task<bool> PrescriptionAppointmentsPdfServiceImpl::printAppointments(PrescriptionAppointmentsRequest request)
{
    // The file name and the patient's id are taken before the request is moved into buildPdf.
    const QString name = fileName(request.prescription);
    const std::optional<qint64> patientId = request.patient.patient.id;
    QCoro::Task<std::optional<QByteArray>> building = buildPdf(std::move(request));
    std::optional<QByteArray> pdf = co_await building;
    if (!pdf)
        co_return false;
    // The filing title carries the day of printing, whereas the file name carries the
    // prescription's date. A patient without an id is passed on as such and does not stop the
    // call.
    QCoro::Task<bool> printing = archive_.printAndArchive(
        std::move(*pdf), name, patientId,
        u"Terminübersicht vom "_s + DateTimeFormatting::formattedDate(DateTime::now(clock_)),
        u"Automatisch abgelegt beim Drucken der Termine."_s);
    co_return co_await printing;
}
