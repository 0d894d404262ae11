#pragma once

// The dossier a practice hands to its lawyer for an unpaid invoice: one PDF of a cover sheet (practice,
// patient, invoice, prescription), every e-mail sent about the invoice or its prescription, the invoice,
// reminder and dunning notice, the documents the patient signed and the prescription's scan. Stored PDFs
// are drawn in as page pictures, so the dossier needs no PDF merging. Everything is loaded and added in
// one fixed order, so the page order is always the same.

#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/invoice.h"
#include "app/data/entities/patient.h"
#include "app/data/entities/sent_email.h"

class BackendClient;
class InvoicePdfService;
class OfficeService;
class PatientSignatureDao;
class PrescriptionService;
class SentEmailDao;
class UniversalEntityService;

class LawyerExportService {
public:
    struct Dependencies {
        std::shared_ptr<OfficeService> office;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<PrescriptionService> prescriptions;
        std::shared_ptr<SentEmailDao> sentEmails;
        std::shared_ptr<PatientSignatureDao> signatures;
        std::shared_ptr<InvoicePdfService> invoicePdfs;
        std::shared_ptr<BackendClient> client;
    };

    explicit LawyerExportService(Dependencies dependencies);
    ~LawyerExportService();

    // The whole dossier; sections without data are left out or show "-". Errors while loading the
    // practice, the patients, the prescriptions or the e-mails reach the caller, and so do failures to
    // build the invoice documents; a signed document or scan that cannot be loaded is left out.
    QCoro::Task<QByteArray> buildExport(Invoice invoice);

    // The e-mails about the invoice: not deleted, of the invoice's patient, and either naming the invoice
    // by a number under "invoice_id" in their metadata or sent for the invoice's prescription; by sending
    // time (creation time when not sent).
    static std::vector<SentEmail> relatedEmails(const std::vector<SentEmail>& emails, const Invoice& invoice);
    // Plain text of an e-mail body: style and script dropped, line breaks for <br>, </p> and </div>, other
    // tags removed, the common entities replaced once, at most one empty line in a row.
    static QString htmlToText(const QString& html);
    // Street and house number, then zip and city, each line without blank or repeated parts; "-" for none.
    static QString patientAddress(const std::optional<Patient>& patient);
    // When the e-mail was sent (created when not sent), local: "2025-03-07 14:05:09.000".
    static QString emailDate(const SentEmail& email);

private:
    struct Sections;

    Dependencies dependencies_;
};
