#pragma once

// Turns a patient list exported from another program (CSV, TSV or XLSX) into patients of the practice:
// reads the file into a table of texts, proposes which column feeds which patient field (header aliases,
// or the backend's column matcher, which only ever sees the headers), builds patients from the table with
// a chosen mapping, and stores the new ones in batches of 100.
//
// Decided: screens read a file through PatientImportReader, which runs parseBytes and heuristicMapping on a
// worker (both are pure and static for that): a large workbook takes seconds. Building the patients from
// the table read (which asks the clock for the birth dates) stays on the UI thread.

#include <map>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include "app/data/entities/gender_type.h"
#include "app/data/entities/insurance_type.h"
#include "app/data/entities/title_type.h"
#include "app/data/services/patients/import/patient_import_build_result.h"
#include "app/data/services/patients/import/patient_import_field.h"
#include "app/data/services/patients/import/patient_import_result.h"
#include "app/data/services/patients/import/patient_import_table.h"
#include "platform/time/clock.h"
#include "platform/values/date_time.h"

class BackendClient;
class UniversalEntityService;

// Header text -> the field its column feeds, or none.
using PatientImportHeaderMapping = QHash<QString, std::optional<PatientImportField>>;
// Column index -> the field the column feeds, or none; walked in column order.
using PatientImportColumnMapping = std::map<int, std::optional<PatientImportField>>;

class PatientImportService {
public:
    static constexpr int kMaxHeaders = 100;
    // Rows are padded to the header count; a tiny file of many one-cell rows under a wide header would
    // otherwise grow into gigabytes of empty cells. 4 million cells hold 100 000 patients of 40 columns.
    static constexpr qint64 kMaxTableCells = 4'000'000;
    static constexpr int kBatchSize = 100;

    // What a screen shows for a file parseBytes cannot read.
    static QString unreadableTableMessage();

    PatientImportService(std::shared_ptr<UniversalEntityService> entities, std::shared_ptr<BackendClient> client,
                         Clock& clock = Clock::system());

    // The table of an ".xlsx" file (by the lower-cased name) or of a delimited text file; none when the
    // file holds no usable table: fewer than two non-blank rows, no header, more than 100 headers, or an
    // unreadable workbook. Never throws for a broken file.
    static std::optional<PatientImportTable> parseBytes(const QByteArray& bytes, const QString& fileName);

    // Each header to the field whose alias list holds it (lower case, umlauts spelled out, only letters
    // and digits kept); a field goes to its first header only. Equal header texts share the first one's
    // answer.
    static PatientImportHeaderMapping heuristicMapping(const QStringList& headers);
    // The mapping of the backend's column matcher ("map_patient_import_columns"); none when it gives no
    // usable answer (never throws).
    QCoro::Task<std::optional<PatientImportHeaderMapping>> requestAiMapping(QStringList headers);

    // The patients of the table's rows with the practice id; rows that give neither a first nor a last
    // name are counted as skipped.
    PatientImportBuildResult buildPatients(const PatientImportColumnMapping& mapping, qint64 officeId,
                                           const PatientImportTable& table) const;
    // Stores the patients that do not exist yet (same trimmed names ignoring case, same birth date; the
    // practice's and those stored earlier in the run), 100 per insert, then reloads the patients from the
    // backend when any was stored. A failed insert ends the run with its error: the batches stored before
    // stay, nothing is reloaded.
    QCoro::Task<PatientImportResult> importPatients(PatientImportBuildResult build);

    struct Name {
        QString firstName;
        QString lastName;
        bool operator==(const Name&) const = default;
    };
    struct StreetAndNumber {
        std::optional<QString> street;
        std::optional<QString> houseNumber;
        bool operator==(const StreetAndNumber&) const = default;
    };

    // "Last, First Middle" or "First Middle Last"; a single word is the last name.
    static Name splitFullName(const QString& text);
    // "Hauptstraße 12a", "Am Markt, 3/1"; without a trailing number the whole text is the street.
    static StreetAndNumber splitStreetAndNumber(const QString& text);
    static std::optional<TitleType> parseTitle(const std::optional<QString>& text);
    static std::optional<GenderType> parseGender(const std::optional<QString>& text);
    static std::optional<InsuranceType> parseInsuranceType(const std::optional<QString>& text);
    // "yyyy-MM-dd" (anything may follow) or "d.M.yy[yy]" with ".", "/" or "-"; a real date from 1900 up
    // to now, as local midnight. A two-digit year is this century's unless that lies ahead of this year.
    std::optional<DateTime> parseDate(const std::optional<QString>& text) const;

private:
    std::shared_ptr<UniversalEntityService> entities_;
    std::shared_ptr<BackendClient> client_;
    Clock& clock_;
};
