#pragma once

// Lays out the invoice-type documents (invoice, payment reminder, dunning notice, partial-payment notice)
// and the birthday letter on one page frame: A4 with margins 50/46/50/64, the practice's letterhead and
// three-column footer, the recipient's address block, colours derived from the brand colour. Stateless:
// every call builds its document from the data it is given.

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "app/data/documents/invoice_pdf/invoice_pdf_data.h"
#include "app/data/documents/pdf/pdf_fonts.h"
#include "app/data/documents/pdf/pdf_kit.h"

// The bundled faces of these documents.
struct InvoicePdfFonts {
    PdfFont regular;
    PdfFont bold;
    PdfFont italic;
    PdfFont heading; // Newsreader Medium

    // Throws StateError when a face cannot be registered: the document fails instead of using another font.
    static InvoicePdfFonts load();
    pdf::Theme theme() const;
};

struct InvoicePdfRenderOptions {
    // Printed on the practice's own letter paper: no letterhead, no footer.
    bool hideStationery = false;
    // For a window envelope: a compact letterhead and the address block moved into the window.
    bool letterWindowAddress = false;
};

// The amounts every invoice-type document prints, derived once from its data.
struct InvoicePdfFigures {
    QString invoiceNumber;
    qint64 total = 0;
    qint64 dunningFee = 0;
    qint64 paid = 0;
    qint64 grandTotal = 0;
    qint64 open = 0;
    bool showsPaid = false;
    // A storno invoice printed as such: negative lines and total, no payment term, nothing to pay.
    bool storno = false;
    // The EPC payment code printed beside "Bequem per QR-Code bezahlen"; none when nothing is open or banking
    // apps would refuse the code (no IBAN, a name too long, ...).
    std::optional<QString> paymentQrPayload;

    static InvoicePdfFigures of(const InvoicePdfData& data);
};

class InvoicePdfRenderer {
public:
    QByteArray buildPdf(const InvoicePdfData& data, InvoicePdfRenderOptions options = {}) const;
    // `text` with its placeholders filled; paragraphs are separated by blank lines.
    QByteArray buildLetterPdf(const QString& text, bool hideStationery, const std::optional<QByteArray>& logoBytes,
                              const Office& office, const Patient& patient) const;

    // The printed form of a title text: one of the known titles ("dr med" -> "Dr. med.", "PROF." ->
    // "Prof."), empty for "Keine Angaben", otherwise the text as entered, trimmed.
    static QString resolvePatientTitle(const std::optional<QString>& title);
    // The resolved title, else "Herr" / "Frau" from the gender; empty without patient.
    static QString patientSalutation(const std::optional<Patient>& patient);
    // Patient row first, then the prescription's copy, then "Patient <id>" / "-".
    static QString patientName(const std::optional<Patient>& patient, const std::optional<Prescription>& prescription,
                               qint64 patientId);
    static QString patientStreetLine(const std::optional<Patient>& patient, const std::optional<Prescription>& prescription);
    static QString patientCityLine(const std::optional<Patient>& patient, const std::optional<Prescription>& prescription);

    // The letter's paragraphs: split at blank lines, trimmed, empty ones dropped.
    static QStringList letterParagraphs(const QString& text);

    struct CodeSplit {
        QString code; // empty: no badge
        QString text;
        bool operator==(const CodeSplit&) const = default;
    };
    // "KG - Krankengymnastik" -> badge "KG" above "Krankengymnastik": the first of " – ", " — ", " - "
    // found at position 1 … 20 with text on both sides.
    static CodeSplit splitCode(const QString& description);

    // Cents as "1234,56": two decimals, decimal comma, no grouping.
    static QString amount(qint64 cents);
};
