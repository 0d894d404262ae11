/*
 * Seeds the rows an invoice document is made from and hands back their ids. The helpers build on
 * each other: a practice first, then a patient, then a prescription and an invoice that refer to
 * both, then lines and appointments. Those that take extra columns fill in defaults and let the
 * caller's values win, so a test names just what it is about.
 */
#pragma once

// The invoice documents' tests: the embedded backend with one practice, its patient, prescription, invoice,
// lines and appointments seeded as rows, and the PDFs read back with the probe.

#include <optional>

#include <QString>

#include "app/data/documents/invoice_pdf/invoice_pdf_data.h"
#include "tests/app/documents/documents_world.h"

namespace documents_test {

struct InvoicePdfWorld : StorageWorld {
    // Returns the row as the backend stored it, which is where the helpers get the assigned id
    // from.
    Row insert(const QString& table, Row row) { return await(client->from(table).insert(std::move(row)).single()); }

    // A practice with address, bank and brand colour; `extra` overrides or adds columns.
    qint64 office(Row extra = Row::object())
    {
        Row row{{"name", "Physiotherapie am Markt"},
                {"street", "Hauptstraße"},
                {"house_number", "12"},
                {"zip", "10115"},
                {"city", "Berlin"},
                {"phone_number", "030 1234567"},
                {"email", "praxis@example.de"},
                {"brand_color", "#088177"},
                {"invoice_bank_name", "Berliner Bank"},
                {"invoice_iban", "DE89370400440532013000"},
                {"invoice_bic", "COBADEFFXXX"},
                {"patient_salutation", "formal"}};
        // Merged last so that the caller wins. For example, {"invoice_iban", nullptr} sets the
        // IBAN to null and leaves the bank name as seeded. The argument must be a JSON object,
        // hence the default Row::object() and not an empty Row, which would be null.
        row.update(extra);
        return insert(QStringLiteral("office"), row)["id"].get<qint64>();
    }

    qint64 patient(qint64 officeId, Row extra = Row::object())
    {
        // Gender and last name decide the formal greeting: these defaults lead to "Sehr geehrte
        // Frau Berger".
        Row row{{"office_id", officeId}, {"first_name", "Anna"}, {"last_name", "Berger"}, {"gender", "female"},
                {"street", "Lindenweg"},  {"house_number", "3"},  {"zip", "10117"},        {"city", "Berlin"}};
        row.update(extra);
        return insert(QStringLiteral("patient"), row)["id"].get<qint64>();
    }

    qint64 prescription(qint64 officeId, qint64 patientId, Row extra = Row::object())
    {
        Row row{{"office_id", officeId}, {"patient_id", patientId}, {"doctor", "Dr. Weber"}, {"date", "2025-02-20"}};
        row.update(extra);
        return insert(QStringLiteral("prescription"), row)["id"].get<qint64>();
    }

    qint64 invoice(qint64 officeId, qint64 patientId, std::optional<qint64> prescriptionId, Row extra = Row::object())
    {
        // The total is a fixed 100.00 and is not worked out from lines; item() does not change it,
        // so a test that adds lines passes a matching total_cents itself.
        Row row{{"office_id", officeId},
                {"patient_id", patientId},
                {"created_at", "2025-03-10T09:00:00.000Z"},
                {"status", "issued"},
                {"total_cents", 10000}};
        // Without a prescription the column is left out of the insert altogether.
        if (prescriptionId)
            row["prescription_id"] = *prescriptionId;
        row.update(extra);
        return insert(QStringLiteral("invoice"), row)["id"].get<qint64>();
    }

    // The line total is quantity times unit price, for example 2 at 2500 cents gives 5000.
    void item(qint64 officeId, qint64 invoiceId, const QString& description, qint64 quantity, qint64 unitCents)
    {
        insert(QStringLiteral("invoice_item"), Row{{"invoice_id", invoiceId},
                                       {"office_id", officeId},
                                       {"description", description.toStdString()},
                                       {"quantity", quantity},
                                       {"unit_price_cents", unitCents},
                                       {"total_cents", quantity * unitCents}});
    }

    void appointment(qint64 officeId, qint64 patientId, qint64 prescriptionId, const QString& start,
                     const QString& status = QStringLiteral("completed"))
    {
        // Creates a new therapist for each appointment, so two appointments of one patient never
        // share one. Start and end are the same moment.
        const qint64 therapistId = insert(QStringLiteral("therapist"),
                                          Row{{"office_id", officeId}, {"first_name", "Tom"}, {"last_name", "Kraft"}})["id"]
                                       .get<qint64>();
        insert(QStringLiteral("appointment"), Row{{"office_id", officeId},
                                      {"patient_id", patientId},
                                      {"therapist_id", therapistId},
                                      {"prescription_id", prescriptionId},
                                      {"start", start.toStdString()},
                                      {"end", start.toStdString()},
                                      {"status", status.toStdString()}});
    }
};

} // namespace documents_test
