#pragma once

// The statutory master data from the billing centre, pasted as CSV: the insurers (name and IK) and the
// agreed prices of the remedy positions. An import replaces the practice's whole insurer list or price
// list; the earlier rows stay in the tables as deleted rows.
//
// Decided: the new rows are added before the old ones are marked deleted. A failing add leaves the old
// list live (the practice is never without insurers or prices); a failing second step leaves both lists
// live until the next import, which marks every list it finds live. The old rows are the ids read before
// the add, so the update marks exactly those and never the rows just added.
//
// CSV input: lines split at CR LF, CR or LF and trimmed, empty lines ignored; the first line is the header
// (names trimmed, compared in lower case, the later of two equal names wins, unknown names ignored); ";"
// separates when the header holds one, else ","; no quoting, every separator splits; cells trimmed and
// matched to the header by position, missing cells count as missing columns.

#include <memory>
#include <utility>
#include <vector>

#include <QCoro/QCoroTask>
#include <QString>

#include "app/data/entities/gkv_tariff.h"
#include "app/data/entities/health_insurer.h"

class BackendClient;
class GkvTariffDao;
class HealthInsurerDao;
class OfficeService;
class UniversalEntityService;

struct GkvImportResult {
    int imported = 0; // rows stored
    int skipped = 0;  // data lines without a required value, with a price that is no integer, or with a
                      // control character in a number
    bool operator==(const GkvImportResult&) const = default;
};

class GkvStammdatenImportService {
public:
    struct Dependencies {
        std::shared_ptr<UniversalEntityService> entities; // adds the new rows
        std::shared_ptr<OfficeService> office;            // the practice id
        std::shared_ptr<BackendClient> client;            // reads and marks the old rows
        std::shared_ptr<HealthInsurerDao> insurerDao;     // mirrors the marked rows
        std::shared_ptr<GkvTariffDao> tariffDao;
    };

    explicit GkvStammdatenImportService(Dependencies dependencies);

    // Nothing changes when no row was parsed. Fails with the error of the step that failed (reading the
    // practice or the old rows, the add, marking the old rows, the local copy of the marked rows).
    QCoro::Task<GkvImportResult> importInsurers(QString csv);
    QCoro::Task<GkvImportResult> importTariffs(QString csv);

    // Columns "ik", "name" (both required), "data_acceptance_point_ik", "vknr", "payer_group"; the rows
    // and the number of skipped data lines. A control character in one of the three numbers skips the line.
    static std::pair<std::vector<HealthInsurer>, int> parseInsurers(const QString& csv, qint64 officeId);
    // Columns "position_number", "price_cents" (both required, the price a decimal integer of cents and
    // nothing else; a control character in it, the position number or the insurer's IK skips the line),
    // "description", "insurer_ik", "region", "co_payment_applicable" (empty or missing, "1", "true", "ja",
    // "j", "yes" in any case: yes; anything else: no).
    static std::pair<std::vector<GkvTariff>, int> parseTariffs(const QString& csv, qint64 officeId);

private:
    template<class T, class Dao>
    QCoro::Task<void> replaceRows(QString table, std::shared_ptr<Dao> dao, qint64 officeId, std::vector<T> rows);

    Dependencies dependencies_;
};
