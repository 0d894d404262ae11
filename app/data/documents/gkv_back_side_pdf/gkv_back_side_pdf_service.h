#pragma once

// The back side of a statutory prescription: one line per treatment for the insured person to confirm with
// date and signature, printed and filed among the patient's documents. The service lays the page out
// itself.

#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include "app/data/documents/pdf_shared/printed_document_archive.h"
#include "app/data/entities/office.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/prescription.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

class BackendClient;
class OfficeService;

// One treatment line; only the day of `date` is printed.
struct GkvBackSideRow {
    DateTime date;
    QString service;
    int minutes = 0;
    bool homeVisit = false;

    bool operator==(const GkvBackSideRow&) const = default;
};

class GkvBackSidePdfService {
public:
    virtual ~GkvBackSidePdfService() = default;

    // False without a practice row (nothing printed or filed); true once printed. Printing failures reach
    // the caller; a failed filing is logged and warned about.
    virtual QCoro::Task<bool> printBackSide(Patient patient, Prescription prescription, QList<GkvBackSideRow> rows) = 0;
};

class GkvBackSidePdfServiceImpl final : public GkvBackSidePdfService {
public:
    GkvBackSidePdfServiceImpl(std::shared_ptr<OfficeService> office, std::shared_ptr<BackendClient> client,
                              PrintedDocumentArchive::Dependencies archive, const Clock& clock = Clock::system());
    ~GkvBackSidePdfServiceImpl() override;

    QCoro::Task<bool> printBackSide(Patient patient, Prescription prescription, QList<GkvBackSideRow> rows) override;

    // The page; throws StateError when a bundled face cannot be registered.
    static QByteArray render(const Office& office, const std::optional<QByteArray>& logoBytes, const Patient& patient,
                             const Prescription& prescription, const QList<GkvBackSideRow>& rows);

private:
    std::shared_ptr<OfficeService> office_;
    std::shared_ptr<BackendClient> client_;
    PrintedDocumentArchive archive_;
    const Clock& clock_;
};
