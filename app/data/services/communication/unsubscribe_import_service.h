#pragma once

// Takes a newsletter service's list of unsubscribed addresses and switches the newsletter off for every
// patient of the practice with one of them. The lookup goes by the patients' blind e-mail index, so plain
// addresses never leave this computer; the other patient mails stay as they are.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include "app/data/services/patients/import/patient_import_service.h"

class BackendClient;
class FieldCrypto;
class ServiceLocator;
class UniversalEntityService;

// The patient rows found for a list of addresses (one id per row, as the backend returned them) and the
// number of distinct address hashes that matched nobody.
struct UnsubscribeMatches {
    std::vector<qint64> ids;
    int unmatchedCount = 0;

    bool operator==(const UnsubscribeMatches&) const = default;
};

// One run: distinct addresses handed in, patient rows switched off, distinct hashes without a patient.
struct UnsubscribeImportResult {
    int read = 0;
    int unsubscribed = 0;
    int withoutMatch = 0;

    bool operator==(const UnsubscribeImportResult&) const = default;
};

size_t qHash(const UnsubscribeImportResult& result, size_t seed = 0) noexcept;

class UnsubscribeImportService {
public:
    static constexpr int kChunkSize = 100;

    struct Dependencies {
        std::shared_ptr<PatientImportService> patientImport;
        std::shared_ptr<UniversalEntityService> entities;
        std::shared_ptr<BackendClient> client;
        std::function<QCoro::Task<qint64>()> getOfficeId;
        // The key of the blind index; the process-wide one when not given.
        std::function<std::shared_ptr<const FieldCrypto>()> crypto;
    };

    explicit UnsubscribeImportService(Dependencies dependencies);

    // Whether the whole text is one address (no blanks, one "@", a dot in the domain).
    static bool isEmailAddress(const QString& text);
    // The trimmed, lower-cased addresses of the column, first occurrence first; other cells are skipped.
    static QStringList collectEmails(const PatientImportTable& table, int column);
    // The first header the mapping gives the e-mail field (looked up as it stands, else trimmed).
    static std::optional<int> emailColumnFromMapping(const QStringList& headers,
                                                     const PatientImportHeaderMapping& mapping);
    // The column with the most address cells; the leftmost on a tie; none without any.
    static std::optional<int> guessEmailColumnFromValues(const PatientImportTable& table);

    // The backend's column matcher, then the header aliases, then the cell values.
    QCoro::Task<std::optional<int>> detectEmailColumn(PatientImportTable table);
    // Hash -> address; the first address of a hash wins, addresses without a hash are left out.
    std::map<QString, QString> emailHashes(const QStringList& addresses) const;
    // The practice's live patient rows with one of the addresses, looked up 100 hashes per request.
    QCoro::Task<UnsubscribeMatches> findPatients(QStringList addresses);
    // Switches the newsletter off for every matching patient. A failed request fails the run; rows
    // written by earlier requests stay written (a rerun completes them).
    QCoro::Task<UnsubscribeImportResult> unsubscribe(QStringList addresses);

private:
    Dependencies d_;
};

// Lazy: made on first lookup from the patient import, the generic entity service, the backend client and
// the practice service of the locator.
void registerUnsubscribeImportService(ServiceLocator& locator);
