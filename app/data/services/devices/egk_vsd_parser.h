#pragma once

// Reads the personal-data file (EF.PD) and the insurance-data file (EF.VD) of a health card: each holds a
// gzip-compressed XML document behind a short binary header.
//
// Decided:
// - The document is searched at the file's usual offset first (2 for EF.PD, 8 for EF.VD), then at every
//   other gzip magic. A stream is inflated up to the end of its gzip member: real files carry zero padding
//   after it. A stream that ends early, or XML that breaks off, fails that candidate as a whole, so a half
//   document never fills half the fields.
// - The text is decoded by the XML declaration. Health cards declare ISO-8859-15; reading those bytes as
//   UTF-8 would turn every umlaut and ß into U+FFFD in the patient record. ISO-8859-15 and ISO-8859-1 are
//   decoded by table; UTF-8 (also when nothing is declared, or an unknown name is, with a log line) replaces
//   malformed sequences with U+FFFD instead of failing.
// - Elements are matched by local name: a namespace prefix is ignored, declared or not.
// - The XML is read as a stream that keeps only the text of the elements the data needs, so work and memory
//   grow with the document's size, not with its nesting. A document that inflates beyond
//   kMaxDocumentBytes, nests deeper than kMaxDepth or carries a DTD is no card's: the file is refused as a
//   whole, and with it the card (`read`), rather than being searched on. Real documents are a few KiB and
//   nest six deep.
// - Nothing is thrown: a file that yields no document gives nothing, with a log line per failed candidate.
// - `read` touches nothing shared and logs nothing itself, so it may run on a worker thread; its caller
//   writes the log lines it returns.

#include <optional>

#include <QByteArray>
#include <QStringList>

#include "app/data/services/devices/insured_person_data.h"

class EgkVsdParser {
public:
    static constexpr qsizetype kMaxDocumentBytes = 256 * 1024;
    static constexpr int kMaxDepth = 32;

    struct Reading {
        // Nothing when neither file gives a document, or when one was refused.
        std::optional<InsuredPersonData> data;
        // A file's document was beyond the bounds.
        bool refused = false;
        QStringList logLines;
    };
    // What `parse` gives, without logging: safe on any thread.
    static Reading read(const std::optional<QByteArray>& personalData, const std::optional<QByteArray>& insuranceData);

    // Both files' data in one value (the personal data merged with the insurance data); nothing when
    // neither file gives a document or one is refused. Logs.
    static std::optional<InsuredPersonData> parse(const std::optional<QByteArray>& personalData,
                                                  const std::optional<QByteArray>& insuranceData);
    // The EF.PD fields: names, birth date, gender, address and insurance number; nothing when refused.
    static std::optional<InsuredPersonData> parsePersonalData(const QByteArray& bytes);
    // The EF.VD fields only: insurer name and id, kind of insured person, cover start and end.
    static std::optional<InsuredPersonData> parseInsuranceData(const QByteArray& bytes);
};
